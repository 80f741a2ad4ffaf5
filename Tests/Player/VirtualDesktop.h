#pragma once

// A desktop of a test's own for the player's window: an X server (Xvfb) with no window
// manager, a program started on it without waiting, and a user at its pointer and keyboard.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Tests/Player/PlayerProcess.h"

// Last: Xlib's macros (True, None, Status...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace virtual_desktop
{
// An X server of the given screen size: Xvfb picks a free display and writes its number on
// a pipe once it takes clients; the server ends with the object.
class VirtualDisplay
{
public:
    VirtualDisplay(int width, int height)
    {
        int ready[2];
        if (pipe(ready) != 0)
        {
            m_Failure = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        std::fflush(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (m_Pid < 0)
        {
            close(ready[0]);
            m_Failure = std::string("no process: ") + std::strerror(errno);
            return;
        }
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        while (poll(&wait, 1, 10000) > 0)
        {
            char c = 0;
            if (read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (number.empty())
        {
            m_Failure = "Xvfb did not start (is the xvfb package installed?)";
            Stop();
            return;
        }
        m_Display = ":" + number;
    }
    ~VirtualDisplay() { Stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Started() const { return !m_Display.empty(); }
    const std::string& Failure() const { return m_Failure; }
    const std::string& Display() const { return m_Display; }

private:
    void Stop()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

    pid_t m_Pid = -1;
    std::string m_Display;
    std::string m_Failure;
};

// A command started without waiting for it, its output and log in files; killed with the
// object if it is still running.
class StartedCommand
{
public:
    StartedCommand(const std::string& command, const std::filesystem::path& outputPath,
                   const std::filesystem::path& logPath)
        : m_OutputPath(outputPath), m_LogPath(logPath)
    {
        const std::string line = command + " >'" + outputPath.string() + "' 2>'" + logPath.string() + "'";
        std::fflush(nullptr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~StartedCommand()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;

    bool Running()
    {
        if (m_Pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return true;
        m_Pid = -1;
        m_Result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_Result.output = player_process::ReadWhole(m_OutputPath);
        m_Result.log = player_process::ReadWhole(m_LogPath);
        return false;
    }
    // Until the condition holds or the command ends, at most the seconds given (a bound for
    // a run that went wrong, never a wait for something to happen).
    template <typename Condition>
    bool WaitFor(Condition condition, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;
            if (!Running())
                return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Ends(int seconds)
    {
        WaitFor([] { return false; }, seconds);
        return !Running();
    }
    const player_process::RunResult& Result() const { return m_Result; }
    std::string OutputSoFar() const { return player_process::ReadWhole(m_OutputPath); }
    std::string LogSoFar() const { return player_process::ReadWhole(m_LogPath); }
    // A signal to the command (a command line that starts with "exec" is the process itself).
    void Signal(int number)
    {
        if (m_Pid > 0)
            kill(m_Pid, number);
    }

private:
    pid_t m_Pid = -1;
    std::filesystem::path m_OutputPath;
    std::filesystem::path m_LogPath;
    player_process::RunResult m_Result;
};

// The test's own client of the X server: the user at its pointer and keyboard (the
// server's own input, XTest, as a desktop's devices give it).
class DesktopUser
{
public:
    explicit DesktopUser(const std::string& display) : m_X(XOpenDisplay(display.c_str())) {}
    ~DesktopUser()
    {
        if (m_X != nullptr)
            XCloseDisplay(m_X);
    }
    DesktopUser(const DesktopUser&) = delete;
    DesktopUser& operator=(const DesktopUser&) = delete;
    bool Connected() const { return m_X != nullptr; }
    int ScreenWidth() const { return DisplayWidth(m_X, DefaultScreen(m_X)); }
    int ScreenHeight() const { return DisplayHeight(m_X, DefaultScreen(m_X)); }

    // The top-level window shown on the screen whose title starts with prefix (0 while
    // there is none); its whole title in title.
    Window FindShownWindow(const std::string& prefix, std::string& title)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(m_X, DefaultRootWindow(m_X), &root, &parent, &children, &count) == 0)
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(m_X, children[i], &name) != 0 && name != nullptr)
            {
                if (std::string(name).rfind(prefix, 0) == 0 && XGetWindowAttributes(m_X, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable)
                {
                    found = children[i];
                    title = name;
                }
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // Where the window lies on the screen.
    bool Geometry(Window window, int& x, int& y, int& width, int& height)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_X, window, &attributes) == 0)
            return false;
        ::Window child = 0;
        XTranslateCoordinates(m_X, window, DefaultRootWindow(m_X), 0, 0, &x, &y, &child);
        width = attributes.width;
        height = attributes.height;
        return true;
    }

    // The keyboard's focus given to the window, as a window manager gives it on a click.
    void Focus(Window window)
    {
        XSetInputFocus(m_X, window, RevertToParent, CurrentTime);
        XFlush(m_X);
    }
    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(m_X, DefaultScreen(m_X), x, y, CurrentTime);
        XFlush(m_X);
    }
    // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel's notches up and down.
    void Button(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(m_X, button, down ? 1 : 0, CurrentTime);
        XFlush(m_X);
    }
    void Key(KeySym key)
    {
        const unsigned int code = XKeysymToKeycode(m_X, key);
        XTestFakeKeyEvent(m_X, code, 1, CurrentTime);
        XTestFakeKeyEvent(m_X, code, 0, CurrentTime);
        XFlush(m_X);
    }
    // What a window manager sends when its close button is pressed.
    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_X, "WM_PROTOCOLS", 0);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_X, "WM_DELETE_WINDOW", 0));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_X, window, 0, NoEventMask, &event);
        XFlush(m_X);
    }

protected:
    // The connection, for a test's own requests beyond these (events sent to one window,
    // reading the screen back).
    ::Display* X() const { return m_X; }

private:
    ::Display* m_X = nullptr;
};
} // namespace virtual_desktop
