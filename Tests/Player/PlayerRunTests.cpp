// The player as a person runs it: the game's data (built by talvo-databuilder) in a folder
// of any name, talvo-player in a real SDL window on an X server of the test's own (Xvfb),
// and options that are wrong said so with the right status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/EAGL/EAGL.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Tests/Player/PlayerProcess.h"
#include "Tests/Player/PlayerSession.h"
// Last: it brings Xlib's macros (True, None, Status...), which must not reach the headers above.
#include "Tests/Player/VirtualDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace player_run_test
{
namespace fs = std::filesystem;

// The game's start frame at the size the player presents it (a 512 x 384 screen: a tablet
// held sideways).
constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 384;

using player_process::ReadWhole;
using player_process::RunCommand;
using player_process::RunResult;
using virtual_desktop::StartedCommand;
using virtual_desktop::VirtualDisplay;

// A Wayland desktop of the test's own: the compositor (weston) runs as a window of the
// test's X server, so it has the seat a desktop has (the X server's keyboard and pointer).
// Its socket is in a runtime folder of the test's own; it ends with the object. Its shell
// is the desktop one, whose windows have title bars with a close button, but without its
// panel: the panel's launcher would start a terminal of the desktop's own (its default)
// when a click meant for the game lands on it, and the terminal would take the game's keys
// and clicks; nor its on-screen keyboard (the input method), which would come up over the
// game. Nothing but the game's window is then on the desktop.
class WaylandDesktop
{
public:
    WaylandDesktop(const std::string& xDisplay, const fs::path& runtime)
        : m_Runtime(runtime), m_Socket("talvo-wayland-" + std::to_string(getpid()))
    {
        std::error_code ec;
        fs::remove_all(m_Runtime, ec);
        fs::create_directories(m_Runtime, ec);
        // The runtime folder of a Wayland session is its user's alone.
        fs::permissions(m_Runtime, fs::perms::owner_all, ec);
        const fs::path log = m_Runtime.parent_path() / "weston.log";
        const fs::path config = m_Runtime.parent_path() / "weston.ini";
        std::ofstream(config) << "[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n"
                                 "[input-method]\npath=\n";
        std::fflush(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0)
            {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            setenv("DISPLAY", xDisplay.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", m_Runtime.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            const std::string socket = "--socket=" + m_Socket;
            const std::string configOption = "--config=" + config.string();
            execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", configOption.c_str(), socket.c_str(),
                   "--idle-time=0", "--width=1024", "--height=768", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_Pid < 0)
        {
            m_Failure = std::string("no process: ") + std::strerror(errno);
            return;
        }
        // The socket appears once the compositor takes clients.
        for (int wait = 0; wait < 500 && !fs::exists(m_Runtime / m_Socket); ++wait)
        {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Pid = -1;
                m_Failure = "weston ended at its start (is the weston package installed?): " + ReadWhole(log);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!fs::exists(m_Runtime / m_Socket))
        {
            m_Failure = "weston opened no socket: " + ReadWhole(log);
            Stop();
        }
    }
    ~WaylandDesktop() { Stop(); }

    bool Started() const { return m_Pid > 0; }
    const std::string& Failure() const { return m_Failure; }
    // What a client of this desktop has in its environment.
    std::string Environment() const
    {
        return "WAYLAND_DISPLAY=" + m_Socket + " XDG_RUNTIME_DIR='" + m_Runtime.string() + "'";
    }

private:
    void Stop()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

    fs::path m_Runtime;
    std::string m_Socket;
    pid_t m_Pid = -1;
    std::string m_Failure;
};

// The desktop's user (the X server's own pointer and keyboard, the window manager's close)
// who also sends events to the player's window itself, as a window manager passes them on,
// resizes it as a desktop that lays out its windows does, and looks at the screen.
class WindowUser : public virtual_desktop::DesktopUser
{
public:
    using DesktopUser::DesktopUser;

    // The left mouse button pressed or released at a point of the window.
    void SendButton(Window window, bool down, int x, int y)
    {
        XEvent event{};
        event.xbutton.type = down ? ButtonPress : ButtonRelease;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(X());
        event.xbutton.same_screen = 1;
        event.xbutton.button = Button1;
        event.xbutton.state = down ? 0 : Button1Mask;
        event.xbutton.x = x;
        event.xbutton.y = y;
        Send(window, down ? ButtonPressMask : ButtonReleaseMask, event);
    }
    // The mouse moved to a point of the window with the left button held.
    void SendDrag(Window window, int x, int y)
    {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.root = DefaultRootWindow(X());
        event.xmotion.same_screen = 1;
        event.xmotion.state = Button1Mask;
        event.xmotion.x = x;
        event.xmotion.y = y;
        Send(window, PointerMotionMask, event);
    }

    // A key typed into the window (pressed and released), the window given the focus first.
    void SendKey(Window window, KeySym key)
    {
        XSetInputFocus(X(), window, RevertToParent, CurrentTime);
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(X());
        event.xkey.same_screen = 1;
        event.xkey.keycode = XKeysymToKeycode(X(), key);
        Send(window, KeyPressMask, event);
        event.xkey.type = KeyRelease;
        Send(window, KeyReleaseMask, event);
    }

    // The pointer comes into a window of the screen at a point, from a place of the screen
    // outside it: a compositor on this server follows the X pointer by how far it moves from
    // where it last saw it come in, so it must see it come in where it is.
    void EnterPointer(int outsideX, int outsideY, int x, int y)
    {
        MovePointer(outsideX, outsideY);
        MovePointer(x, y);
    }

    // The whole screen as RGBA, rows bottom up as frames are read (for a look at a failure).
    std::vector<uint8_t> Shot(int& width, int& height)
    {
        width = ScreenWidth();
        height = ScreenHeight();
        std::vector<uint8_t> rgba(size_t(width) * height * 4, 255);
        XImage* image = XGetImage(X(), DefaultRootWindow(X()), 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                uint8_t* p = &rgba[(size_t(height - 1 - y) * width + x) * 4];
                p[0] = uint8_t(pixel >> 16);
                p[1] = uint8_t(pixel >> 8);
                p[2] = uint8_t(pixel);
            }
        XDestroyImage(image);
        return rgba;
    }

    // Where the screen shows this picture (RGBA, rows bottom up as frames are read, alpha
    // aside): the place where most of a grid of its pixels are on the screen as they are (a
    // pointer or a moving mark may cover a few). False when no place holds nine in ten.
    bool FindShown(const std::vector<uint8_t>& rgba, int width, int height, int& left, int& top)
    {
        const int screenWidth = ScreenWidth();
        const int screenHeight = ScreenHeight();
        if (rgba.size() != size_t(width) * size_t(height) * 4 || width > screenWidth || height > screenHeight)
            return false;
        XImage* image = XGetImage(X(), DefaultRootWindow(X()), 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        struct Sample
        {
            int x, y;
            unsigned long pixel;
        };
        std::vector<Sample> grid;
        for (int y = height / 16; y < height; y += height / 8)
        {
            for (int x = width / 16; x < width; x += width / 8)
            {
                const uint8_t* p = &rgba[(size_t(height - 1 - y) * width + x) * 4];
                grid.push_back({x, y, (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2]});
            }
        }
        size_t best = 0;
        for (int y = 0; y + height <= screenHeight; ++y)
        {
            for (int x = 0; x + width <= screenWidth; ++x)
            {
                size_t same = 0;
                for (const Sample& sample : grid)
                    same += (XGetPixel(image, x + sample.x, y + sample.y) & 0xffffff) == sample.pixel ? 1 : 0;
                if (same > best)
                {
                    best = same;
                    left = x;
                    top = y;
                }
            }
        }
        XDestroyImage(image);
        return best * 10 >= grid.size() * 9;
    }

    // The window moved to the screen's corner and made this size, as a desktop that lays out
    // its windows itself does.
    void Resize(Window window, int width, int height)
    {
        XMoveResizeWindow(X(), window, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        XFlush(X());
    }

private:
    void Send(Window window, long mask, XEvent& event)
    {
        XSendEvent(X(), window, 0, mask, &event);
        XFlush(X());
    }
};

// Colour values (alpha aside: the window is opaque) that differ between two frames of the
// width given, in the rectangle of pixels given.
size_t DifferingInside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int left, int top,
                       int right, int bottom)
{
    size_t differing = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const size_t at = (size_t(y) * width + size_t(x)) * 4;
            for (size_t channel = 0; channel < 3; ++channel)
                differing += a[at + channel] != b[at + channel] ? 1 : 0;
        }
    }
    return differing;
}

// A frame made larger by a whole factor, each pixel repeated (as SDL's software renderer
// scales a frame into a larger window).
std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& frame, int width, int height, int zoom)
{
    std::vector<uint8_t> large(frame.size() * zoom * zoom);
    for (int y = 0; y < height * zoom; ++y)
    {
        for (int x = 0; x < width * zoom; ++x)
        {
            const uint8_t* from = &frame[(size_t(y / zoom) * width + size_t(x / zoom)) * 4];
            std::copy(from, from + 4, &large[(size_t(y) * width * zoom + size_t(x)) * 4]);
        }
    }
    return large;
}

