#include "Runtime/GfxDevice/GLES/Tests/Fuzz/ComputeProgramTextFuzzTarget.h"

#include <memory>

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
bool MakeCurrentForFuzzing(int32_t)
{
    return true;
}

bool DisplayForFuzzing(DisplayFramebufferGLES& out)
{
    out.framebuffer = 9;
    out.colorRenderbuffer = 1001;
    out.depthRenderbuffer = 1002;
    out.colorInternalFormat = GL_RGBA8;
    out.width = 16;
    out.height = 16;
    return true;
}
} // namespace

void ComputeProgramTextFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int ComputeProgramTextFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kComputeProgramTextFuzzHeaderSize)
        return 0;
    const uint8_t flags = data[0];
    RecordingGL gl;
    gles_test::ConfigureES3Driver(gl);
    gl.strings[GL_VERSION] = "OpenGL ES 3.1 Recorder 7";
    gl.integers[GL_MINOR_VERSION] = 1;
    gl.shaderParameters[GL_COMPILE_STATUS] = (flags & 1) != 0 ? 0 : 1;
    gl.programParameters[GL_LINK_STATUS] = (flags & 2) != 0 ? 0 : 1;
    PlatformGLES platform = gl.Platform();
    platform.makeMainDisplayContextCurrent = &MakeCurrentForFuzzing;
    platform.getDisplayFramebuffer = &DisplayForFuzzing;
    SetPlatformGLES(platform);
    GfxDevicePlatform devicePlatform;
    devicePlatform.selectedRenderingAPI = [] { return 4; };
    SetGfxDevicePlatform(devicePlatform);
    const bool ownsTextureMap = !TextureIdMap::IsInitialized();
    if (ownsTextureMap)
        TextureIdMap::Initialize();
    ResetGraphicsCaps();
    {
        gles_test::ConsoleCapture quiet;
        std::unique_ptr<GfxDeviceGLES, gles_test::GfxDeviceGLESDeleter> device(
            CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        if (device != nullptr)
        {
            // Exactly the input's bytes: the text has no terminator of its own.
            ComputeProgramHandle program =
                device->CreateComputeProgram(data + kComputeProgramTextFuzzHeaderSize, size - kComputeProgramTextFuzzHeaderSize);
            device->DispatchComputeProgram(program, 1, 1, 1);
            device->DestroyComputeProgram(program);
        }
    }
    if (ownsTextureMap)
        TextureIdMap::Uninitialize();
    SetPlatformGLES(PlatformGLES());
    SetGfxDevicePlatform(GfxDevicePlatform());
    ResetGraphicsCaps();
    return 0;
}
