// Procedural materials in the real player: talvo-player runs headless over player data
// written in code whose first scene holds a package of three prototypes and three quads,
// each drawn with a procedural material whose one texture the kit generates at load: one
// loaded at start, one loaded at start through the output cache, and one animated by
// "$time". The frames are compared with golden images; the kit's call log shows what the
// player asked of it. Nothing here installs a hook: what happens is in the data.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Tests/Player/PlayerProcess.h"
#include "Platform/Loom/LoomFormat.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceArchive.h"

namespace procedural_frames_test
{
using player_scene_file::BakeForPlayerData;
using player_scene_file::QuadMesh;
using player_scene_file::SceneFile;

enum : int64_t
{
    kShader = 10,
    kPackage = 11,
    kQuad = 12,
    kMaterials = 20,
    kTextures = 30,
    kObjects = 40,
    kTransforms = 50,
    kFilters = 60,
    kRenderers = 70,
    kCameraObject = 80,
    kCameraTransform = 81,
    kCamera = 82,
};

// Shows "_MainTex" as it is.
std::string TexturedShader()
{
    const char* const vertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                               "in highp vec4 _glesVertex;\n"
                               "in highp vec4 _glesMultiTexCoord0;\n"
                               "out highp vec2 uv;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = "
                               "_glesMultiTexCoord0.xy; }\n";
    const char* const fragment = "uniform lowp sampler2D _MainTex;\n"
                                 "in highp vec2 uv;\n"
                                 "out lowp vec4 fragColor;\n"
                                 "void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }\n";
    return std::string("Shader \"Test/Procedural\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n") +
           "SubShader {\n  Pass {\n    ZWrite On\n    Cull Off\n    Program \"vp\" { SubProgram { \"#version 300 es\n" +
           "#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment +
           "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n}\n}\n";
}

struct Shown
{
    const char* name;
    uint32_t pattern;
    uint32_t colourA;
    uint32_t colourB;
    ProceduralLoadingBehavior behavior;
    bool animated;
    float x;
};

const Shown kShown[3] = {
    {"Bark", loom::kPatternNoise, 0xFF183060, 0xFF60D0F0, ProceduralLoadingBehavior::LoadAtStart, false, -3.1f},
    {"Tiles", loom::kPatternChecker, 0xFF2040C0, 0xFFE0F0FF, ProceduralLoadingBehavior::LoadAtStartCached, false,
     0.0f},
    {"Embers", loom::kPatternRings, 0xFF0010A0, 0xFF30C0FF, ProceduralLoadingBehavior::LoadAtStart, true, 3.1f},
};

// The UIDs of prototype i: inputs 10i+1.. and its output 100(i+1).
uint32_t InputUID(size_t prototype, uint32_t input)
{
    return uint32_t(10 * (prototype + 1) + input);
}
uint32_t OutputUID(size_t prototype)
{
    return uint32_t(100 * (prototype + 1));
}

std::vector<uint8_t> PackageAssembly()
{
    loom::Assembly assembly;
    for (size_t i = 0; i < 3; ++i)
    {
        loom::AssemblyPrototype prototype;
        prototype.name = kShown[i].name;
        prototype.seed = uint32_t(17 + i);
        prototype.inputs = {{InputUID(i, 1), loom::kInputInteger2, "$outputsize", {6, 6, 0, 0}},
                            {InputUID(i, 2), loom::kInputInteger1, "$randomseed", {0, 0, 0, 0}},
                            {InputUID(i, 3), loom::kInputFloat1, "$time", {0, 0, 0, 0}}};
        loom::AssemblyOutput output;
        output.uid = OutputUID(i);
        output.usage = 1;
        output.pattern = kShown[i].pattern;
        output.frequency = 4;
        output.colourA = kShown[i].colourA;
        output.colourB = kShown[i].colourB;
        prototype.outputs.push_back(output);
        assembly.prototypes.push_back(prototype);
    }
    return loom::WriteAssembly(assembly);
}

SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t uid, float x, float y = 0.0f)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    input.internalIdentifier = uid;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    return input;
}

// Which of the three quads the scene holds (bit i: kShown[i]); set before the data is written.
uint32_t g_ShownQuads = 7;

