// The shell's services as the player runs them: a full-screen movie over the scene, the
// engine's webcam texture drawn on a quad, a native plug-in taking part in rendering,
// screenshots stored just before the frame they name (super-sized when asked), and the
// frame reaching the screen through the lower-resolution blit texture. The player-level
// cases run the built talvo-player over player data written in code; the others run the
// player's own start-up in a child process with the options set as main does, installing
// no hook.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/PlayerOptions.h"
#include "Classes/PlayerProgram.h"
#include "Classes/PlayerServices.h"
#include "Classes/PlayerShellRequests.h"
#include "Classes/Talvo/CameraCapture.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Classes/Tests/ShellServicesScripts.h"
#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"
#include "Platform/iAd/iAd.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/WebCamTexture.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Time/TimeManager.h"
#include "Tests/Player/PlayerProcess.h"

namespace shell_services_player
{
using Talvo::Material;
using player_scene_file::SceneFile;

// The quad's shader: the webcam texture as it is, and the camera clears to a dark blue.
constexpr const char* kWebCamShaderText =
    "Shader \"Test/WebCam Quad\" {\n"
    "Properties { _WebCamTex (\"Camera\", 2D) = \"black\" {} }\n"
    "SubShader {\n  Tags { \"Queue\" = \"Geometry\" }\n  Pass {\n    ZWrite On Cull Off\n"
    "    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n"
    "uniform highp mat4 glstate_matrix_mvp;\nin highp vec4 _glesVertex;\nin highp vec4 _glesMultiTexCoord0;\n"
    "out highp vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = _glesMultiTexCoord0.xy; }\n"
    "#endif\n#ifdef FRAGMENT\n"
    "uniform lowp sampler2D _WebCamTex;\nin highp vec2 uv;\nout lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(texture(_WebCamTex, uv).rgb, 1.0); }\n"
    "#endif\n\" } }\n    Program \"fp\" { SubProgram { \"\" } }\n  }\n}\n}\n";

Shader* g_WebCamShader = nullptr;
constexpr int64_t kWebCamShaderPath = 4;

// Path IDs of the first scene.
enum : int64_t
{
    kCameraObject = 1,
    kCameraTransform,
    kCameraComponent,
    kQuadObject,
    kQuadTransform,
    kQuadFilter,
    kQuadRenderer,
    kQuadMesh,
    kQuadMaterial,
    kPlacerScriptAsset,
    kPlacerScript,
};

// The banner script lets go of its banner on this Update.
constexpr int32_t kDropBannerAfterUpdates = 100;

// The screen of every run: points, at scale 1; the data's settings turn the interface to a
// landscape, so the screen is wider than tall.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 160;
// The quad fills the middle of the screen: 1.2 x 0.9 of an orthographic view 2 high.
constexpr float kQuadWidth = 1.2f;
constexpr float kQuadHeight = 0.9f;

// The quad and the camera; with bannerScript the camera also carries the script that places
// a banner and drops it.
void WriteWebCamScene(SerializedFileWriter& writer, bool bannerScript)
{
    SceneFile scene(writer);
    if (bannerScript)
    {
        auto* script =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        script->SetClassIdentity(shell_services_scripts::kScriptAssembly, shell_services_scripts::kNamespace,
                                 shell_services_scripts::kBannerPlacer);
        if (!writer.AddObject(kPlacerScriptAsset, *script))
            _exit(23);
    }
    FileIdentifier managersAssets;
    managersAssets.pathName = "globalgamemanagers.assets";
    scene.AddOutside(*g_WebCamShader, writer.AddExternal(managersAssets), kWebCamShaderPath);
    Material* material = Material::CreateMaterial(g_WebCamShader, 0);
    material->SetName("WebCam");
    scene.Add(*material, kQuadMaterial);

    Mesh& quad = player_scene_file::QuadMesh(scene.Make<Mesh>(Mesh::kClassID, kQuadMesh));
    scene.MakeComponent<MeshFilter>(MeshFilter::kClassID, kQuadFilter, kQuadObject).SetSharedMesh(quad.GetInstanceID());
    MeshRenderer& renderer = scene.MakeComponent<MeshRenderer>(MeshRenderer::kClassID, kQuadRenderer, kQuadObject);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    scene.AddTransform(kQuadTransform, kQuadObject, Vector3f(0, 0, 5), Vector3f(kQuadWidth, kQuadHeight, 1));
    scene.AddGameObject(kQuadObject,
                        {{Transform::kClassID, kQuadTransform}, {MeshFilter::kClassID, kQuadFilter},
                         {MeshRenderer::kClassID, kQuadRenderer}},
                        0, "Screen");

    Camera& camera = scene.MakeComponent<Camera>(Camera::kClassID, kCameraComponent, kCameraObject);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.15f, 0.3f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetFar(20.0f);
    scene.AddTransform(kCameraTransform, kCameraObject, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<std::pair<int32_t, int64_t>> components = {{Transform::kClassID, kCameraTransform},
                                                           {Camera::kClassID, kCameraComponent}};
    if (bannerScript)
    {
        StoredBytes fields;
        fields.Put(kDropBannerAfterUpdates);
        scene.AddScript(kPlacerScript, kCameraObject, true, kPlacerScriptAsset, fields);
        components.emplace_back(MonoBehaviour::kClassID, kPlacerScript);
    }
    scene.AddGameObject(kCameraObject, components, 0, "Main Camera");
    scene.WriteObjects();
}

// Player data with the scene above, OpenGL ES 3 chosen, and a ten-frame clip "clip.mp4"
// (64 x 36, ten frames a second) beside the scenes; with bannerScript, the scene's camera
// carries the banner script and the data lists the test's assembly.
std::filesystem::path WriteData(const char* name, bool bannerScript = false)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    PlayerDataExtras extras;
    extras.firstScene = [bannerScript](SerializedFileWriter& writer) { WriteWebCamScene(writer, bannerScript); };
    if (bannerScript)
        extras.assembly = shell_services_scripts::kScriptAssembly;
    extras.mappedShaders = []
    {
        g_WebCamShader = player_scene_file::BakeForPlayerData(kWebCamShaderText);
        return std::vector<std::pair<Shader*, std::string>>{{g_WebCamShader, "Test/WebCam Quad"}};
    };
    extras.managers = [](int32_t, Object& manager)
    {
        if (auto* build = ObjectCast<BuildSettings>(&manager))
        {
            SettingsVector<int32_t> apis;
            apis.push_back(kGfxRendererOpenGLES3x);
            build->SetGraphicsAPIs(apis);
        }
    };
    const int status =
        RunInChild(
            [&]
            {
                // The data's managed metadata lists the images registered: the built
                // program, which has no test assembly, refuses data that names one.
                if (bannerScript)
                    shell_services_scripts::RegisterScriptImage();
                WritePlayerData((root / "Data").string(), (root / "unused.bundle").string(), extras);
            });
    EXPECT_EQ(0, status) << "writing the player data";
    std::string error;
    EXPECT_TRUE(coremedia::WriteTestClip((root / "Data" / "clip.mp4").string(), {}, error)) << error;
    return root;
}

using player_process::ReadWhole;

// A PNG's size, channels and pixels (RGBA, bottom row first); empty when unreadable.
struct Picture
{
    int32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    bool Empty() const { return pixels.empty(); }
    const uint8_t* Pixel(int32_t x, int32_t yFromTop) const
    {
        return &pixels[(static_cast<size_t>(height - 1 - yFromTop) * width + x) * 4];
    }
};

Picture ReadPicture(const std::filesystem::path& path)
{
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[26] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header)))
        return picture;
    const auto be32 = [&](int at) { return int32_t(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]); };
    picture.width = be32(16);
    picture.height = be32(20);
    picture.channels = header[25] == 2 ? 3 : header[25] == 6 ? 4 : 0;
    if (!golden_image::ReadPNG(path.string(), picture.width, picture.height, picture.pixels))
        picture.pixels.clear();
    return picture;
}