class PlayerRun : public player_frames::GameDataSuite<PlayerRun>
{
public:
    static constexpr const char* kFolderName = "player-run";
    // The game's data in a folder that is not named "Data".
    static constexpr const char* kDataName = "woodshop files";
    static constexpr const char* kBuilder = TALVO_DATABUILDER_EXECUTABLE;

protected:
    static void SetUpTestSuite()
    {
        GameDataSuite::SetUpTestSuite();
        fs::create_directories(Root() / "home");
    }

    // The player over the game's data given by --data, on a tablet at the size of the
    // golden frames, with the options and environment given.
    static std::string PlayerCommand(const std::string& options, const std::string& environment)
    {
        return environment + " " + player_process::OwnHome(Root() / "home") +
               " LANGUAGE= LC_MESSAGES= LC_ALL=en_US.UTF-8 TALVO_DEVICE_MODEL=iPad5,3"
               " '" TALVO_PLAYER_EXECUTABLE "' " + player_process::kTestSeed + " --data '" +
               Data().string() + "' --screen 512x384 --scale 1 " + options;
    }
    static RunResult Player(const std::string& options, const std::string& environment = std::string())
    {
        return RunCommand(PlayerCommand(options, environment), Root() / "player.log");
    }

    // A first start (nothing saved yet) whose frame 4 is written into the folder.
    static std::string FirstStart(const fs::path& folder, const std::string& host, int frames,
                                  const std::string& pngFrames = "4")
    {
        fs::remove_all(Root() / "home");
        fs::create_directories(Root() / "home");
        fs::remove_all(folder);
        fs::create_directories(folder);
        return host + " --frames " + std::to_string(frames) + " --png-frames " + pngFrames + " --png-folder '" +
               folder.string() + "'";
    }
    // Start frame 4 of a first start of 8 frames.
    static RunResult StartFrames(const fs::path& folder, const std::string& host, const std::string& environment)
    {
        return Player(FirstStart(folder, host, 8), environment);
    }