void WriteProceduralScene(SerializedFileWriter& writer)
{
    SceneFile scene(writer);
    Shader* shader = BakeForPlayerData(TexturedShader());
    scene.Add(*shader, kShader);
    SubstanceArchive& package = scene.Make<SubstanceArchive>(SubstanceArchive::kClassID, kPackage);
    package.SetName("Woodland");
    const std::vector<uint8_t> assembly = PackageAssembly();
    package.SetAssembly(assembly.data(), assembly.size());
    Mesh& quad = QuadMesh(scene.Make<Mesh>(Mesh::kClassID, kQuad));

    for (size_t i = 0; i < 3; ++i)
    {
        if ((g_ShownQuads & (1u << i)) == 0)
            continue;
        const Shown& shown = kShown[i];
        ProceduralMaterial& material = scene.Make<ProceduralMaterial>(ProceduralMaterial::kClassID, kMaterials + int64_t(i));
        ProceduralTexture& texture = scene.Make<ProceduralTexture>(ProceduralTexture::kClassID, kTextures + int64_t(i));
        material.SetName(shown.name);
        material.SetShader(shader);
        material.GetSavedProperties().m_TexEnvs[GetPropertyNameID("_MainTex")].m_Texture = &texture;
        material.SetSubstancePackage(&package);
        material.GetTextures().push_back(PPtr<ProceduralTexture>(&texture));
        material.SetSize(6, 6);
        ProceduralMaterialData& data = material.GetData();
        data.m_PrototypeName = shown.name;
        data.m_LoadingBehavior = int32_t(shown.behavior);
        data.m_Flags = shown.animated ? uint32_t(kProceduralFlagAnimated) : 0u;
        data.m_Inputs = {MakeInput("$outputsize", loom::kInputInteger2, InputUID(i, 1), 6, 6),
                         MakeInput("$randomseed", loom::kInputInteger1, InputUID(i, 2), 3)};
        if (shown.animated)
            data.m_Inputs.push_back(MakeInput("$time", loom::kInputFloat1, InputUID(i, 3), 0));
        for (SubstanceInput& input : data.m_Inputs)
            input.alteredTexturesUID.insert(OutputUID(i));
        data.m_Hash.Bytes()[0] = uint8_t(i + 1);
        data.m_Hash.Bytes()[1] = 23;
        material.SetAnimationUpdateRate(42);

        texture.SetName(shown.name);
        texture.SetSubstanceMaterial(&material);
        ProceduralOutputDesc output;
        output.substanceTextureUID = uint64_t(OutputUID(i)) << 32;
        output.type = 1;
        // RAW: RGBA32 pixels, one level.
        output.format = 1;
        output.mipmaps = 1;
        texture.ApplyOutput(output);

        const int64_t object = kObjects + int64_t(i);
        scene.MakeComponent<MeshFilter>(MeshFilter::kClassID, kFilters + int64_t(i), object)
            .SetSharedMesh(quad.GetInstanceID());
        MeshRenderer& renderer = scene.MakeComponent<MeshRenderer>(MeshRenderer::kClassID, kRenderers + int64_t(i), object);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(0, PPtr<Talvo::Material>(&material));
        scene.AddTransform(kTransforms + int64_t(i), object, Vector3f(shown.x, 0, 0), Vector3f(2.8f, 2.8f, 1.0f));
        scene.AddGameObject(object,
                            {{Transform::kClassID, kTransforms + int64_t(i)},
                             {MeshFilter::kClassID, kFilters + int64_t(i)},
                             {MeshRenderer::kClassID, kRenderers + int64_t(i)}},
                            0, shown.name);
    }

    Camera& camera = scene.MakeComponent<Camera>(Camera::kClassID, kCamera, kCameraObject);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
    scene.AddTransform(kCameraTransform, kCameraObject, Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    scene.AddGameObject(kCameraObject, {{Transform::kClassID, kCameraTransform}, {Camera::kClassID, kCamera}}, 0,
                        "Main Camera");
    scene.WriteObjects();
}

// Running the player ------------------------------------------------------------------------------------

struct PlayerRun
{
    int status = -1;
    std::string output;
    std::string calls;
};

// One start of the player; the cache lives in the folder's own user data, the kit's calls
// are logged to calls-<run>.log.
PlayerRun RunPlayer(const std::filesystem::path& root, int run, int frames, const std::string& pngFrames)
{
    const std::filesystem::path calls = root / ("calls-" + std::to_string(run) + ".log");
    const std::filesystem::path frameFolder = root / ("run-" + std::to_string(run));
    std::filesystem::create_directories(frameFolder);
    const std::string command = "" + player_process::OwnHome(root / "user") +
                                "TALVO_LOOM_CALL_LOG='" + calls.string() + "' TALVO_DATA_PATH='" +
                                (root / "Data").string() + "' '" + TALVO_PLAYER_EXECUTABLE +
                                "' --headless --screen 200x150 --scale 1 " + player_process::kTestSeed +
                                " --frames " + std::to_string(frames) +
                                " --png-frames " + pngFrames + " --png-folder '" + frameFolder.string() + "'";
    const player_process::RunResult ran =
        player_process::RunCommand(command, root / ("player-" + std::to_string(run) + ".log"));
    PlayerRun result;
    result.status = ran.status;
    result.output = ran.output + ran.log;
    result.calls = player_process::ReadWhole(calls);
    return result;
}

bool ReadFrame(const std::filesystem::path& root, int run, int frame, int32_t& width, int32_t& height,
               std::vector<uint8_t>& pixels)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%05d.png", frame);
    const std::string path = (root / ("run-" + std::to_string(run)) / name).string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    unsigned char header[24] = {};
    const size_t got = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    if (got != sizeof(header))
        return false;
    const auto be32 = [&](int at) {
        return int32_t(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return golden_image::ReadPNG(path, width, height, pixels);
}

// The frame against its golden image.
std::string CompareFrame(const std::filesystem::path& root, int run, int frame, const char* golden)
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    if (!ReadFrame(root, run, frame, width, height, pixels))
        return "no frame " + std::to_string(frame) + " of run " + std::to_string(run);
    return golden_image::CompareWithGolden(TALVO_PROCEDURAL_GOLDEN_DIR, golden, width, height, pixels, 8);
}

// How far the pixels of two frames differ, summed over the still quads (the left three
// fifths of the frame) or the animated quad (the rest).
uint64_t Difference(const std::filesystem::path& root, int run, int first, int second, bool animatedQuad)
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    if (!ReadFrame(root, run, first, width, height, a) || !ReadFrame(root, run, second, width, height, b) ||
        a.size() != b.size())
        return UINT64_MAX;
    const int32_t from = animatedQuad ? width * 3 / 5 : 0;
    const int32_t to = animatedQuad ? width : width * 3 / 5;
    uint64_t difference = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = from; x < to; ++x)
            for (int32_t c = 0; c < 3; ++c)
            {
                const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c);
                difference += uint64_t(std::abs(int(a[at]) - int(b[at])));
            }
    return difference;
}

