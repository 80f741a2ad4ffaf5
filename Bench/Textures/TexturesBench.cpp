// UploadTexture2DData of a whole mip chain against the raw GL calls it ends in. The peer
// binds the texture and calls glTexImage2D once per level on the same bytes; the device
// here does nothing but those calls, so the ratio is the cost of the engine's upload path:
// the master texture limit and device-size checks, one size computation per dropped level
// and a map lookup of the GL name. The pixels are never copied on our side; llvmpipe's own
// copy into the texture dominates both. Read the ratios, not the times.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <GLES3/gl3.h>

#include <map>
#include <vector>

#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/GLESReferenceDecoder.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
constexpr int kSide = 512;

// RGBA8 levels one after another, each uploaded with glTexImage2D.
void UploadLevels(GLuint texture, const uint8_t* data, int width, int height, int mipCount)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    for (int level = 0; level < mipCount; ++level)
    {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        data += static_cast<size_t>(width) * height * 4;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

// A device whose texture upload is the raw calls (no call log).
class GLUploadDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, size_t, int32_t width,
                         int32_t height, int32_t, int32_t mipCount, uint32_t, int32_t, int32_t) override
    {
        GLuint& name = m_Names[texture.m_ID];
        if (name == 0)
            glGenTextures(1, &name);
        UploadLevels(name, data, width, height, mipCount);
    }

private:
    std::map<int32_t, GLuint> m_Names;
};

struct Chain
{
    std::vector<uint8_t> bytes;
    int mipCount;
};

const Chain& GetChain()
{
    static const Chain s_Chain = []
    {
        Chain chain;
        chain.mipCount = CalculateMipMapCount(kSide, kSide, 1);
        chain.bytes.resize(static_cast<size_t>(CalculateMipChainSize(kSide, kSide, kTexFormatRGBA32, chain.mipCount)));
        for (size_t i = 0; i < chain.bytes.size(); ++i)
            chain.bytes[i] = static_cast<uint8_t>(i * 13);
        return chain;
    }();
    return s_Chain;
}

bool HasContext(benchmark::State& state)
{
    if (GLESReferenceDecoder::Get() != nullptr)
        return true;
    state.SkipWithError("no OpenGL ES context");
    return false;
}

// masterLimit 0 uploads every level; 1 starts at level 1, as a lower texture quality does.
void BM_OursUploadTexture2DData(benchmark::State& state)
{
    if (!HasContext(state))
        return;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    static GLUploadDevice device;
    const Chain& chain = GetChain();
    const int32_t limit = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        UploadTexture2DData(TextureID(1), chain.bytes.data(), chain.bytes.size(), kSide, kSide, chain.mipCount,
                            kTexFormatRGBA32, 3, 0, 0, limit, device);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.bytes.size()));
}

void BM_RawGlTexImage2D(benchmark::State& state)
{
    if (!HasContext(state))
        return;
    const Chain& chain = GetChain();
    const int skip = static_cast<int>(state.range(0));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const uint8_t* data = chain.bytes.data();
    int side = kSide;
    for (int level = 0; level < skip; ++level)
    {
        data += static_cast<size_t>(side) * side * 4;
        side /= 2;
    }
    for (auto _ : state)
    {
        UploadLevels(texture, data, side, side, chain.mipCount - skip);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.bytes.size()));
}
} // namespace

BENCHMARK(BM_OursUploadTexture2DData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlTexImage2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

TALVO_BENCHMARK_MAIN();
