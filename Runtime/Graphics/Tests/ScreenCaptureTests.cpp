// Screen capture on the recording device: the plain read of the back buffer written as a
// PNG on the save thread, the super-size path's interleaving and restored state, and the
// two failure messages.
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/ScreenCapture.h"

using namespace render_texture_test;

namespace
{
class ScreenCaptureTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // Files are written through the file layer, as in the player.
        ownsFileSystem = GetFileSystem() == nullptr;
        if (ownsFileSystem)
            CreateFileSystem();
        folder = std::filesystem::temp_directory_path() / ("talvo-capture-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        WaitForScreenshotSave();
        RequestScreenshot(nullptr, 0);
        SetScreenCaptureHooks(ScreenCaptureHooks());
        device.screenshotReader = nullptr;
        std::filesystem::remove_all(folder);
        if (ownsFileSystem)
            DestroyFileSystem();
        RenderTextureTest::TearDown();
    }

    // The PNG file decoded bottom-up; empty when it cannot be read.
    static bool ReadPNG(const std::filesystem::path& path, ImageBuffer& image, uint8_t& colorType)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 26)
            return false;
        colorType = bytes[25]; // IHDR: 2 RGB, 6 RGBA
        return DecodeImageFromMemory(bytes.data(), bytes.size(), image);
    }

    std::filesystem::path folder;
    bool ownsFileSystem = false;
};

// Back-buffer pixel (x, y) of the frame: a pattern every channel of which differs.
void FillFrame(int32_t width, int32_t height, uint8_t* rgba, uint8_t tag)
{
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = tag;
            p[3] = 17; // dropped by the file
        }
    }
}
} // namespace

TEST_F(ScreenCaptureTest, CaptureWritesTheFrameAsAnRGBFile)
{
    device.screenshotReader = [](int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba)
    {
        FillFrame(width, height, rgba, 200);
        return true;
    };
    const std::filesystem::path path = folder / "shot.png";
    EXPECT_FALSE(IsScreenshotPending());
    RequestScreenshot(path.c_str(), 1);
    EXPECT_TRUE(IsScreenshotPending());
    LogCapture log;
    CaptureScreenshotAtEndOfFrame();
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_EQ(device.CallsNamed("CaptureScreenshot").size(), 1u);
    WaitForScreenshotSave();
    EXPECT_EQ(log.Errors(), std::vector<std::string>{});

    ImageBuffer image;
    uint8_t colorType = 0;
    ASSERT_TRUE(ReadPNG(path, image, colorType));
    EXPECT_EQ(2, colorType) << "three channels";
    ASSERT_EQ(320, image.GetWidth());
    ASSERT_EQ(240, image.GetHeight());
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {319, 0}, {5, 239}, {200, 100}})
    {
        const uint8_t* p = image.GetRowPtr(y) + x * 4; // ARGB32
        EXPECT_EQ(255, p[0]) << x << "," << y;
        EXPECT_EQ(static_cast<uint8_t>(x), p[1]) << x << "," << y;
        EXPECT_EQ(static_cast<uint8_t>(y), p[2]) << x << "," << y;
        EXPECT_EQ(200, p[3]) << x << "," << y;
    }
}

TEST_F(ScreenCaptureTest, FailuresAreReportedAndClearTheRequest)
{
    {
        // The back buffer cannot be read: nothing is written.
        const std::filesystem::path path = folder / "unread.png";
        RequestScreenshot(path.c_str(), 1);
        LogCapture log;
        CaptureScreenshotAtEndOfFrame();
        WaitForScreenshotSave();
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed to capture screen shot"});
        EXPECT_FALSE(IsScreenshotPending());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        // The file cannot be written: the save thread says so.
        device.screenshotReader = [](int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba)
        {
            FillFrame(width, height, rgba, 1);
            return true;
        };
        const std::filesystem::path path = folder / "missing-folder" / "shot.png";
        RequestScreenshot(path.c_str(), 1);
        LogCapture log;
        CaptureScreenshotAtEndOfFrame();
        WaitForScreenshotSave();
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed to store screen shot"});
        EXPECT_FALSE(IsScreenshotPending());
    }
    {
        // A later request replaces a pending one.
        RequestScreenshot((folder / "first.png").c_str(), 1);
        RequestScreenshot((folder / "second.png").c_str(), 1);
        CaptureScreenshotAtEndOfFrame();
        WaitForScreenshotSave();
        EXPECT_FALSE(std::filesystem::exists(folder / "first.png"));
        EXPECT_TRUE(std::filesystem::exists(folder / "second.png"));
    }
}

