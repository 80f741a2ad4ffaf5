#include "Runtime/Graphics/Tests/Fuzz/TextureStreamDataFuzzTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAsyncUpload.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
RecordingGfxDevice* g_StreamDataDevice = nullptr;
std::string g_StreamDataPath;

bool WriteResourceFile(const uint8_t* bytes, size_t size)
{
    std::FILE* file = std::fopen(g_StreamDataPath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
} // namespace

void TextureStreamDataFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeTextureClassesForTests();
    g_StreamDataDevice = new RecordingGfxDevice();
    SetGfxDevice(g_StreamDataDevice);
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().npotSupport = 1;
    // Resource files are read through the engine's file layer, as in the player.
    if (GetFileSystem() == nullptr)
        InitializeFileSystemLayer();
    CreateAsyncReadManager();
    CreateAsyncUploadManager();
    InstallTextureUploadServices();
    g_StreamDataPath = "/tmp/talvo-stream-data-fuzz-" + std::to_string(getpid()) + ".resS";
}

int TextureStreamDataFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t options = data[0];
    const size_t fieldBytes = std::min<size_t>(static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8),
                                               size - 3);
    if (!WriteResourceFile(data + 3 + fieldBytes, size - 3 - fieldBytes))
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 3, data + 3 + fieldBytes);
    Texture2D* texture = (options & kTextureStreamDataCubemap) != 0
                             ? CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject)
                             : CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if ((options & kTextureStreamDataSwapped) != 0)
        ReadFields<SwappedStreamReadTransfer>(*texture, bytes);
    else
        ReadFields<StreamReadTransfer>(*texture, bytes);
    // The stored offset and size are the input's; the file is the entry's own.
    StreamingInfo stream = texture->GetStreamData();
    if (!stream.path.empty())
    {
        stream.path = g_StreamDataPath.c_str();
        texture->SetStreamData(stream);
    }
    // As the loading thread and then the main thread wake a texture read from a file: the
    // upload is queued, then waited for.
    texture->AwakeAfterLoadOnLoadingThread();
    texture->AwakeAfterLoad(kAwakeFromLoadDefault);
    g_StreamDataDevice->ClearCalls();
    DestroyObject(texture);

    // The same bytes as the resource image of a serialized file: read whole, by the
    // length of the open file.
    DestroyResourceImage(LoadResourceImage(g_StreamDataPath.c_str()));
    return 0;
}
