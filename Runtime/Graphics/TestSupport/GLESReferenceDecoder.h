#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Mesa's decoders of compressed textures as a reference: an OpenGL ES 3 context without a
// window (EGL, surfaceless; llvmpipe when there is no GPU) into which blocks are uploaded
// with glCompressedTexImage2D and from which every texel is drawn into an RGBA8
// framebuffer with texelFetch and read back.
class GLESReferenceDecoder
{
public:
    // One context for the whole process, null when none can be made. The display stays
    // initialised until the process ends: terminating it unloads the driver, whose blocks
    // the leak checker could then not place.
    static GLESReferenceDecoder* Get();

    // RGBA8 texels of the image as the GL decodes them; empty on a GL error.
    std::vector<uint8_t> Decode(uint32_t glFormat, int width, int height, const std::vector<uint8_t>& blocks);
    // Only the upload, waited for: what the GL spends taking the blocks in.
    bool Upload(uint32_t glFormat, int width, int height, const uint8_t* blocks, size_t size);

private:
    GLESReferenceDecoder() = default;
    bool Initialize();

    uint32_t m_Program = 0;
    uint32_t m_UploadTexture = 0;
};
