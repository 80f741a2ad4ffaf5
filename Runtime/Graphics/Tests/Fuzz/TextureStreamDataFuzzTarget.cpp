#include "Runtime/Graphics/Tests/Fuzz/TextureStreamDataFuzzTarget.h"

#include <string>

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
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"
#include "Tests/Fuzz/FuzzFieldsAndFile.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace
{
RecordingGfxDevice* g_StreamDataDevice = nullptr;
std::string g_StreamDataPath;

// The resource file lives in a folder of the entry's own, removed with the process.
PrivateTempFolder& StreamDataFuzzFolder()
{
    static PrivateTempFolder s_Folder("stream-data-fuzz");
    return s_Folder;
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
    g_StreamDataPath = (StreamDataFuzzFolder() / "texture.resS").string();
}

int TextureStreamDataFuzzOneInput(const uint8_t* data, size_t size)
{
    FuzzFieldsAndFile input;
    if (!SplitFuzzFieldsAndFile(data, size, input) || !WriteFuzzFile(g_StreamDataPath, input.file, input.fileSize))
        return 0;
    Texture2D* texture = (input.options & kTextureStreamDataCubemap) != 0
                             ? CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject)
                             : CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ReadFuzzFields(*texture, (input.options & kTextureStreamDataSwapped) != 0 ? 1 : 0, nullptr, input.fields,
                   input.fieldSize);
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
