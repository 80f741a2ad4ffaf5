#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"

// Collects what log handlers and the console printer receive while it lives. The
// console copy on standard output is suppressed unless asked for.
class LogCapture
{
public:
    struct Message
    {
        std::string text;
        std::string stackTrace;
        LogType type;
        bool mainThread;
    };
    struct ConsoleLine
    {
        int consoleType;
        std::string text;
    };

    explicit LogCapture(bool passToStdout = false)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().clear();
        Console().clear();
        PassThrough() = passToStdout;
        RegisterLogHandler(&OnLog);
        SetConsoleCallback(&OnConsole);
    }
    ~LogCapture()
    {
        UnregisterLogHandler(&OnLog);
        SetConsoleCallback(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Message> messages() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Messages();
    }
    std::vector<ConsoleLine> console() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Console();
    }
    std::string ConsoleText() const
    {
        std::string all;
        for (const ConsoleLine& line : console())
            all += line.text;
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().clear();
        Console().clear();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<Message>& Messages()
    {
        static std::vector<Message> s_Messages;
        return s_Messages;
    }
    static std::vector<ConsoleLine>& Console()
    {
        static std::vector<ConsoleLine> s_Console;
        return s_Console;
    }
    static bool& PassThrough()
    {
        static bool s_Pass = false;
        return s_Pass;
    }
    static void OnLog(const char* message, const char* stackTrace, LogType type, bool mainThread)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back(Message{message, stackTrace, type, mainThread});
    }
    static int OnConsole(int consoleType, const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (n > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Console().push_back(ConsoleLine{consoleType, text});
        return PassThrough() ? 1 : 0;
    }
};
