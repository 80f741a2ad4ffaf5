// The program talvo-player: the shell over the UIKit layer with one of its hosts. Options
// choose the host (headless by default, or a window), the device it stands for and the
// player data; every other argument is the engine's command line.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/FrameOutput.h"
#include "Classes/PlayerErrorLog.h"
#include "Classes/PlayerOptions.h"
#include "Classes/PlayerProgram.h"
#include "Classes/PlayerServices.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKit/WindowHost/WindowHost.h"

namespace
{
std::atomic<bool> gTerminate{false};

void OnTerminate(int)
{
    gTerminate.store(true);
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
    return exe.parent_path() / "Data";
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
    if (!options.errorLog.empty() && !OpenPlayerErrorLog(options.errorLog.c_str(), &error))
    {
        std::fprintf(stderr, "talvo-player: %s\n", error.c_str());
        return 1;
    }

    uikit::HeadlessHostOptions headless;
    headless.screenSize = options.screenSize;
    headless.scale = options.scale;
    headless.nativeScale = options.scale;
    headless.frames = options.frames;
    // Without a frame count the player runs until it is stopped: at the display's pace.
    headless.realTime = options.frames < 0;
    std::unique_ptr<uikit::HeadlessHost> headlessHost;
    std::unique_ptr<uikit::WindowHost> windowHost;
    if (options.window)
    {
        uikit::WindowHostOptions windowOptions;
        windowOptions.screenSize = options.screenSize;
        windowOptions.scale = options.scale;
        windowOptions.frames = options.frames;
        windowHost = std::make_unique<uikit::WindowHost>(windowOptions);
        if (!windowHost->Open(&error))
        {
            std::fprintf(stderr, "talvo-player: no window: %s\n", error.c_str());
            return 1;
        }
        uikit::SetHost(windowHost.get());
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
        headlessHost = std::move(frameHost);
        if (!options.inputScript.empty())
        {
            uikit::InputScript script;
            if (!script.ParseFile(options.inputScript.c_str(), &error))
            {
                std::fprintf(stderr, "talvo-player: %s: %s\n", options.inputScript.c_str(), error.c_str());
                return 1;
            }
            headlessHost->SetScript(std::move(script));
        }
        uikit::SetHost(headlessHost.get());
    }
    if (!options.systemVersion.empty())
        uikit::Device::Current().SetSystemVersion(options.systemVersion);
    if (options.metal)
        EnableSystemMetal();

    const std::filesystem::path data = std::filesystem::absolute(DataFolder(options, argv[0]));
    SetTalvoDataFolder(data.c_str());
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
        uikit::RunLoop::Main().ScheduleTimer(0.05, true,
                                             []
                                             {
                                                 if (!gTerminate.load())
                                                     return;
                                                 if (!GetTalvoShellState().engineStarted)
                                                 {
                                                     std::fflush(nullptr);
                                                     std::_Exit(0);
                                                 }
                                                 uikit::Application::Shared().Quit();
                                             });
    }

    const int status = RunPlayerProgram(static_cast<int>(engineArguments.size()) - 1, engineArguments.data());
    uikit::SetHost(nullptr);
    ClosePlayerErrorLog();
    return status;
}
