/*
 * Decodes a fixed header into a texture's format, shape and flags, and uploads the remaining bytes
 * as its pixels, first as a whole image and then as a sub-image. One recording GL, its function
 * table and the list of supported formats are made once and shared, so each run restores the
 * format list before changing it, and drops its texture and the recorded calls at the end.
 */
#include "Runtime/GfxDevice/GLES/Tests/Fuzz/TextureUploadFuzzTarget.h"

#include <memory>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/TextureGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
struct TextureUploadFuzzGL
{
    RecordingGL gl;
    std::unique_ptr<FunctionTableGLES> table;
    uint8_t supported[GraphicsCaps::kTextureFormatCount] = {};
};

TextureUploadFuzzGL& GetTextureUploadFuzzGL()
{
    static TextureUploadFuzzGL* s_GL = [] {
        TextureUploadFuzzGL* gl = new TextureUploadFuzzGL();
        gles_test::ConfigureES3Driver(gl->gl);
        gl->table = std::make_unique<FunctionTableGLES>(gl->gl.Platform());
        gles_test::ConsoleCapture quiet;
        gl->table->Init(2);
        ContextDefaultsGLES context;
        gl->table->ResetState(context);
        // Kept as detected, because a run can switch a format off in the global caps.
        std::copy(std::begin(GetGraphicsCaps().supportsTextureFormat), std::end(GetGraphicsCaps().supportsTextureFormat),
                  gl->supported);
        return gl;
    }();
    return *s_GL;
}

// Lowest byte first: 00 01 gives 256.
uint16_t ReadTextureUploadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
} // namespace

void TextureUploadFuzzInitialize()
{
    GetTextureUploadFuzzGL();
    PrepareEngineForFuzzing();
}

int TextureUploadFuzzOneInput(const uint8_t* data, size_t size)
{
    // The reads below go up to data[13], so the header size has to be at least 14.
    if (size < kTextureUploadFuzzHeaderSize)
        return 0;
    TextureUploadFuzzGL& fuzz = GetTextureUploadFuzzGL();
    const TextureFormat format = static_cast<TextureFormat>(data[0]);
    static const int32_t kDimensions[3] = {kTexDim2D, kTexDim3D, kTexDimCube};
    // Any byte gives a valid choice: 4 % 3 is 1, a 3D texture.
    const int32_t dimension = kDimensions[data[1] % 3];
    const int32_t mipCount = data[2] % 16;
    const bool sRGB = (data[3] & 1) != 0;
    const int32_t width = ReadTextureUploadU16(data + 4);
    const int32_t height = ReadTextureUploadU16(data + 6);
    const int32_t depth = dimension == kTexDim3D ? ReadTextureUploadU16(data + 8) : 1;
    // The top byte becomes unsigned before its shift; as an int, 0x80 << 24 would not fit.
    const uint32_t faceStride = static_cast<uint32_t>(data[10] | data[11] << 8 | data[12] << 16) |
                                static_cast<uint32_t>(data[13]) << 24;

    GraphicsCaps& caps = GetGraphicsCaps();
    std::copy(std::begin(fuzz.supported), std::end(fuzz.supported), caps.supportsTextureFormat);
    // The format is a raw byte, so it is checked before it serves as an index.
    if ((data[3] & 2) != 0 && format >= 0 && format < GraphicsCaps::kTextureFormatCount)
        caps.supportsTextureFormat[format] = 0;

    const uint8_t* pixels = data + kTextureUploadFuzzHeaderSize;
    const int64_t pixelBytes = static_cast<int64_t>(size - kTextureUploadFuzzHeaderSize);
    uint32_t name = fuzz.table->GenTexture();
    UploadTextureImage(*fuzz.table, name, dimension, format, pixels, pixelBytes, faceStride, width, height, depth,
                       mipCount, sRGB);
    // An empty rectangle is left out; larger textures get at most their first 64 x 64 pixels.
    if (width > 0 && height > 0)
        UploadTextureSubImage(*fuzz.table, name, format, pixels, pixelBytes, 0, 0, 0, std::min(width, 64), std::min(height, 64), sRGB);
    fuzz.table->DeleteTexture(name);
    fuzz.gl.ClearCalls();
    return 0;
}
