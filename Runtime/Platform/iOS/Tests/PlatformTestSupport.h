/*
 * Helpers for tests that need real files, a ready-made crash report or the engine's console
 * output. TempFolder and ConsoleCapture undo their effect in their destructors, so a test declares
 * them as locals. Captured lines go to one static list and the console callback is a single
 * setting, so two captures must not overlap.
 */
#pragma once

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/CrashReporter/CrashReporter.h"
#include "Runtime/Core/Logging/LogAssert.h"

// A fresh folder under /tmp, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/talvo-platform-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        // On failure the path stays empty.
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Opening an ofstream creates the file but not its folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stored crash report of one crashed frame in the image "Talvo" of that identifier.
inline crashreporter::CrashReport CrashReportWithImage(const std::string& uuid, double timestamp)
{
    crashreporter::CrashReport r;
    r.hasTimestamp = true;
    r.timestamp = timestamp;
    r.process = "Talvo";
    r.crashedThread = 0;
    crashreporter::Thread t;
    t.frames.push_back({"Talvo", 0x1000, "main + 4"});
    r.threads.push_back(t);
    r.images.push_back({0x100000000, 0x100ffffff, "Talvo", "x86_64", uuid, "/app/Talvo"});
    return r;
}

// Collects what the engine prints on the console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // The list is static and keeps its lines after a capture ends, so a new one starts by
        // clearing it.
        Lines().clear();
        SetConsoleCallback(&Capture);
    }
    ~ConsoleCapture() { SetConsoleCallback(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static int Capture(int, const char* format, va_list args)
    {
        char buffer[2048];
        // Messages longer than 2047 characters are cut.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return 0;
    }
};
