/*
 * Reads a whole resource file into one 16-byte aligned buffer and frees it again. The caller owns
 * the result and gives it back to DestroyResourceImage, which the failure path here uses too.
 */
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileEntry.h"

ResourceImage* LoadResourceImage(const char* path)
{
    FileAccessor file;
    if (path == nullptr || !file.OpenPath(path, kFileRead, 0))
    {
        ErrorString(FormatString("Could not open the resource file '%s'.", path != nullptr ? path : ""));
        return nullptr;
    }
    // The length of the open file, not of whatever was at the path when it was listed.
    const uint64_t length = file.Size();
    // The size field has 32 bits, so 0xFFFFFFFF bytes still pass and one more is refused.
    if (length > 0xFFFFFFFFull)
    {
        file.Close();
        ErrorString(FormatString("The resource file '%s' is too large (%llu bytes).", path,
                                 static_cast<unsigned long long>(length)));
        return nullptr;
    }
    ResourceImage* image = TALVO_NEW(ResourceImage, kMemResource)();
    image->size = static_cast<uint32_t>(length);
    if (length > 0)
    {
        image->data = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemResource, static_cast<size_t>(length), 16));
        uint64_t bytesRead = 0;
        const bool read = image->data != nullptr && file.ReadAt(0, length, image->data, &bytesRead);
        // If the allocation failed, no read was tried and bytesRead is still 0, so the message
        // says 0 of the full length.
        if (!read || bytesRead != length)
        {
            file.Close();
            ErrorString(FormatString("Could not read the resource file '%s' (%llu of %llu bytes).", path,
                                     static_cast<unsigned long long>(bytesRead),
                                     static_cast<unsigned long long>(length)));
            // Works for a half-built image as well, because a null data pointer is skipped there.
            DestroyResourceImage(image);
            return nullptr;
        }
    }
    file.Close();
    return image;
}

void DestroyResourceImage(ResourceImage* image)
{
    if (image == nullptr)
        return;
    if (image->data != nullptr)
        TALVO_FREE(kMemResource, image->data);
    TALVO_DELETE(image, kMemResource);
}
