/*
 * Backs the script calls of a managed download object with the native WWW found in the object's
 * handle record. InitWWW stores that record, DestroyWWW clears it, and the property calls reach it
 * through ThisDownload, which raises once it is gone. Downloaded bytes pass through a private copy
 * made under the download's lock, then go into a managed array or the image loader. A coroutine
 * that waits on the object hands its reference to the native download instead of polling here.
 */
#include "Runtime/Network/Web/WWWBindings.h"

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
const char* const kCachedDataText = "WWWCached data can only be accessed using the assetBundle property!";

// The dereference at the end relies on the raise not returning, so callers use the reference
// without a null test of their own.
WWW& ThisDownload(ScriptingObjectRef self)
{
    WWW* www = GetHandleRecord<WWW>(self);
    if (www == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    return *www;
}

EngineString StringElement(ScriptingArrayRef array, int index)
{
    return ScriptingStringToUTF8(static_cast<ScriptingStringRef>(ScriptingArrayGetElement(array, index)));
}
} // namespace

void WWW_CUSTOM_InitWWW(ScriptingObjectRef self, ScriptingStringArg url, ScriptingArrayRef postData,
                        ScriptingArrayRef headers)
{
    const EngineString address = url.ToUTF8();
    WWWHeaders map;
    const int count = ScriptingArrayLength(headers);
    // Names and values alternate in the array. The test on i + 1 keeps the value's index in range:
    // with 5 elements the pairs (0,1) and (2,3) are read and element 4, a name without a value, is
    // ignored.
    for (int i = 0; i + 1 < count; i += 2)
        map[StringElement(headers, i).c_str()] = StringElement(headers, i + 1).c_str();
    const void* body = nullptr;
    // Stays -1 for a null array and becomes 0 for an empty one, so Create can tell "no post data"
    // from "an empty body" although the body pointer is null in both cases.
    int32_t length = -1;
    if (postData != nullptr)
    {
        length = ScriptingArrayLength(postData);
        body = length > 0 ? ScriptingArrayElementPtr(postData, 0, 1) : nullptr;
    }
    // A download already behind this object is given up, not leaked.
    if (WWW* previous = GetHandleRecord<WWW>(self))
        WWW::Release(previous);
    SetHandleRecord(self, WWW::Create(address.c_str(), body, length, map));
}

void WWW_CUSTOM_DestroyWWW(ScriptingObjectRef self, int32_t cancel)
{
    WWW* www = GetHandleRecord<WWW>(self);
    if (www == nullptr)
        return;
    // The record is detached before the release, so a later call on the object finds null instead
    // of a released download, and a second destroy returns above. Cancel comes before Release
    // because the object's reference still keeps the download alive at that point.
    SetHandleRecord(self, nullptr);
    if (ScriptingBoolIn(cancel))
        www->Cancel();
    WWW::Release(www);
}

int32_t WWW_CUSTOM_get_isDone(ScriptingObjectRef self)
{
    return ScriptingBoolOut(ThisDownload(self).IsDone());
}

ScriptingStringRef WWW_CUSTOM_get_error(ScriptingObjectRef self)
{
    const char* error = ThisDownload(self).GetError();
    // Null tells the script that there is no error; an empty string would be a different answer.
    return error != nullptr ? ScriptingStringNew(error) : nullptr;
}

ScriptingStringRef WWW_CUSTOM_get_responseHeadersString(ScriptingObjectRef self)
{
    const std::string text = ThisDownload(self).GetResponseHeaders();
    return ScriptingStringNewWithLength(text.data(), text.size());
}

namespace
{
// The bytes received so far, copied while the receiving thread cannot move them.
std::vector<uint8_t> CopyDownloadBytes(WWW& www)
{
    // Pointer and size are read under one lock so that they belong to the same state of the
    // buffer, and the vector is filled before the unlock. A null pointer forces the size to 0,
    // which yields an empty vector.
    www.LockPartialData();
    const uint8_t* data = www.GetPartialData();
    const size_t size = data != nullptr ? www.GetPartialSize() : 0;
    std::vector<uint8_t> bytes(data, data + size);
    www.UnlockPartialData();
    return bytes;
}
} // namespace

ScriptingArrayRef WWW_CUSTOM_get_bytes(ScriptingObjectRef self)
{
    WWW& www = ThisDownload(self);
    if (www.GetType() == 2)
    {
        ErrorString(kCachedDataText);
        return nullptr;
    }
    // Tested before anything is returned, so even the empty array of a running download is
    // withheld when the policy is not 1.
    if (www.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    const ScriptingClassRef byteClass = ScriptingByteClass();
    // A running download without an error answers an empty array, not null. One with an error goes
    // on to the copy even when incomplete, so the part of the body received so far can be read.
    if (www.GetError() == nullptr && !www.IsDownloadComplete())
        return ScriptingArrayNew(byteClass, 1, 0);
    // An error response may still be streaming in: the receiving thread may move the buffer
    // at any moment, so its bytes are copied out under the download's lock.
    std::vector<uint8_t> bytes = CopyDownloadBytes(www);
    // A managed array holds at most INT_MAX bytes.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
    {
        ErrorString("WWW: the download is too large for a managed byte array");
        // Clearing turns the oversized case into an empty array after the error is reported:
        // 2147483648 bytes, one more than INT_MAX, end here, and the cast to int below stays in
        // range.
        bytes.clear();
    }
    ScriptingArrayRef array = ScriptingArrayNew(byteClass, 1, static_cast<int>(bytes.size()));
    // An empty array has no element 0 to point at, so the copy is skipped.
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

ScriptingObjectRef WWW_CUSTOM_GetTexture(ScriptingObjectRef self, int32_t markNonReadable)
{
    WWW& www = ThisDownload(self);
    if (www.GetType() == 2)
    {
        ErrorString(kCachedDataText);
        return nullptr;
    }
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // An unfinished download still gives the script a texture: the loader runs with no data at
    // all, and partial bytes are not offered to it.
    if (!www.IsDownloadComplete())
        LoadImageIntoTexture(*texture, nullptr, 0, false, ScriptingBoolIn(markNonReadable));
    else
    {
        const std::vector<uint8_t> bytes = CopyDownloadBytes(www);
        LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), false, ScriptingBoolIn(markNonReadable));
    }
    return GetOrCreateScriptingObject(texture);
}

bool WaitForManagedDownload(ScriptingObjectRef download, MonoBehaviour& behaviour, Coroutine& record)
{
    // False leaves the coroutine's reference with the caller. After true the caller must not
    // release it, since the wait has taken it over.
    WWW* www = GetHandleRecord<WWW>(download);
    if (www == nullptr)
        return false;
    // When nothing could be scheduled the clean-up has already dropped the coroutine's
    // reference: it is taken over either way.
    WWW::WaitForDone(www, &Coroutine::Continue, &behaviour, &record, &Coroutine::ReleaseCall);
    return true;
}