    // A written frame (rows bottom up); zoom: the window was that many times the frame's size.
    static std::vector<uint8_t> Frame(const fs::path& folder, int number = 4, int zoom = 1)
    {
        std::vector<uint8_t> pixels;
        golden_image::ReadPNG(player_frames::FramePath(folder, number).string(), kWidth * zoom, kHeight * zoom, pixels);
        return pixels;
    }

    // Frames 4, 30 and 110 of a first start on the headless host that nobody touches, run
    // once for the tests that compare a window with it (the game presents every other
    // refresh: 240 refreshes present frame 110).
    // It is a desktop with a mouse, as the windows are (the hints name the mouse): its
    // script has a mouse line, after the run's end.
    static const RunResult& UntouchedRun()
    {
        static const RunResult run = []
        {
            const fs::path script = Root() / "desktop-without-moves.txt";
            std::ofstream(script) << "100000 mouse move 0 0\n";
            return Player(FirstStart(UntouchedFolder(), "--headless --input '" + script.string() + "'", 240, "4,30,110"));
        }();
        return run;
    }
    static fs::path UntouchedFolder() { return Root() / "untouched"; }

    // A window's frames in the folder: its frames 4 and 30 are the untouched run's (30
    // enlarged by the zoom the desktop gave the window after frame 4), and its frame 110
    // is burnt along the drag the window tests make after frame 30 (the line tool's tip is
    // a little above the finger), where the untouched run shows bare wood.
    static void ExpectUntouchedStartThenStroke(const fs::path& folder, int zoom = 1)
    {
        const RunResult& headless = UntouchedRun();
        ASSERT_EQ(0, headless.status) << headless.output << headless.log;
        const std::vector<uint8_t> shown = Frame(folder);
        const std::vector<uint8_t> drawn = Frame(UntouchedFolder());
        ASSERT_EQ(shown.size(), size_t(kWidth) * kHeight * 4);
        ASSERT_EQ(drawn.size(), shown.size());
        EXPECT_EQ(0u, DifferingInside(shown, drawn, kWidth, 0, 0, kWidth, kHeight));
        const int width = kWidth * zoom, height = kHeight * zoom;
        const std::vector<uint8_t> still = Frame(folder, 30, zoom);
        const std::vector<uint8_t> stillDrawn = Frame(UntouchedFolder(), 30);
        ASSERT_EQ(still.size(), size_t(width) * height * 4);
        ASSERT_EQ(stillDrawn.size(), shown.size());
        EXPECT_EQ(0u, DifferingInside(still, Enlarged(stillDrawn, kWidth, kHeight, zoom), width, 0, 0, width, height));
        const std::vector<uint8_t> burnt = Frame(folder, 110, zoom);
        const std::vector<uint8_t> bare = Frame(UntouchedFolder(), 110);
        ASSERT_EQ(burnt.size(), still.size());
        ASSERT_EQ(bare.size(), shown.size());
        const std::vector<uint8_t> bareShown = Enlarged(bare, kWidth, kHeight, zoom);
        const size_t burntChannels = DifferingInside(burnt, bareShown, width, 150 * zoom, 150 * zoom, 260 * zoom, 220 * zoom);
        EXPECT_GT(burntChannels, 300u * zoom * zoom);
        if (burntChannels <= 300u * zoom * zoom)
        {
            // Both frames stay beside the test program for a look at what the drag burnt.
            const fs::path kept = fs::current_path() / "PlayerRunOutput";
            fs::create_directories(kept);
            const std::string name = folder.filename().string();
            golden_image::WritePNG((kept / (name + "-burnt.png")).string(), width, height, burnt);
            golden_image::WritePNG((kept / (name + "-bare.png")).string(), width, height, bareShown);
        }
    }