TEST_F(ScreenCaptureTest, SuperSizeInterleavesSubPixelRendersAndRestoresState)
{
    static std::vector<std::string> s_Steps;
    static int s_Renders = 0;
    static float s_BiasWhileRendering = 0.0f;
    static Texture2D* s_Texture = nullptr;
    s_Steps.clear();
    s_Renders = 0;
    s_Texture = NewFilledTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps);
    s_Texture->GetSettings().m_MipBias = 0.25f;
    Texture::SetAnisoLimits(1, 4);

    ScreenCaptureHooks hooks;
    hooks.beginSuperSize = [] { s_Steps.push_back("begin"); };
    hooks.offsetCameras = [](int32_t i, int32_t j, int32_t n)
    { s_Steps.push_back(std::to_string(i) + "," + std::to_string(j) + "/" + std::to_string(n)); };
    hooks.renderFrame = []
    {
        ++s_Renders;
        s_BiasWhileRendering = s_Texture->GetSettings().m_MipBias;
    };
    hooks.endSuperSize = [] { s_Steps.push_back("end"); };
    SetScreenCaptureHooks(hooks);
    // Each render reads back as a frame tagged with its number.
    device.screenshotReader = [](int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba)
    {
        FillFrame(width, height, rgba, static_cast<uint8_t>(s_Renders));
        return true;
    };
    device.SetSRGBWrite(true);

    const std::filesystem::path path = folder / "big.png";
    RequestScreenshot(path.c_str(), 2);
    LogCapture log;
    CaptureScreenshotAtEndOfFrame();
    WaitForScreenshotSave();
    EXPECT_EQ(log.Errors(), std::vector<std::string>{});
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"begin", "0,0/2", "0,1/2", "1,0/2", "1,1/2", "end"}));
    EXPECT_FLOAT_EQ(0.25f - 2.0f, s_BiasWhileRendering) << "sharper by one level plus log2 of the factor";
    EXPECT_FLOAT_EQ(0.25f, s_Texture->GetSettings().m_MipBias);
    int32_t anisoMin = 0, anisoMax = 0;
    Texture::GetAnisoLimits(anisoMin, anisoMax);
    EXPECT_EQ(1, anisoMin);
    EXPECT_EQ(4, anisoMax);
    EXPECT_TRUE(device.GetSRGBWrite());

    ImageBuffer image;
    uint8_t colorType = 0;
    ASSERT_TRUE(ReadPNG(path, image, colorType));
    ASSERT_EQ(640, image.GetWidth());
    ASSERT_EQ(480, image.GetHeight());
    // Render (i, j) lands at row i, column j of every 2 x 2 block.
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{0, 0}, {10, 7}, {239, 319}})
    {
        for (int i = 0; i < 2; ++i)
        {
            for (int j = 0; j < 2; ++j)
            {
                const uint8_t* p = image.GetRowPtr(r * 2 + i) + (c * 2 + j) * 4;
                EXPECT_EQ(static_cast<uint8_t>(c), p[1]);
                EXPECT_EQ(static_cast<uint8_t>(r), p[2]);
                EXPECT_EQ(i * 2 + j + 1, p[3]) << "render of row " << i << " column " << j;
            }
        }
    }
    Texture::SetAnisoLimits(1, 16);
}
