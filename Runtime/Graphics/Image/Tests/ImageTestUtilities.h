#pragma once

#include "Runtime/Core/Logging/LogAssert.h"

#include <string>
#include <vector>

// Collects the error messages logged while it is alive.
class ScopedErrorCapture
{
public:
    ScopedErrorCapture()
    {
        Messages().clear();
        RegisterLogHandler(&Handler);
    }
    ~ScopedErrorCapture() { UnregisterLogHandler(&Handler); }
    ScopedErrorCapture(const ScopedErrorCapture&) = delete;
    ScopedErrorCapture& operator=(const ScopedErrorCapture&) = delete;

    const std::vector<std::string>& Errors() const { return Messages(); }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Handler(const char* message, const char*, LogType type, bool)
    {
        if (type == kLogTypeError)
            Messages().push_back(message);
    }
};