    // Notes a step of the drag (kDrag[step], the drag's first at the frame given) sent only
    // once the game had presented the frame of the step after it (frame 110 after the last):
    // such a step reaches the game in one frame with the next, where a finger that went down
    // and moved is a touch that began where it ended up (as on a device), and the stroke
    // comes out short or not at all. The stroke's check says what was late.
    static void NoteLateStep(std::string& late, const fs::path& folder, int first, size_t step);
};

// The lines of a run's output that say something went wrong.
std::string Problems(const std::string& output)
{
    return player_frames::Problems(output, {"could not be loaded", "OpenGLES error", "OPENGL ERROR", "failed"});
}

// The steps of a run's end in its output: how an application leaves on a device.
std::string LeavingSteps(const std::string& output)
{
    std::string leaving;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        for (const char* step :
             {"applicationWillResignActive", "applicationDidEnterBackground", "applicationWillTerminate"})
        {
            if (line.find(step) != std::string::npos)
                leaving += line + "\n";
        }
    }
    return leaving;
}
const char* const kLeftLikeADevice =
    "-> applicationWillResignActive()\n-> applicationDidEnterBackground()\n-> applicationWillTerminate()\n";

// Built-in resources come from the folder given, whatever its name: the start frame has
// its title and texts, as the golden frame of the game's own session shows them.
TEST_F(PlayerRun, DataInAFolderNotNamedDataDrawsTheStartFrame)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    const RunResult run = StartFrames(Root() / "headless", "--headless", "");
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", Problems(run.output + run.log));
    const std::vector<uint8_t> frame = Frame(Root() / "headless");
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
    const fs::path before = fs::current_path();
    fs::current_path(Root());
    EXPECT_EQ("",
              golden_image::CompareWithGolden(TALVO_GAME_GOLDEN_DIR, "game_workshop_start", kWidth, kHeight, frame, 8));
    fs::current_path(before);
}

