// The game's draws on the Metal device against the same session on OpenGL ES: talvo-player
// over the game's data with a stroke, a pinch and the settings opened and closed, once on
// OpenGL ES and once with --metal (its command buffers recorded). Frame for frame the two
// count the same draws, triangles and vertices; every recorded Metal draw goes through a
// pipeline of its shader and pass, none through the error shader; the stroke is drawn into
// the work piece's marks and the marks are sampled at their size; and the OpenGL ES frames
// stay their goldens.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Tests/Player/PlayerProcess.h"

namespace
{
namespace fs = std::filesystem;
using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;

constexpr int32_t kWidth = 512, kHeight = 384;
constexpr int kFrameTolerance = 8;

// Touches in display refreshes (the game presents every other one): a stroke of the line
// tool, a pinch, then the settings button and, twenty refreshes later, the settings' close.
constexpr char kSession[] = "5 touch began 0 150 250\n7 touch moved 0 158 253\n9 touch moved 0 166 256\n"
                            "11 touch moved 0 174 259\n13 touch moved 0 182 262\n15 touch moved 0 190 266\n"
                            "17 touch ended 0 190 266\n"
                            "25 touch began 1 200 200\n25 touch began 2 300 200\n27 touch moved 1 190 200\n"
                            "27 touch moved 2 310 200\n29 touch moved 1 180 200\n29 touch moved 2 320 200\n"
                            "31 touch ended 1 180 200\n31 touch ended 2 320 200\n"
                            "41 touch began 9 439 35\n42 touch ended 9 439 35\n"
                            "61 touch began 9 256 325\n62 touch ended 9 256 325\n";

// One line of --frame-stats: frame, draw calls, batches, triangles, vertices, SetPass calls.
struct FrameStats
{
    int frame = 0, calls = 0, batches = 0, triangles = 0, vertices = 0, passes = 0;
};

std::vector<FrameStats> ReadStats(const fs::path& path)
{
    std::vector<FrameStats> frames;
    std::istringstream lines(ReadWhole(path));
    for (std::string line; std::getline(lines, line);)
    {
        FrameStats s;
        std::istringstream(line) >> s.frame >> s.calls >> s.batches >> s.triangles >> s.vertices >> s.passes;
        frames.push_back(s);
    }
    return frames;
}

// What the record says of the draws: each draw with the pipeline set before it in its pass
// and the size of the pass's first colour attachment.
struct RecordedDraw
{
    std::string pipeline;
    std::string target;
    std::vector<std::string> textures; // "WxH unit" of the fragment textures bound so far
};

std::vector<RecordedDraw> ReadDraws(const std::string& record)
{
    std::vector<RecordedDraw> draws;
    std::istringstream lines(record);
    std::string pipeline, target;
    std::map<std::string, std::string> textures; // unit -> size
    for (std::string line; std::getline(lines, line);)
    {
        if (line == " renderPass")
        {
            pipeline.clear();
            target.clear();
            textures.clear();
            continue;
        }
        if (line.rfind("  color0 ", 0) == 0)
            target = line.substr(9, line.find(' ', 9) - 9);
        else if (line.rfind("  setRenderPipelineState ", 0) == 0)
            pipeline = line.substr(25);
        else if (line.rfind("  setFragmentTexture ", 0) == 0)
        {
            std::istringstream words(line.substr(21));
            std::string size, unit;
            words >> size >> unit;
            textures[unit] = size;
        }
        else if (line.rfind("  drawPrimitives ", 0) == 0 || line.rfind("  drawIndexedPrimitives ", 0) == 0)
        {
            RecordedDraw draw{pipeline, target, {}};
            for (const auto& [unit, size] : textures)
                draw.textures.push_back(size + " " + unit);
            draws.push_back(draw);
        }
    }
    return draws;
}

class MetalGameRecorded : public ::testing::Test
{
protected:
    static fs::path Root()
    {
        static const fs::path root = fs::temp_directory_path() / ("talvo-metal-recorded-" + std::to_string(getpid()));
        return root;
    }

    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root());
        s_Build = RunCommand("'" TALVO_DATABUILDER_EXECUTABLE "' '" +
                                 (Root() / "Data").string() + "'",
                             Root() / "builder.log");
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override { ASSERT_EQ(0, s_Build.status) << s_Build.output << s_Build.log; }

    // One session from a fresh home (the first-run guide shows in both).
    static RunResult Session(const std::string& name, const std::string& options, const std::string& environment = "")
    {
        const fs::path home = Root() / ("home-" + name);
        fs::remove_all(home);
        fs::create_directories(home);
        fs::create_directories(Root() / ("frames-" + name));
        std::ofstream(Root() / "session.txt") << kSession;
        const std::string command =
            environment + " " + player_process::OwnHome(home) +
            " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3 "
            "TALVO_DATA_PATH='" +
            (Root() / "Data").string() + "' '" TALVO_PLAYER_EXECUTABLE "' --headless --screen 512x384 --scale 1 " + player_process::kTestSeed + " " +
            "--frames 90 --input '" + (Root() / "session.txt").string() + "' --png-frames 2,4,12,22,30,40 --png-folder '" +
            (Root() / ("frames-" + name)).string() + "' --frame-stats '" + (Root() / ("stats-" + name + ".txt")).string() +
            "' " + options;
        return RunCommand(command, Root() / (name + ".log"));
    }