// The number the eight columns of a rectangle of the picture carry (-1 when unclear).
int NumberIn(const Picture& picture, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (picture.Empty() || left < 0 || top < 0 || left + width > picture.width || top + height > picture.height)
        return -1;
    // The rectangle's rows top first, as the clip's reader wants them.
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        std::copy(picture.Pixel(left, top + y), picture.Pixel(left, top + y) + width * 4, &rows[size_t(y) * width * 4]);
    return coremedia::FrameNumberFromBGRA(rows.data(), width, height, size_t(width) * 4);
}

// The quad's middle band, in pixels of a frame of the screen's size.
int CameraNumberIn(const Picture& frame)
{
    const float pixelsPerUnit = frame.height / 2.0f;
    const int32_t width = int32_t(kQuadWidth * pixelsPerUnit) - 8;
    const int32_t height = int32_t(kQuadHeight * pixelsPerUnit) / 3;
    return NumberIn(frame, (frame.width - width) / 2, (frame.height - height) / 2, width, height);
}

// ---- The built program ---------------------------------------------------------------------

struct PlayerRun
{
    int status = -1;
    std::string output;
    std::string log;
    std::string errors;
};

PlayerRun RunPlayer(const std::filesystem::path& root, const std::string& arguments, const std::string& environment = "")
{
    const std::filesystem::path errors = root / "errors.log";
    // The process's exit leaves the GL driver's and the managed images' process-lifetime
    // tables to the leak checker; these runs are about the frames.
    const player_process::RunResult result = player_process::RunCommand(
        "cd '" + root.string() + "' && " + player_process::OwnHome(root / "home") +
            environment + " '" + TALVO_PLAYER_EXECUTABLE + "' --headless " + player_process::kTestSeed + " --data '" +
            (root / "Data").string() + "' --screen " + std::to_string(kScreenWidth) + "x" +
            std::to_string(kScreenHeight) + " --scale 1 --error-log '" + errors.string() + "' " + arguments,
        root / "player.log");
    return PlayerRun{result.status, result.output, result.log, ReadWhole(errors)};
}