// The drag the window tests make across the wood (frame pixels): pressed, held, moved to
// the right over three steps and released, one step every ten presented frames.
struct DragStep
{
    int frame; // after the drag's first
    int x;
    int press; // 1 pressed here, -1 released here, 0 moved
};
constexpr DragStep kDrag[] = {{0, 150, 1}, {10, 180, 0}, {20, 210, 0}, {30, 240, 0}, {40, 250, -1}};
constexpr int kDragY = 210;

void PlayerRun::NoteLateStep(std::string& late, const fs::path& folder, int first, size_t step)
{
    const int next = step + 1 < std::size(kDrag) ? first + kDrag[step + 1].frame : 110;
    if (fs::exists(player_frames::FramePath(folder, next)))
        late += "the drag's step of frame " + std::to_string(first + kDrag[step].frame) + " was sent after frame " +
                std::to_string(next) + "\n";
}

// A window's run that ended as a device leaves a game (resign, background, terminate,
// each once) with status 0, and logged no GL error, failure or error.
void ExpectLeftLikeADevice(const RunResult& run, const fs::path& errorLog)
{
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ("", Problems(run.output + run.log)) << run.output << run.log;
    EXPECT_EQ(kLeftLikeADevice, LeavingSteps(run.output));
    EXPECT_EQ("", ReadWhole(errorLog));
}

