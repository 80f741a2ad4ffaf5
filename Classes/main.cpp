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
#include "Classes/PlayerOptions.h"
#include "Classes/PlayerProgram.h"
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

    uikit::HeadlessHostOptions headless;
    headless.screenSize = options.screenSize;
    headless.orientationFromSize = true;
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
        headlessHost = std::make_unique<FrameWritingHost>(headless, options.pngFrames, options.pngFolder);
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

    const std::filesystem::path data = std::filesystem::absolute(DataFolder(options, argv[0]));
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(data.parent_path().string());

    // Termination by the system is the application's termination: the engine shuts down.
    std::signal(SIGINT, &OnTerminate);
    std::signal(SIGTERM, &OnTerminate);
    uikit::RunLoop::Main().ScheduleTimer(0.05, true,
                                         []
                                         {
                                             if (gTerminate.load())
                                                 uikit::Application::Shared().Terminate();
                                         });

    const int status = RunPlayerProgram(static_cast<int>(engineArguments.size()) - 1, engineArguments.data());
    uikit::SetHost(nullptr);
    return status;
}
