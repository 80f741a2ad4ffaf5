#include "Classes/PlayerErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<int> gErrorLogFile{-1};

// A line of this size or less is built on the stack; a longer one in one heap block.
constexpr size_t kStackLineSize = 2048;

// The line of message: its line breaks escaped, one line break at the end. Answers the
// length written into out, which holds capacity bytes (at least 2); a message that does
// not fit is cut.
size_t FormatErrorLogLine(const char* message, char* out, size_t capacity)
{
    size_t length = 0;
    for (const char* p = message; *p != '\0'; ++p)
    {
        const bool lineBreak = *p == '\n' || *p == '\r';
        // Trailing line breaks end the message; they are not part of it.
        if (lineBreak && p[std::strspn(p, "\r\n")] == '\0')
            break;
        const size_t needed = lineBreak ? 2 : 1;
        if (length + needed + 1 > capacity)
            break;
        if (lineBreak)
        {
            out[length++] = '\\';
            out[length++] = *p == '\n' ? 'n' : 'r';
        }
        else
            out[length++] = *p;
    }
    out[length++] = '\n';
    return length;
}

// The room a message's line needs at most: every byte escaped, and the line break.
size_t ErrorLogLineRoom(const char* message)
{
    return std::strlen(message) * 2 + 1;
}

void WriteWhole(int file, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(file, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // a full disk loses the line, never the program
        data += written;
        size -= static_cast<size_t>(written);
    }
}
} // namespace

bool OpenPlayerErrorLog(const char* path, std::string* error)
{
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0)
    {
        if (error != nullptr)
            *error = std::string("cannot write the error log '") + path + "': " + std::strerror(errno);
        return false;
    }
    const int previous = gErrorLogFile.exchange(file);
    if (previous >= 0)
        ::close(previous);
    return true;
}

void ClosePlayerErrorLog()
{
    const int file = gErrorLogFile.exchange(-1);
    if (file >= 0)
        ::close(file);
}

bool IsPlayerErrorLogOpen()
{
    return gErrorLogFile.load() >= 0;
}

void AppendToPlayerErrorLog(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    if (type != kLogTypeError && type != kLogTypeAssert && type != kLogTypeException)
        return;
    const int file = gErrorLogFile.load();
    if (file < 0)
        return;
    if (message == nullptr)
        message = "";
    // The handler may run when memory is short: the heap only for long messages, and a
    // cut line when even that fails.
    char stackLine[kStackLineSize];
    const size_t room = ErrorLogLineRoom(message);
    char* heapLine = room > sizeof(stackLine) ? static_cast<char*>(std::malloc(room)) : nullptr;
    char* line = heapLine != nullptr ? heapLine : stackLine;
    const size_t length = FormatErrorLogLine(message, line, heapLine != nullptr ? room : sizeof(stackLine));
    WriteWhole(file, line, length);
    std::free(heapLine);
}