// The game in a real SDL window on X11, used as a person at the desktop uses it: the frame
// read back from the window is the headless run's frame of the same refresh; the mouse held
// and dragged across the wood burns a stroke there (the mouse is a finger); typed keys (text,
// Backspace, Return) find no text field in the workshop and change nothing; the window
// manager's close ends the run the way a device leaves a game (resign, background,
// terminate, each once) with status 0, long before the run's frame count; no GL error or
// failure is logged. The same when the desktop makes the window twice the frame's size
// after it opened (a tiling or full-screen desktop): the frame is shown enlarged and the
// mouse still points where it shows; that run ends on Ctrl-C (SIGINT) the same way.
TEST_F(PlayerRun, TheWindowShowsTheGameTakesTheMouseAndClosesLikeADevice)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    VirtualDisplay display(1024, 768);
    if (!display.Started())
        GTEST_SKIP() << "no X server for the window: " << display.Failure();
    WindowUser user(display.Display());
    ASSERT_TRUE(user.Connected()) << display.Display();

    for (int zoom : {1, 2})
    {
        SCOPED_TRACE("window " + std::to_string(zoom) + " times the frame's size");
        // Frames enough for ten minutes: only the close can end this run in time. The frames
        // written are the moments the test waits for (the clock steps one refresh per frame,
        // so each is the same moment of the game in both runs). Sound: a desktop whose sound
        // system has no device at all (ALSA with nothing configured, as without a sound card:
        // the game plays silent, and says nothing of it), then SDL's silent device.
        const fs::path noSoundCard = Root() / "alsa-without-cards.conf";
        std::ofstream(noSoundCard.string()).close();
        const std::string sound = zoom == 1 ? "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH='" + noSoundCard.string() + "'"
                                            : std::string("SDL_AUDIODRIVER=dummy");
        const fs::path folder = Root() / ("window-" + std::to_string(zoom));
        const fs::path errorLog = Root() / "window-errors.log";
        StartedCommand player("exec env " + PlayerCommand(FirstStart(folder, "--window", 36000, "4,30,40,50,60,70,110") +
                                                       " --error-log '" + errorLog.string() + "'",
                                                   "DISPLAY=" + display.Display() +
                                                       " WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 " + sound),
                       Root() / "window.out", Root() / "window.log");
        const auto reached = [&](int frame)
        { return player.WaitFor([&] { return fs::exists(player_frames::FramePath(folder, frame)); }, 60); };
        Window window = 0;
        std::string title;
        ASSERT_TRUE(player.WaitFor([&] { return (window = user.FindShownWindow("Talvo", title)) != 0; }, 60))
            << player.Result().output << player.Result().log;
        ASSERT_TRUE(reached(4)) << player.Result().output << player.Result().log;
        if (zoom != 1)
            user.Resize(window, kWidth * zoom, kHeight * zoom);

        std::string late;
        for (size_t i = 0; i < std::size(kDrag); ++i)
        {
            const DragStep& step = kDrag[i];
            const int frame = 30 + step.frame;
            ASSERT_TRUE(reached(frame)) << frame << "\n" << player.Result().output << player.Result().log;
            if (step.press != 0)
                user.SendButton(window, step.press > 0, step.x * zoom, kDragY * zoom);
            else
                user.SendDrag(window, step.x * zoom, kDragY * zoom);
            NoteLateStep(late, folder, 30, i);
        }
        ASSERT_TRUE(reached(110)) << player.Result().output << player.Result().log;
        for (KeySym key : {XK_t, XK_a, XK_BackSpace, XK_Return})
            user.SendKey(window, key);
        // The window manager's close, or Ctrl-C in the terminal the game was started from.
        if (zoom == 1)
            user.Close(window);
        else
            player.Signal(SIGINT);
        ASSERT_TRUE(player.Ends(60)) << "the player did not end when its window was closed or on Ctrl-C";
        ExpectLeftLikeADevice(player.Result(), errorLog);
        SCOPED_TRACE(late);
        ExpectUntouchedStartThenStroke(folder, zoom);
    }
}