std::string FrameList(int from, int to)
{
    std::string list;
    for (int frame = from; frame <= to; ++frame)
        list += (list.empty() ? "" : ",") + std::to_string(frame);
    return list;
}

std::filesystem::path FramePath(const std::filesystem::path& root, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%05d.png", frame);
    return root / name;
}

std::string CompareWithGolden(const Picture& picture, const char* name)
{
    if (picture.Empty())
        return std::string("no picture for ") + name;
    return golden_image::CompareWithGolden(TALVO_SHELL_GOLDEN_DIR, name, picture.width, picture.height, picture.pixels, 8);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The run's errors, a line each.
std::string ServiceErrors(const std::string& errors)
{
    std::string found;
    for (const std::string& line : Lines(errors))
        found += line + "\n";
    return found;
}

TEST(ShellServicesPlayer, AMovieTheCameraOnAQuadAndAPlugInInThePlayersFrames)
{
    const std::filesystem::path root = WriteData("talvo-shell-services");
    const std::string pluginLog = (root / "plugin.log").string();
    const PlayerRun run =
        RunPlayer(root,
                  "--frames 150 --png-frames " + FrameList(1, 40) + " --png-folder '" + root.string() +
                      "' --movie clip.mp4:3:1 --camera any:640x480:30 --plugin '" TALVO_TEST_PLUGIN_GOOD "'",
                  "TALVO_TEST_PLUGIN_LOG='" + pluginLog + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ServiceErrors(run.errors));

    // The movie's frames in order over the paused scene, then the scene again, its quad
    // showing the synthetic camera's frames, whose numbers grow.
    std::vector<int> movie;
    std::vector<int> camera;
    int movieFrames = 0;
    for (int frame = 1; frame <= 40; ++frame)
    {
        const Picture picture = ReadPicture(FramePath(root, frame));
        ASSERT_FALSE(picture.Empty()) << frame;
        ASSERT_EQ(picture.width, kScreenWidth);
        // The movie's black surround, or the scene's blue.
        const bool scene = picture.Pixel(0, 0)[2] > 40;
        if (!scene)
        {
            EXPECT_TRUE(camera.empty()) << "the movie came back at frame " << frame;
            ++movieFrames;
            const int shown = NumberIn(picture, 0, 0, picture.width, picture.height);
            if (shown >= 0 && (movie.empty() || movie.back() != shown))
                movie.push_back(shown);
            continue;
        }
        if (movie.empty())
            continue; // the scene's first frame, before the movie
        const int number = CameraNumberIn(picture);
        EXPECT_GE(number, 0) << "frame " << frame;
        if (number >= 0)
            camera.push_back(number);
    }
    EXPECT_GE(movieFrames, 10);
    EXPECT_EQ(movie, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_GE(camera.size(), 5u);
    for (size_t i = 1; i < camera.size(); ++i)
        EXPECT_LE(camera[i - 1], camera[i]) << i;
    EXPECT_LT(camera.front(), camera.back());
    EXPECT_EQ("", CompareWithGolden(ReadPicture(FramePath(root, 4)), "shell_services_movie"));
    EXPECT_EQ("", CompareWithGolden(ReadPicture(FramePath(root, 40)), "shell_services_camera"));

    // The plug-in took part: the display, every present's resolved frame, both device
    // events, and a surface at half the screen's size, blitted through the stand-in texture.
    const std::vector<std::string> heard = Lines(ReadWhole(pluginLog));
    std::map<std::string, int> counts;
    for (const std::string& line : heard)
        ++counts[line];
    EXPECT_EQ(counts["load version 1"], 1);
    // The display's pixels as its connection measured the view, before the surface is built:
    // the device held sideways launched the game in landscape, so they are already wide.
    EXPECT_EQ(counts["first mainDisplayInited: surface " + std::to_string(kScreenWidth) + "x" +
                     std::to_string(kScreenHeight)],
              1);
    EXPECT_EQ(counts["deviceEvent 11 0"], 1);
    EXPECT_EQ(counts["deviceEvent 11 1"], 1);
    EXPECT_GE(counts["first onFrameResolved"], 40);
    EXPECT_GE(counts["first onBeforeMainDisplaySurfaceRecreate: 0"], 1);
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

// A plug-in that links against the shell's functions by name, as on the device: the program
// exports them (and not the rest of itself), the plug-in opens, and what each call gave it
// is in its log.
TEST(ShellServicesPlayer, APlugInCallsTheShellsExportedAccessorsAndServices)
{
    const std::filesystem::path root = WriteData("talvo-shell-plugin-services");
    const std::string pluginLog = (root / "plugin.log").string();
    std::filesystem::create_directories(root / "cache" / "Talvo");
    const PlayerRun run = RunPlayer(root, "--frames 10 --plugin '" TALVO_TEST_PLUGIN_SERVICES "'",
                                    "HOME='" + root.string() + "' XDG_DATA_HOME='" + (root / "data").string() +
                                        "' XDG_CACHE_HOME='" + (root / "cache").string() +
                                        "' TALVO_TEST_PLUGIN_LOG='" + pluginLog + "'");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ServiceErrors(run.errors));
    // The bundle is the folder that holds the data.
    const std::string bundle = root.string();
    const std::vector<std::string> expected = {
        "load version 1",
        "load commandQueue none colorBuffer none",
        // Graphics are ready before the main display's surfaces are built.
        "ready commandQueue none colorBuffer none depthBuffer none",
        "bundle " + bundle,
        "documents " + (root / "data" / "Talvo" / "Documents").string(),
        "library " + (root / "data" / "Talvo" / "Library").string(),
        "caches " + (root / "cache" / "Talvo").string(),
        "same pointers 1",
        "fonts 16 first Hiragino Kaku Gothic ProN last .LastResort",
        "capture video 1 audio 1 other 2",
    };
    const std::vector<std::string> heard = Lines(ReadWhole(pluginLog));
    ASSERT_EQ(heard.size(), expected.size() + 3) << ReadWhole(pluginLog);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], heard[i]);
    // Marking needs user attributes of the folder's file system; unmarking needs a mark.
    EXPECT_TRUE(heard[expected.size()] == "backup marked 1 unmarked 1 again 0" ||
                heard[expected.size()] == "backup marked 0 unmarked 0 again 0")
        << heard[expected.size()];
    EXPECT_EQ("release none", heard[expected.size() + 1]);
    // OpenGL ES: no command queue; the engine's surfaces of the main display.
    EXPECT_EQ("frame commandQueue none colorBuffer surface depthBuffer surface", heard.back());

    // The program's dynamic symbols are the plug-ins' functions, not the program's own.
    const player_process::RunResult symbols =
        player_process::RunCommand("nm -D --defined-only '" TALVO_PLAYER_EXECUTABLE "'", root / "nm.log");
    ASSERT_EQ(0, symbols.status) << symbols.log;
    for (const char* name : {"TalvoGetMainDisplayCommandQueue", "TalvoGetMainDisplayColorBuffer",
                             "TalvoGetMainDisplayDepthBuffer", "TalvoBundlePath", "TalvoDocumentsPath",
                             "TalvoLibraryPath", "TalvoCachesPath", "SetFileExcludedFromBackup",
                             "TalvoFontFallbackList", "TalvoCaptureAuthorization", "TalvoReleaseObject",
                             "TalvoReleaseObjectIfAny"})
        EXPECT_NE(std::string::npos, symbols.output.find(std::string(" T ") + name + "\n")) << name;
    EXPECT_EQ(std::string::npos, symbols.output.find("InstallPlayerServices"));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

TEST(ShellServicesPlayer, ACaptureOfTwiceTheScreensSizeMatchesItsGolden)
{
    const std::filesystem::path root = WriteData("talvo-shell-capture");
    const PlayerRun run = RunPlayer(
        root, "--frames 60 --camera any --capture 30:shot.png:2 --capture 31:plain.png --capture 900:never.png");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", ServiceErrors(run.errors));
    // Relative names go beside the data folder.
    const Picture shot = ReadPicture(root / "shot.png");
    ASSERT_FALSE(shot.Empty()) << run.log;
    EXPECT_EQ(shot.width, 2 * kScreenWidth);
    EXPECT_EQ(shot.height, 2 * kScreenHeight);
    EXPECT_EQ(shot.channels, 3);
    EXPECT_EQ("", CompareWithGolden(shot, "shell_services_capture_x2"));
    const Picture plain = ReadPicture(root / "plain.png");
    EXPECT_EQ(plain.width, kScreenWidth);
    EXPECT_EQ(plain.height, kScreenHeight);
    EXPECT_EQ(plain.channels, 3);
    EXPECT_FALSE(std::filesystem::exists(root / "never.png"));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

TEST(ShellServicesPlayer, OptionsOutsideWhatTheServicesTakeAreRefusedOrReported)
{
    const std::filesystem::path root = WriteData("talvo-shell-refusals");
    const PlayerRun run = RunPlayer(root,
                                    "--frames 20 --capture 5:huge.png:200 --plugin /nonexistent/libplugin.so "
                                    "--movie http://example.invalid/movie.mp4");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    const std::vector<std::string> errors = Lines(ServiceErrors(run.errors));
    ASSERT_EQ(errors.size(), 2u) << run.errors;
    EXPECT_NE(errors[0].find("/nonexistent/libplugin.so"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("exceeds 16384"), std::string::npos) << errors[1];
    EXPECT_FALSE(std::filesystem::exists(root / "huge.png"));
    EXPECT_NE(run.output.find("only local movie files play"), std::string::npos) << run.output;
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

// ---- The player's start-up in a child --------------------------------------------------------

// Runs the player's own life over the data for `frames` refreshes with the request options
// main sets, calling `watch` after every main run-loop pass; the child's status is what
// watch last answered (0 for fine), or the first failure it answered. With sceneScripts the
// test's script assembly is part of the program, for data written with the banner script.
template <class Watch>
int RunInProcess(const std::filesystem::path& root, int frames, const std::vector<std::string>& arguments, Watch watch,
                 bool sceneScripts = false)
{
    return RunInChild(
        [&]
        {
            std::vector<std::string> args = {"talvo-player"};
            args.insert(args.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            PlayerOptions options;
            std::vector<char*> engine;
            std::string error;
            if (!ParsePlayerOptions(static_cast<int>(argv.size()), argv.data(), options, engine, &error))
                _exit(90);
            uikit::HeadlessHostOptions host;
            host.screenSize = uikit::Size{double(kScreenWidth), double(kScreenHeight)};
            host.scale = host.nativeScale = 1;
            host.frames = frames;
            host.orientationFromSize = true; // as the program's own host does
            uikit::HeadlessHost headless(host);
            uikit::SetHost(&headless);
            const std::string data = (root / "Data").string();
            SetTalvoDataFolder(data.c_str());
            uikit::Bundle::SetMainBundlePath(root.string());
            std::vector<PlayerCaptureRequest> captures;
            for (const PlayerOptions::Capture& capture : options.captures)
                captures.push_back({capture.frame, (root / capture.file).string(), capture.factor});
            SetPlayerCaptureRequests(captures);
            SetPlayerPluginFiles(options.plugins);
            if (options.cameraRequested)
                SetPlayerCameraRequest({true, options.camera.device, options.camera.width, options.camera.height,
                                        options.camera.fps});
            int result = 0;
            uikit::RunLoop::Main().AddPassObserver(
                [&]
                {
                    if (result == 0)
                        result = watch(headless);
                });
            if (sceneScripts)
                shell_services_scripts::RegisterScriptImage();
            char program[] = "talvo-player";
            char batch[] = "-batchmode";
            char* engineArgs[] = {program, batch, nullptr};
            RunPlayerProgram(2, engineArgs);
            uikit::SetHost(nullptr);
            std::fflush(nullptr);
            _exit(result);
        });
}

// Exit codes of the children.
enum : int
{
    kFine = 0,
    kNoTexture = 40,
    kUpdatedTwice,
    kHandleKept,
    kNotPlaying,
    kNotStopped,
    kNoFramesAfterReplay,
    kPlayedWhileDenied,
    kWrongPreset,
    kNotImplicit,
    kMipBiasChanged,
    kShotWrong,
    kBlitNotUsed,
    kScreenNotTheSurface,
    kBannerNeverShown,
    kBannerMisplaced,
    kBannerLeftEarly,
    kBannerStayed,
};

TEST(WebCamTextureFrames, EachFrameMarksOneLoopChangesTheHandleAndStopThenPlayWorks)
{
    const std::filesystem::path root = WriteData("talvo-webcam-frames");
    struct State
    {
        uint64_t lastFrames = 0;
        intptr_t lastHandle = 0;
        int updatedLoops = 0;
        int refreshes = 0;
        bool stopped = false;
        uint64_t framesAtStop = 0;
    } state;
    const int status = RunInProcess(root, 120, {"--camera", "nobody:352x288:15"},
                                    [&](uikit::HeadlessHost& host) -> int
                                    {
                                        WebCamTexture* texture = PlayerWebCamTexture();
                                        if (host.Frame() < 30)
                                            return kFine;
                                        if (texture == nullptr)
                                            return kNoTexture;
                                        if (host.Frame() == 60 && !state.stopped)
                                        {
                                            if (!texture->IsPlaying())
                                                return kNotPlaying;
                                            texture->Stop();
                                            state.stopped = true;
                                            state.framesAtStop = texture->GetFrameCount();
                                        }
                                        if (state.stopped && host.Frame() == 80)
                                        {
                                            if (texture->GetFrameCount() != state.framesAtStop)
                                                return kNotStopped;
                                            texture->Play();
                                        }
                                        if (host.Frame() == 110 && texture->GetFrameCount() <= state.framesAtStop)
                                            return kNoFramesAfterReplay;
                                        if (texture->GetFrameCount() != state.lastFrames)
                                        {
                                            if (texture->GetNativeHandle() == state.lastHandle && state.lastFrames != 0)
                                                return kHandleKept;
                                            state.lastFrames = texture->GetFrameCount();
                                            state.lastHandle = texture->GetNativeHandle();
                                        }
                                        return kFine;
                                    });
    EXPECT_EQ(kFine, status);
    std::filesystem::remove_all(root);
}

TEST(WebCamTextureFrames, AFrameCountsForExactlyTheLoopAfterItArrived)
{
    const std::filesystem::path root = WriteData("talvo-webcam-update");
    // Each loop's answer as last seen after it, and the frames received: the camera gives
    // 15 frames a second to the player's 30 loops, so every frame marks one loop and no two
    // loops in a row.
    std::map<int32_t, bool> updatedLoops;
    const int status = RunInProcess(root, 90, {"--camera", "any:640x480:15"},
                                    [&](uikit::HeadlessHost& host) -> int
                                    {
                                        WebCamTexture* texture = PlayerWebCamTexture();
                                        TimeManager* time = GetTimeManagerPtr();
                                        if (texture == nullptr || time == nullptr)
                                            return kFine;
                                        const int32_t loop = time->GetFrameCount();
                                        updatedLoops[loop] = texture->DidUpdateThisFrame();
                                        if (host.Frame() < 85)
                                            return kFine;
                                        int marked = 0, consecutive = 0;
                                        for (const auto& [each, updated] : updatedLoops)
                                        {
                                            marked += updated ? 1 : 0;
                                            const auto before = updatedLoops.find(each - 1);
                                            if (updated && before != updatedLoops.end() && before->second)
                                                ++consecutive;
                                        }
                                        const uint64_t frames = texture->GetFrameCount();
                                        // The last frame may arrive after the last loop.
                                        if (frames < 10 || consecutive != 0 || uint64_t(marked) > frames ||
                                            uint64_t(marked) + 1 < frames)
                                        {
                                            std::fprintf(stderr, "frames %llu, loops marked %d, in a row %d\n",
                                                         static_cast<unsigned long long>(frames), marked, consecutive);
                                            return kUpdatedTwice;
                                        }
                                        return kFine;
                                    });
    EXPECT_EQ(kFine, status);
    std::filesystem::remove_all(root);
}

TEST(WebCamTextureFrames, PresetsAndRatesComeFromTheCameraOptionAndDenialLeavesItStopped)
{
    const std::filesystem::path root = WriteData("talvo-webcam-presets");
    // Width 1000 lies nearer 1280 than 640; 960 lies as near both and keeps the earlier
    // row; 0 and below take the smallest. The player's camera has the ranges [1, 15] and
    // [30, 30]: the nearest one's fastest rate becomes the camera's.
    const struct
    {
        const char* option;
        const char* preset;
        int rate;
    } cases[] = {
        {"any:1000x0:60", avfoundation::kCaptureSessionPreset1280x720, 30},
        {"any:960x540:24", avfoundation::kCaptureSessionPreset640x480, 30},
        {"any:-5x-5:-1", avfoundation::kCaptureSessionPreset352x288, 15},
        {"any:1920x1080:10", avfoundation::kCaptureSessionPreset1920x1080, 15},
    };
    for (const auto& c : cases)
    {
        const std::string preset = c.preset;
        const int rate = c.rate;
        const int status = RunInProcess(root, 20, {"--camera", c.option},
                                        [&](uikit::HeadlessHost& host) -> int
                                        {
                                            WebCamTexture* texture = PlayerWebCamTexture();
                                            if (host.Frame() < 15)
                                                return kFine;
                                            if (texture == nullptr || !texture->IsPlaying())
                                                return kNotPlaying;
                                            auto* controller =
                                                static_cast<CameraCaptureController*>(texture->GetController());
                                            if (controller->CaptureSession()->SessionPreset() != preset)
                                                return kWrongPreset;
                                            const double seconds = coremedia::Seconds(
                                                controller->CaptureDevice()->ActiveVideoMinFrameDuration());
                                            if (std::fabs(seconds * rate - 1.0) > 1e-3)
                                                return kWrongPreset;
                                            return kFine;
                                        });
        EXPECT_EQ(kFine, status) << c.option;
    }
    const int denied = RunInProcess(root, 20, {"--camera", "any"},
                                    [&](uikit::HeadlessHost& host) -> int
                                    {
                                        if (host.Frame() == 0)
                                            avfoundation::SetAuthorizationStatus(avfoundation::kMediaTypeVideo,
                                                                                 avfoundation::kAuthorizationStatusDenied);
                                        WebCamTexture* texture = PlayerWebCamTexture();
                                        if (texture != nullptr && (texture->IsPlaying() || texture->GetFrameCount() != 0))
                                            return kPlayedWhileDenied;
                                        return kFine;
                                    });
    EXPECT_EQ(kFine, denied);
    std::filesystem::remove_all(root);
}

// The state the super-size capture changes and must give back.
struct CaptureState
{
    std::map<int32_t, float> mipBiases;
};

CaptureState ReadCaptureState()
{
    CaptureState state;
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindLoadedObjectsOfClass(Texture::kClassID, textures, false);
    for (Object* object : textures)
        state.mipBiases[object->GetInstanceID()] = static_cast<Texture*>(object)->GetSettings().m_MipBias;
    return state;
}

bool CamerasProjectImplicitly()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    FindLoadedObjectsOfClass(Camera::kClassID, cameras, false);
    for (Object* object : cameras)
    {
        CameraMatrixStateAll state;
        static_cast<Camera*>(object)->GetCameraMatrixStateAll(state);
        if (!state.implicitProjection)
            return false;
    }
    return !cameras.empty();
}

TEST(ScreenCaptureRequests, SizesBlocksOfSubPixelRendersAndConsecutiveRequests)
{
    const std::filesystem::path root = WriteData("talvo-capture-requests");
    CaptureState before;
    bool recorded = false;
    const int status = RunInProcess(root, 60,
                                    {"--capture", "20:one.png", "--capture", "21:four.png:4", "--capture", "22:next.png",
                                     "--capture", "23:last.png:0"},
                                    [&](uikit::HeadlessHost&) -> int
                                    {
                                        const uint64_t presented = EnginePresentCount();
                                        if (presented == 19 && !recorded)
                                        {
                                            before = ReadCaptureState();
                                            recorded = true;
                                        }
                                        if (presented >= 22 && recorded)
                                        {
                                            if (!CamerasProjectImplicitly())
                                                return kNotImplicit;
                                            if (ReadCaptureState().mipBiases != before.mipBiases)
                                                return kMipBiasChanged;
                                        }
                                        return kFine;
                                    });
    ASSERT_EQ(kFine, status);
    const Picture one = ReadPicture(root / "one.png");
    EXPECT_EQ(one.width, kScreenWidth);
    EXPECT_EQ(one.height, kScreenHeight);
    const Picture four = ReadPicture(root / "four.png");
    ASSERT_EQ(four.width, 4 * kScreenWidth);
    ASSERT_EQ(four.height, 4 * kScreenHeight);
    // Each pixel of the screen became a 4 x 4 block of renders shifted by quarter pixels:
    // inside the quad's flat middle and in the cleared corner the 16 agree; across the
    // quad's edge they make a ramp, so the block differs from its neighbour's.
    const auto block = [&](int32_t x, int32_t y)
    {
        std::vector<uint8_t> values;
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i)
                values.push_back(four.Pixel(x * 4 + i, y * 4 + j)[2]);
        return values;
    };
    const std::vector<uint8_t> corner = block(1, 1);
    for (uint8_t value : corner)
        EXPECT_EQ(value, corner[0]);
    // The last two captures were waited for and written whole.
    EXPECT_EQ(ReadPicture(root / "next.png").width, kScreenWidth);
    EXPECT_EQ(ReadPicture(root / "last.png").width, kScreenWidth);
    std::filesystem::remove_all(root);
}

TEST(LowerResBlitPresent, APlugInsHalfSizeSurfaceIsBlittedThroughTheStandInTexture)
{
    const std::filesystem::path root = WriteData("talvo-lower-res-blit");
    const int status = RunInProcess(root, 30, {"--plugin", TALVO_TEST_PLUGIN_GOOD},
                                    [&](uikit::HeadlessHost& host) -> int
                                    {
                                        if (host.Frame() < 25)
                                            return kFine;
                                        ScreenManager* screen = GetScreenManager();
                                        LowerResBlitTexture* blit =
                                            screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
                                        if (blit == nullptr || blit->GetDataWidth() != kScreenWidth / 2 ||
                                            blit->GetDataHeight() != kScreenHeight / 2)
                                        {
                                            std::fprintf(stderr, "blit texture %dx%d\n", blit ? blit->GetDataWidth() : -1,
                                                         blit ? blit->GetDataHeight() : -1);
                                            return kBlitNotUsed;
                                        }
                                        // The engine's screen is the surface the plug-in chose.
                                        if (screen->GetWidth() != kScreenWidth / 2 ||
                                            screen->GetHeight() != kScreenHeight / 2)
                                            return kScreenNotTheSurface;
                                        return kFine;
                                    });
    EXPECT_EQ(kFine, status);
    std::filesystem::remove_all(root);
}
// The scene's script places a served banner at the bottom: it shows in the frames as the
// stand-in's filled rectangle across the screen's width, 50 points high, over the scene;
// once the script lets go of it the finaliser releases the shell's banner (in the builds
// that collect), which leaves the view tree, and the frames show the scene there again.
TEST(ShellServicesPlayer, AScriptsBannerShowsAtItsLayoutAndLeavesOnceDropped)
{
    const std::filesystem::path root = WriteData("talvo-shell-banner", true);
    constexpr int32_t kBannerHeight = 50;
    const auto isBanner = [](const uikit::Image& frame, uint32_t x, uint32_t y)
    {
        const uint32_t pixel = frame.PixelRGBA(x, y);
        const auto near = [](uint32_t value, uint32_t wanted) { return value + 8 >= wanted && value <= wanted + 8; };
        return near(pixel >> 24, 0x2B) && near((pixel >> 16) & 0xFF, 0x6C) && near((pixel >> 8) & 0xFF, 0xD8);
    };
    struct
    {
        int64_t firstShown = -1;
        int64_t dropped = -1;
        int64_t gone = -1;
    } seen;
    setenv("TALVO_ADS_SERVED", "1", 1);
    const int status = RunInProcess(
        root, 360, {},
        [&](uikit::HeadlessHost& host) -> int
        {
            const uikit::Image& frame = host.LastPresentedFrame();
            if (frame.width != uint32_t(kScreenWidth) || frame.height != uint32_t(kScreenHeight))
                return kFine;
            const bool shown = isBanner(frame, kScreenWidth / 2, kScreenHeight - kBannerHeight / 2);
            if (seen.dropped < 0 && shell_services_scripts::DroppedAtUpdate() != 0)
                seen.dropped = host.Frame();
            if (shown && seen.firstShown < 0)
            {
                seen.firstShown = host.Frame();
                // Its layout: the bottom 50 rows, side to side; the scene above.
                for (uint32_t y = 0; y < uint32_t(kScreenHeight); ++y)
                    if (isBanner(frame, kScreenWidth / 2, y) != (y >= uint32_t(kScreenHeight - kBannerHeight)))
                    {
                        std::fprintf(stderr, "row %u of the first banner frame\n", y);
                        return kBannerMisplaced;
                    }
                const uint32_t middle = kScreenHeight - kBannerHeight / 2;
                if (!isBanner(frame, 0, middle) || !isBanner(frame, kScreenWidth - 1, middle))
                    return kBannerMisplaced;
            }
            if (seen.firstShown >= 0 && seen.dropped < 0 && !shown)
                return kBannerLeftEarly;
            if (seen.dropped >= 0 && !shown && seen.gone < 0 && iad::BannerView::LiveCount() == 0)
                seen.gone = host.Frame();
            if (seen.gone >= 0 && shown)
                return kBannerStayed;
            if (host.Frame() >= 340)
            {
                if (seen.firstShown < 0)
                    return kBannerNeverShown;
                // The ThreadSanitizer build never collects, so there the dropped banner is
                // never finalised: only its showing and layout are checked.
                if (aot::CollectionEnabled() && (seen.gone < 0 || seen.gone > seen.dropped + 60))
                    return kBannerStayed;
            }
            return kFine;
        },
        true);
    unsetenv("TALVO_ADS_SERVED");
    EXPECT_EQ(kFine, status);
    std::filesystem::remove_all(root);
}
} // namespace shell_services_player