// Lines of the player's output that report an error.
std::string ErrorLines(const std::string& output)
{
    std::string found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("rror") != std::string::npos || line.find("ailed") != std::string::npos ||
            line.find("broken") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

size_t CountLines(const std::string& text, const std::string& line)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        count += each == line ? 1 : 0;
    return count;
}

std::filesystem::path WriteData(const char* name, uint32_t quads)
{
    g_ShownQuads = quads;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    PlayerDataExtras extras;
    extras.firstScene = &WriteProceduralScene;
    extras.managers = [](int32_t, Object& manager) {
        if (auto* build = ObjectCast<BuildSettings>(&manager))
        {
            SettingsVector<int32_t> apis;
            apis.push_back(kGfxRendererOpenGLES3x);
            build->SetGraphicsAPIs(apis);
        }
    };
    const int status =
        RunInChild([&] { WritePlayerData((root / "Data").string(), (root / "unused.bundle").string(), extras); });
    EXPECT_EQ(0, status) << "writing the player data";
    return root;
}

TEST(ProceduralFrames, TheThreeGeneratedTexturesShowAndTheAnimatedOneMoves)
{
    const std::filesystem::path root = WriteData("talvo-procedural-frames", 7);
    // On the player's stepped clock a frame waits for the generation it asked for, so the
    // textures show from the first frame and the animated one at the "$time" of its frame.
    // (--frames counts display refreshes, of which every other one presents a frame.)
    const PlayerRun run = RunPlayer(root, 1, 140, "2,60,62");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("", ErrorLines(run.output)) << run.output;
    EXPECT_EQ("", CompareFrame(root, 1, 60, "ProceduralFramesGenerated"));
    EXPECT_EQ(0u, Difference(root, 1, 2, 60, false)) << "the still textures were not there at the start";
    // The embers' "$time" moves every 42 ms: two presented frames (66 ms) later they differ.
    EXPECT_GT(Difference(root, 1, 60, 62, true), 1000u);
    EXPECT_GE(CountLines(run.calls, "PushOutputs"), 3u) << run.calls;
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

TEST(ProceduralFrames, TheSecondStartReadsTheCacheAndNeverRunsTheKit)
{
    // The cached material alone, so that the call log is its own.
    const std::filesystem::path root = WriteData("talvo-procedural-cache", 2);
    const PlayerRun first = RunPlayer(root, 1, 140, "60");
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_EQ("", ErrorLines(first.output)) << first.output;
    EXPECT_EQ("", CompareFrame(root, 1, 60, "ProceduralFramesCached"));
    EXPECT_GE(CountLines(first.calls, "PushOutputs"), 1u) << first.calls;

    // The cached outputs are read on the loading thread, which the stepped clock's frames
    // wait for: they show from the first frame.
    const PlayerRun second = RunPlayer(root, 2, 140, "2,60");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ("", ErrorLines(second.output)) << second.output;
    EXPECT_EQ("", CompareFrame(root, 2, 2, "ProceduralFramesCached"));
    EXPECT_EQ("", CompareFrame(root, 2, 60, "ProceduralFramesCached"));
    // Linked again (the handle is what later inputs would need) and its idle budget set, but
    // nothing is generated: no input or output reaches the kit.
    EXPECT_EQ(0u, CountLines(second.calls, "PushOutputs")) << second.calls;
    EXPECT_EQ(0u, CountLines(second.calls, "PushInput")) << second.calls;
    if (!HasFailure())
        std::filesystem::remove_all(root);
}
} // namespace procedural_frames_test