    static RunResult s_Build;
};
RunResult MetalGameRecorded::s_Build;

TEST_F(MetalGameRecorded, EveryOpenGLESDrawHasItsRecordedMetalTwin)
{
    const RunResult gles = Session("gles", "");
    ASSERT_EQ(0, gles.status) << gles.output << gles.log;
    const fs::path record = Root() / "record.txt";
    const RunResult metal = Session("metal", "--metal", "TALVO_METAL_RECORD='" + record.string() + "'");
    ASSERT_EQ(0, metal.status) << metal.output << metal.log;
    EXPECT_NE(std::string::npos, metal.output.find("Initializing Metal device caps: Talvo Metal Device\n"));
    for (const std::string* text : {&metal.output, &metal.log})
        for (const char* problem : {"Failed to get shader entry point", "Error creating pipeline state", "refused",
                                    "Shader Unsupported", "still alive at exit"})
            EXPECT_EQ(std::string::npos, text->find(problem)) << problem << "\n" << *text;

    // Frame for frame the same draws, triangles and vertices.
    const std::vector<FrameStats> glesStats = ReadStats(Root() / "stats-gles.txt");
    const std::vector<FrameStats> metalStats = ReadStats(Root() / "stats-metal.txt");
    ASSERT_GT(glesStats.size(), 40u);
    ASSERT_EQ(glesStats.size(), metalStats.size());
    int drawn = 0;
    for (size_t i = 0; i < glesStats.size(); ++i)
    {
        const FrameStats& g = glesStats[i];
        const FrameStats& m = metalStats[i];
        EXPECT_EQ(g.frame, m.frame);
        EXPECT_EQ(g.calls, m.calls) << "frame " << g.frame;
        EXPECT_EQ(g.triangles, m.triangles) << "frame " << g.frame;
        EXPECT_EQ(g.vertices, m.vertices) << "frame " << g.frame;
        drawn += m.calls;
    }

    // Every recorded draw went through a pipeline named after its shader and pass; none
    // through the error shader.
    const std::vector<RecordedDraw> draws = ReadDraws(ReadWhole(record));
    ASSERT_GE(static_cast<int>(draws.size()), drawn) << "the frames' draws and the stroke's into the marks";
    std::set<std::string> shaders;
    for (const RecordedDraw& draw : draws)
    {
        EXPECT_NE(std::string::npos, draw.pipeline.find('/')) << "a draw without its shader's pipeline";
        EXPECT_EQ(std::string::npos, draw.pipeline.find("InternalErrorShader")) << draw.pipeline;
        shaders.insert(draw.pipeline);
    }
    for (const char* shader : {"Game/Work Piece/DEFAULT", "UI/Default/DEFAULT", "Game/Burn Stroke/Pass 0",
                               "Sprites/Default/Pass 0", "Game/Smoke/Pass 0"})
        EXPECT_EQ(1u, shaders.count(shader)) << shader;

    // The stroke is drawn into the work piece's marks (the capture's 1536 x 864 target), and
    // the work piece then draws the marks at their size over the wood. The warm-up of the
    // preloaded shaders at start-up draws every pass once in a pass without a colour target,
    // to build its pipeline; those draws show nothing and are not the stroke's.
    int strokeDraws = 0, marksShown = 0;
    for (const RecordedDraw& draw : draws)
    {
        if (draw.pipeline == "Game/Burn Stroke/Pass 0" && !draw.target.empty())
        {
            ++strokeDraws;
            EXPECT_EQ("1536x864", draw.target);
        }
        if (draw.pipeline == "Game/Work Piece/DEFAULT" && draw.target == "512x384")
        {
            const std::vector<std::string>& t = draw.textures;
            marksShown += std::find(t.begin(), t.end(), "1536x864 0") != t.end() &&
                                  std::find(t.begin(), t.end(), "256x256 1") != t.end()
                              ? 1
                              : 0;
        }
    }
    EXPECT_GT(strokeDraws, 0);
    EXPECT_GT(marksShown, 0);

    // The OpenGL ES session's first frames are the workshop as it starts.
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(
        golden_image::ReadPNG((Root() / "frames-gles" / "frame-00004.png").string(), kWidth, kHeight, pixels));
    const fs::path before = fs::current_path();
    fs::current_path(Root());
    EXPECT_EQ("", golden_image::CompareWithGolden(TALVO_GAME_GOLDEN_DIR, "game_workshop_start", kWidth, kHeight, pixels,
                                                  kFrameTolerance));
    fs::current_path(before);
}
} // namespace
