#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace ShaderNamesTests
{
// What a static id registered during static initialisation read just before and just
// after the property-name table was first built (recorded by the test environment).
struct StaticRegistration
{
    int32_t beforeTable;
    int32_t afterTable;
    std::string nameAfterTable; // FastPropertyName::GetName of afterTable
};
StaticRegistration GetStaticRegistration();
StaticRegistration GetMainTexRegistration();

// A table with no names in it: cleaned up and built again.
inline void ResetPropertyNameTable()
{
    CleanupPropertyNameTable();
    InitPropertyNameTable();
}

// Collects the error messages logged while it lives.
class ErrorCapture
{
public:
    ErrorCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Messages().clear();
        RegisterLogHandler(&Handler);
    }
    ~ErrorCapture() { UnregisterLogHandler(&Handler); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Messages();
    }

private:
    static void Handler(const char* message, const char*, LogType type, bool)
    {
        if (type != kLogTypeError)
            return;
        std::lock_guard<std::mutex> lock(Lock());
        Messages().push_back(message);
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
};
} // namespace ShaderNamesTests