// The game in a window on a Wayland desktop (SDL's Wayland driver, its renderer on GL beside
// the engine's context), used through the desktop's seat: the desktop shows the window at
// the frame's size, the frame read back from it is the headless run's frame of the same
// refresh, the mouse held and dragged across the wood burns a stroke, typed keys change
// nothing, and the close button of its title bar ends the run as a device leaves a game,
// with status 0; no GL error or failure is logged.
TEST_F(PlayerRun, TheWindowShowsTheGameOnAWaylandDesktop)
{
#if defined(__SANITIZE_THREAD__)
    // The title bar's plug-in draws through pango, whose font set-up runs on threads of its
    // own that hand work over through glib's futex locks, which the sanitizer cannot see:
    // it reports races inside fontconfig that are none. The window host's code of ours is
    // the X run's (TheWindowShowsTheGameTakesTheMouseAndClosesLikeADevice), checked there.
    GTEST_SKIP() << "the Wayland decorations' threads synchronise where ThreadSanitizer cannot see";
#endif
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    // The desktop's window (1024 x 768 at the top left) leaves room on the X server's screen
    // for the pointer to come into it.
    VirtualDisplay display(1280, 1024);
    if (!display.Started())
        GTEST_SKIP() << "no X server for the Wayland desktop: " << display.Failure();
    WaylandDesktop desktop(display.Display(), Root() / "wayland-runtime");
    if (!desktop.Started())
        GTEST_SKIP() << "no Wayland desktop: " << desktop.Failure();
    WindowUser user(display.Display());
    ASSERT_TRUE(user.Connected()) << display.Display();

    const fs::path folder = Root() / "wayland";
    const fs::path errorLog = Root() / "wayland-errors.log";
    StartedCommand player("exec env " + PlayerCommand(FirstStart(folder, "--window", 36000, "4,30,40,50,60,70,80,110") +
                                                   " --error-log '" + errorLog.string() + "'",
                                               desktop.Environment() +
                                                   " DISPLAY= SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy"),
                   Root() / "wayland.out", Root() / "wayland.log");
    const auto reached = [&](int frame)
    { return player.WaitFor([&] { return fs::exists(player_frames::FramePath(folder, frame)); }, 120); };
    // Frame 4 is whole once frame 30 is there.
    ASSERT_TRUE(reached(30)) << player.Result().output << player.Result().log;

    // The compositor draws its desktop into its window on the X server and places the
    // game's window where it likes: the desktop shows the frame read back from the window,
    // at its size. Looking through the whole screen takes longer than the ten frames before
    // the drag (a second and more): the player is held meanwhile (SIGSTOP, as a job stopped in
    // its terminal), so the drag's steps still reach the game ten frames apart, and goes on at
    // the pace of the display when it is let go (SIGCONT), the refreshes it missed skipped.
    int left = 0, top = 0;
    const std::vector<uint8_t> first = Frame(folder);
    player.Signal(SIGSTOP);
    const bool shown = player.WaitFor([&] { return user.FindShown(first, kWidth, kHeight, left, top); }, 60);
    player.Signal(SIGCONT);
    ASSERT_TRUE(shown) << "the desktop does not show the window's frame";

    std::string late;
    user.EnterPointer(1200, 1000, left + kDrag[0].x, top + kDragY);
    for (size_t i = 0; i < std::size(kDrag); ++i)
    {
        const DragStep& step = kDrag[i];
        const int frame = 40 + step.frame;
        ASSERT_TRUE(reached(frame)) << frame << "\n" << player.Result().output << player.Result().log;
        user.MovePointer(left + step.x, top + kDragY);
        if (step.press != 0)
            user.Button(Button1, step.press > 0);
        NoteLateStep(late, folder, 40, i);
    }
    ASSERT_TRUE(reached(110)) << player.Result().output << player.Result().log;
    for (KeySym key : {XK_t, XK_a, XK_BackSpace, XK_Return})
        user.Key(key);
    // The close button of the title bar SDL draws above the window (libdecor's plugin): the
    // last of its buttons, 24 pixels high, at the right end.
    // Clicked as a hand clicks, a tenth of a second apart: the decoration sees the pointer
    // come over the button before it is pressed, as it does on a busy desktop too.
    user.MovePointer(left + kWidth - 16, top - 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    user.Button(Button1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    user.Button(Button1, false);
    if (!player.Ends(60))
    {
        int width = 0, height = 0;
        const std::vector<uint8_t> screen = user.Shot(width, height);
        const fs::path kept = fs::current_path() / "PlayerRunOutput";
        fs::create_directories(kept);
        golden_image::WritePNG((kept / "wayland-not-closed.png").string(), width, height, screen);
        FAIL() << "the player did not end when its window was closed (the screen: " << (kept / "wayland-not-closed.png")
               << ", the pointer at " << left + kWidth - 16 << "," << top - 12 << ")\n" << player.LogSoFar();
    }
    ExpectLeftLikeADevice(player.Result(), errorLog);
    SCOPED_TRACE(late);
    ExpectUntouchedStartThenStroke(folder);
}

// Options that are wrong stop the player with what is wrong and a status: 2 for an option
// refused before anything starts, 1 for a run that could not do what was asked.
TEST_F(PlayerRun, WrongOptionsSayWhatIsWrong)
{
    ASSERT_EQ(0, Built().status) << Built().output << Built().log;
    const int64_t maxSize = eagl::MaxDrawableSize();
    ASSERT_GT(maxSize, 0) << eagl::UnavailableReason();
    const std::string most = std::to_string(maxSize) + "x" + std::to_string(maxSize);
    const fs::path unwritable = Root() / "no-such-folder";
    const fs::path notAFolder = Root() / "player.log";
    // A link to itself: there, but no folder can be reached through it.
    const fs::path looped = Root() / "looped data";
    fs::remove(looped);
    fs::create_symlink(looped, looped);
    const struct
    {
        std::string options;
        int status;
        std::string log; // the start of standard error
    } cases[] = {
        {"--frame 10", 2, "talvo-player: unknown option --frame\noptions: --headless"},
        {"--batchmode", 2,
         "talvo-player: unknown option --batchmode (the engine's switch is -batchmode, with one dash)\noptions: "},
        {"--frames ten", 2, "talvo-player: --frames takes a count of 0 or more, not 'ten'\noptions: "},
        {"--screen 16384x16384 --scale 8", 2,
         "talvo-player: --screen 16384x16384 at scale 8 is 131072x131072 pixels; this device draws at most " + most +
             "\n"},
        {"--frames 6 --png-frames 2 --png-folder '" + unwritable.string() + "'", 1,
         "talvo-player: could not write " + unwritable.string() + "/frame-00002.png: No such file or directory\n"},
        {"--frames 6 --png-frames 400", 1,
         "talvo-player: warning: --png-frames asked for frame 400, but the run presented "},
        {"--data '" + notAFolder.string() + "'", 1,
         "talvo-player: the data folder '" + notAFolder.string() + "' cannot be read: Not a directory\n"},
        {"--data '" + looped.string() + "'", 1,
         "talvo-player: the data folder '" + looped.string() + "' cannot be read: Too many levels of symbolic links\n"},
        {"--data '" + unwritable.string() + "'", 1, "talvo-player: the data folder '" + unwritable.string() + "': no such folder\n"},
    };
    for (const auto& c : cases)
    {
        const RunResult run = Player(c.options);
        EXPECT_EQ(c.status, run.status) << c.options << "\n" << run.log;
        // Warnings and failures of a run come after its start-up lines.
        const size_t at = run.log.find("talvo-player: ");
        EXPECT_EQ(c.log, at == std::string::npos ? run.log : run.log.substr(at, c.log.size())) << c.options;
    }
    // A window without any desktop to show it on stops at once, saying what is missing,
    // instead of running a game nobody sees; so does an X display that is not there.
    const struct
    {
        std::string environment;
        std::string log;
    } desktops[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY",
         "talvo-player: --window needs a desktop, but no X or Wayland display is named (DISPLAY and WAYLAND_DISPLAY "
         "are unset); without --window the game runs headless\n"},
        {"env -u WAYLAND_DISPLAY DISPLAY=:999",
         "talvo-player: --window needs a desktop, but the X display ':999' cannot be opened and WAYLAND_DISPLAY is "
         "unset; without --window the game runs headless\n"},
    };
    for (const auto& desktop : desktops)
    {
        const RunResult run = Player("--window --frames 600", desktop.environment);
        EXPECT_EQ(2, run.status) << desktop.environment << "\n" << run.log;
        const size_t at = run.log.find("talvo-player: ");
        EXPECT_EQ(desktop.log, at == std::string::npos ? run.log : run.log.substr(at)) << desktop.environment;
        EXPECT_EQ(std::string::npos, run.output.find("applicationDidFinishLaunching")) << run.output;
    }
    const RunResult loud = Player("--log-level loud");
    EXPECT_EQ(2, loud.status);
    EXPECT_EQ(0u, loud.log.find("talvo-player: --log-level takes error, warning or info, not 'loud'\noptions: "))
        << loud.log;
    // Asked for, the usage is the answer: on standard output, status 0, nothing started; it
    // says what --frames counts, and --version names the program and the engine.
    for (const char* help : {"--help", "-h"})
    {
        const RunResult run = Player(help);
        EXPECT_EQ(0, run.status) << help << "\n" << run.log;
        EXPECT_EQ(0u, run.output.find("usage: talvo-player [options] [engine switches]\noptions: --headless")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("--frames N (display refreshes to run, 60 a second;")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("--png-frames N,M,... (presented frames, counted from 1, not refreshes)"))
            << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("applicationDidFinishLaunching")) << run.output;
    }
}
} // namespace player_run_test
