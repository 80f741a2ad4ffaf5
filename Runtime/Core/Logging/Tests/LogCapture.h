/*
 * Registers a log handler and a console callback that append to static lists, which the query
 * methods then copy out. The lists are static because both hooks are plain functions that are
 * handed no object, so all captures share them and one should live at a time. A mutex guards them,
 * since messages may arrive from other threads.
 */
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
    // Holds its own copies of the texts, so it stays valid after the handler call that delivered
    // them.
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
        // The lists are emptied before the hooks are installed, so nothing from an earlier capture
        // shows up in this one.
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
        Console().clear();
        PassThrough() = passToStdout;
        RegisterLogHandler(&OnLog);
        SetConsoleCallback(&OnConsole);
    }
    // Sets the callback to null instead of bringing an earlier one back. The lists keep their
    // content until the next capture begins.
    ~LogCapture()
    {
        UnregisterLogHandler(&OnLog);
        SetConsoleCallback(nullptr);
    }
    // A copy's destructor would remove the hooks while the original still counts on them.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Message> messages() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    // The texts alone, in the order they were logged.
    static std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> texts;
        texts.reserve(Store().size());
        for (const Message& m : Store())
            texts.push_back(m.text);
        return texts;
    }
    std::vector<std::string> Take() const { return Messages(); }
    // Whether one message is exactly the text.
    bool Has(const std::string& text) const
    {
        // Messages() takes the lock itself and the mutex is not recursive, so it must not be held
        // here.
        for (const std::string& m : Messages())
        {
            if (m == text)
                return true;
        }
        return false;
    }
    // The texts of the errors alone.
    static std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> texts;
        for (const Message& m : Store())
        {
            // Asserts and exceptions have types of their own and are left out.
            if (m.type == kLogTypeError)
                texts.push_back(m.text);
        }
        return texts;
    }
    // Whether any message contains the text.
    bool Contains(const std::string& text) const
    {
        for (const std::string& m : Messages())
        {
            if (m.find(text) != std::string::npos)
                return true;
        }
        return false;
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
        Store().clear();
        Console().clear();
    }

private:
    // This and the three accessors below use function-local statics, which are created on first
    // use and need no definition in a source file.
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<Message>& Store()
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
        Store().push_back(Message{message, stackTrace, type, mainThread});
    }
    static int OnConsole(int consoleType, const char* format, va_list args)
    {
        // The first vsnprintf uses up the list it is given, so the length is measured on a copy
        // and args is kept for the real formatting.
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        // The size passed includes the terminator, which lands on the string's own: "hidden 1\n"
        // gives n = 9 and a limit of 10. Empty or failed formatting is recorded as an empty line.
        if (n > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Console().push_back(ConsoleLine{consoleType, text});
        // 1 lets the line go on to standard output, 0 holds it back.
        return PassThrough() ? 1 : 0;
    }
};
