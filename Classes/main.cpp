// The program talvo-player: the shell over the UIKit layer with one of its hosts. Options
// choose the host (headless by default, or a window), the device it stands for and the
// player data; every other argument is the engine's command line.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/DeviceProfiles.h"
#include "Classes/FrameOutput.h"
#include "Classes/PlayerErrorLog.h"
#include "Classes/PlayerOptions.h"
#include "Classes/PlayerShellRequests.h"
#include "Classes/PlayerProgram.h"
#include "Classes/PlayerServices.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Platform/AVFoundation/VideoForLinux.h"
#include "Platform/EAGL/EAGL.h"
#include "Platform/FMOD/SoundKit.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKit/WindowHost/WindowHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/EngineStartup.h"

namespace
{
std::atomic<bool> gTerminate{false};

// The window host of talvo-player: the frames of --png-frames are written as the window
// shows them, read back from it.
class FrameWritingWindowHost : public uikit::WindowHost
{
public:
    FrameWritingWindowHost(const uikit::WindowHostOptions& options, std::vector<uint64_t> frames, std::string folder)
        : uikit::WindowHost(options), m_Png(std::move(frames), std::move(folder))
    {
    }
    int FinishRun() const { return m_Png.FinishRun(PresentCount()); }

protected:
    bool WantsShownFrame(uint64_t presentNumber) const override { return m_Png.Wants(presentNumber); }
    void FrameShown(uint64_t presentNumber, const uikit::Image& shown) override { m_Png.Write(presentNumber, shown); }

private:
    PngFrameWriter m_Png;
};

void OnTerminate(int)
{
    gTerminate.store(true);
}

// Run between run-loop passes: a quit signal ends the application as the frame limit and
// the window's close do; before the engine has started, the process ends there.
void EndOnQuitSignal()
{
    if (!gTerminate.load())
        return;
    if (!GetTalvoShellState().engineStarted)
    {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    uikit::Application::Shared().Quit();
}

// The player data sits in the "Data" folder beside the program, as in an application
// bundle; TALVO_DATA_PATH or the data option moves it.
std::filesystem::path DataFolder(const PlayerOptions& options, const char* argv0)
{
    if (!options.dataFolder.empty())
        return options.dataFolder;
    if (const char* env = std::getenv("TALVO_DATA_PATH"); env && *env)
        return env;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0);
    // A built player has its data beside it; an installed one (bin/talvo-player) in the
    // installation's share/talvo (cmake/TalvoInstall.cmake).
    const std::filesystem::path beside = exe.parent_path() / "Data";
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "talvo" / "Data";
    if (!std::filesystem::exists(beside, ec) && std::filesystem::is_directory(installed, ec))
        return installed;
    return beside;
}

// A data folder that is not there, or is there but cannot be listed, would otherwise read
// as incomplete data: say so with the reason.
bool CheckDataFolderReadable(const std::filesystem::path& data, std::string* error)
{
    const auto cannotBeRead = [&]
    {
        *error = "the data folder '" + data.string() + "' cannot be read: " + std::strerror(errno);
        return false;
    };
    struct stat info;
    if (stat(data.c_str(), &info) != 0)
    {
        // Not there at all; anything else (a folder on the way that may not be searched, a
        // loop of links) hides a folder that may well be there.
        if (errno == ENOENT)
        {
            *error = "the data folder '" + data.string() + "': no such folder";
            return false;
        }
        return cannotBeRead();
    }
    // Its files are opened by name inside it: it must be listable and searchable.
    DIR* folder = opendir(data.c_str());
    if (folder == nullptr)
        return cannotBeRead();
    closedir(folder);
    if (access(data.c_str(), X_OK) != 0)
        return cannotBeRead();
    return true;
}

// The window's title: the device the player stands for, its screen and the scale shown.
std::string WindowTitle(uikit::Size points, double scale)
{
    const char* model = std::getenv("TALVO_DEVICE_MODEL");
    const DeviceProfile* profile = DeviceProfileForModel(model);
    const std::string device = profile != nullptr ? profile->name : (model != nullptr && *model != '\0') ? model : "a device";
    char text[256];
    std::snprintf(text, sizeof(text), "Talvo - %s, %g x %g points at scale %g", device.c_str(), points.width,
                  points.height, scale);
    return text;
}

// The main screen's pixels must fit the device's drawable storage, or every frame fails
// in GL: refuse the size at once.
bool CheckScreenFitsDevice(const PlayerOptions& options, std::string* error)
{
    const int64_t maxSize = eagl::MaxDrawableSize();
    const double width = options.screenSize.width * options.scale;
    const double height = options.screenSize.height * options.scale;
    if (maxSize <= 0 || (width <= static_cast<double>(maxSize) && height <= static_cast<double>(maxSize)))
        return true;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "--screen %gx%g at scale %g is %.0fx%.0f pixels; this device draws at most %lldx%lld",
                  options.screenSize.width, options.screenSize.height, options.scale, width, height,
                  static_cast<long long>(maxSize), static_cast<long long>(maxSize));
    *error = text;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    PlayerOptions options;
    std::vector<char*> engineArguments;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, engineArguments, &error))
    {
        std::fprintf(stderr, "talvo-player: %s\n%s", error.c_str(), kPlayerOptionsUsage);
        return 2;
    }
    if (options.help)
    {
        std::printf("usage: talvo-player [options] [engine switches]\n%s", kPlayerOptionsUsage);
        return 0;
    }
    if (options.version)
    {
        std::printf("talvo-player, engine %s\n", kEngineVersionText);
        return 0;
    }
    ConsoleLevel level = kConsoleLevelAll;
    ParseConsoleLevel(options.logLevel, level); // checked by the parser
    SetConsoleLevel(level);
    // A screen of a device the player knows stands for that device, unless the environment
    // names the model: the device's model chooses its scene and gives its screen's density.
    const DeviceProfile* screenProfile = DeviceProfileForScreen(options.screenSize.width, options.screenSize.height);
    if (const char* model = std::getenv("TALVO_DEVICE_MODEL"); (model == nullptr || *model == '\0') && screenProfile)
        setenv("TALVO_DEVICE_MODEL", screenProfile->model, 1);
    // The device's drawable limit asks EGL, which the window chooses its display for first.
    if (!options.window && !CheckScreenFitsDevice(options, &error))
    {
        std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
        return 2;
    }
    if (!CheckGfxThreadingChoice(options.gfxThreading, &error))
    {
        std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
        return 1;
    }
    if (!options.errorLog.empty() && !OpenPlayerErrorLog(options.errorLog.c_str(), &error))
    {
        std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
        return 1;
    }

    // The data folder is checked after the options of the host it runs on (a frame
    // statistics file that cannot be made is said first), before any window opens.
    const std::filesystem::path data = std::filesystem::absolute(DataFolder(options, argv[0]));
    const auto dataReadable = [&]
    {
        if (CheckDataFolderReadable(data, &error))
            return true;
        std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
        return false;
    };

    // The run's clock is chosen before anything reads it: a stepped clock switched in once
    // the engine had started would count the gap between the two clocks as a frame's time.
    const double clockStep = PlayerClockStep(options);
    if (clockStep > 0.0)
        uikit::ManualClock::Install();
    PlayerRunSettings run;
    run.fixedStep = clockStep;
    run.seedGiven = options.seedGiven;
    run.seed = options.seed;
    run.jobWorkers = options.jobWorkers;
    SetPlayerRunSettings(run);

    uikit::HeadlessHostOptions headless;
    headless.screenSize = options.screenSize;
    headless.orientationFromSize = true;
    headless.scale = options.scale;
    headless.nativeScale = options.scale;
    headless.frames = options.frames;
    // On the real clock the player runs at the display's pace; on the stepped one each
    // refresh follows as soon as the last is done.
    headless.realTime = clockStep <= 0.0;
    if (clockStep > 0.0)
        headless.clockStep = clockStep;
    std::unique_ptr<FrameWritingHost> headlessHost;
    std::unique_ptr<FrameWritingWindowHost> windowHost;
    // The input script: the events of either host.
    uikit::InputScript script;
    if (!options.inputScript.empty() && !script.ParseFile(options.inputScript.c_str(), &error))
    {
        std::fprintf(stderr, "talvo-player: %s: %s\n", options.inputScript.c_str(), error.c_str());
        return 1;
    }
    if (options.window)
    {
        if (!dataReadable())
            return 1;
        uikit::WindowHostOptions windowOptions;
        windowOptions.screenSize = options.screenSize;
        windowOptions.orientationFromSize = true;
        windowOptions.scale = options.scale;
        windowOptions.frames = options.frames;
        // A run on the stepped clock shows what the headless run of it shows.
        windowOptions.steppedClock = clockStep > 0.0;
        if (clockStep > 0.0)
            windowOptions.clockStep = clockStep;
        windowOptions.fitToDesktop = !options.scaleGiven;
        windowOptions.mouseIsFinger = options.touch;
        const uikit::Size points = options.screenSize;
        windowOptions.titleForScale = [points](double scale) { return WindowTitle(points, scale); };
        // TALVO_WINDOW_PRESENT=readback shows every frame through a read-back, as on
        // a window system without EGL window surfaces (to compare the two).
        if (const char* present = std::getenv("TALVO_WINDOW_PRESENT"); present != nullptr && std::strcmp(present, "readback") == 0)
            windowOptions.presentation = uikit::WindowHostOptions::Presentation::kReadBack;
        windowHost = std::make_unique<FrameWritingWindowHost>(windowOptions, options.pngFrames, options.pngFolder);
        if (!windowHost->Open(&error))
        {
            if (windowHost->NoDesktop())
            {
                std::fprintf(stderr, "talvo-player: --window needs a desktop, but %s; without --window the game runs "
                                     "headless\n",
                             error.c_str());
                return 2;
            }
            std::fprintf(stderr, "talvo-player: no window: %s\n", error.c_str());
            return 1;
        }
        if (!CheckScreenFitsDevice(options, &error))
        {
            std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
            return 2;
        }
        if (windowHost->ScaleFitted() && ConsoleTypeShown(kConsoleLog))
            std::printf("talvo-player: the window shows the screen at scale %g (%.0f x %.0f pixels) to fit the "
                        "desktop's %.0f x %.0f; --scale chooses another\n",
                        windowHost->Scale(), points.width * windowHost->Scale(), points.height * windowHost->Scale(),
                        windowHost->DesktopSize().width, windowHost->DesktopSize().height);
        // Frames read back for the window cost the machine more: say why when it must.
        if (!windowHost->PresentsDirectly() && !windowHost->DirectPresentationFailure().empty() &&
            ConsoleTypeShown(kConsoleLog))
            std::printf("talvo-player: the window shows frames read back from the GPU: %s\n",
                        windowHost->DirectPresentationFailure().c_str());
        windowHost->SetScript(std::move(script));
        uikit::SetHost(windowHost.get());
        // A window is a desktop: the mix plays through its audio devices.
        FMOD::SetSDLOutput(true);
    }
    else
    {
        auto frameHost = std::make_unique<FrameWritingHost>(headless, options.pngFrames, options.pngFolder);
        if (!options.frameStatsFile.empty() && !frameHost->OpenFrameStats(options.frameStatsFile, &error))
        {
            std::fprintf(stderr, "talvo-player: cannot write the frame statistics to '%s': %s\n",
                         options.frameStatsFile.c_str(), error.c_str());
            return 1;
        }
        if (!dataReadable())
            return 1;
        headlessHost = std::move(frameHost);
        headlessHost->SetScript(std::move(script));
        uikit::SetHost(headlessHost.get());
    }
    if (!options.systemVersion.empty())
        uikit::Device::Current().SetSystemVersion(options.systemVersion);
    SetPlayerGfxThreading(options.gfxThreading == "client"     ? kPlayerGfxClient
                          : options.gfxThreading == "threaded" ? kPlayerGfxThreaded
                                                               : kPlayerGfxDirect);
    if (options.metal)
        EnableSystemMetal();

    SetTalvoDataFolder(data.c_str());

    // Screenshots with a relative name go beside the data folder; a movie's relative path
    // is a file of the data.
    std::vector<PlayerCaptureRequest> captures;
    for (const PlayerOptions::Capture& capture : options.captures)
    {
        const std::filesystem::path file(capture.file);
        captures.push_back({capture.frame, (file.is_absolute() ? file : data.parent_path() / file).string(),
                            capture.factor});
    }
    SetPlayerCaptureRequests(std::move(captures));
    SetPlayerPluginFiles(options.plugins);
    // The machine's cameras serve the window, and a headless run that asks for them; the
    // player otherwise has its synthetic camera.
    if (const char* cameras = std::getenv("TALVO_CAMERA"); options.window || (cameras != nullptr && std::strcmp(cameras, "v4l2") == 0))
        avfoundation::AddVideoForLinuxCameras();
    if (options.cameraRequested)
        SetPlayerCameraRequest({true, options.camera.device, options.camera.width, options.camera.height,
                                options.camera.fps});
    if (!options.movie.file.empty())
    {
        std::string address = options.movie.file;
        if (!uikit::URL::FromString(address) && !std::filesystem::path(address).is_absolute())
            address = (data / address).string();
        SetPlayerMovieRequest({address, options.movie.control, options.movie.scaling});
    }
    uikit::Bundle::SetMainBundlePath(data.parent_path().string());

    // A quit signal ends the application as the frame limit and the window's close do:
    // resigned, in the background, then terminated, so that the game keeps its work. Before
    // the controller has started the engine there is no work and nothing to stop: the
    // process ends there, leaving the half-made engine alone. The window host leaves the
    // signals to SDL, which makes them its quit event: the window host ends on it as on
    // the window's close, once it runs (after the engine started).
    if (!options.window)
    {
        std::signal(SIGINT, &OnTerminate);
        std::signal(SIGTERM, &OnTerminate);
        // A launcher can hand the player its quit signals blocked; they are the player's to
        // take, and one already waiting arrives here.
        sigset_t quitSignals;
        sigemptyset(&quitSignals);
        sigaddset(&quitSignals, SIGINT);
        sigaddset(&quitSignals, SIGTERM);
        sigprocmask(SIG_UNBLOCK, &quitSignals, nullptr);
        // The first look comes before the controller's start is due (it is scheduled later,
        // and due timers run oldest first), so a signal from before the run loop ends the
        // process without starting the engine.
        uikit::RunLoop::Main().ScheduleTimer(0.0, false, &EndOnQuitSignal);
        uikit::RunLoop::Main().ScheduleTimer(0.05, true, &EndOnQuitSignal);
    }

    // This process is the player's own: crashes leave a report, and the game's folders are said.
    SetPlayerOwnsProcess(true);
    int status = RunPlayerProgram(static_cast<int>(engineArguments.size()) - 1, engineArguments.data());
    // Frames asked for and not written make the run's status, after its own.
    const int frameStatus = windowHost ? windowHost->FinishRun() : headlessHost->FinishRun();
    if (status == 0)
        status = frameStatus;
    uikit::SetHost(nullptr);
    ClosePlayerErrorLog();
    return status;
}
