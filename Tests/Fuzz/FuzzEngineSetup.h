#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// What every fuzz entry's Initialize does first.
// - Bad inputs make the readers log, thousands of times a second: keep the console for
//   the sanitizers' and the fuzzer's own reports.
// - The heap that serves the engine before the memory manager's own allocators exist
//   gives a pool back to the system when its last block is freed. One block held for
//   the life of the process keeps the first pool, so that inputs do not each map and
//   fill a fresh one.
inline void PrepareEngineForFuzzing()
{
    SetConsoleCallback([](int, const char*, va_list) { return 0; });
    static void* heldBlock = TALVO_MALLOC(kMemDefault, 16);
    (void)heldBlock;
}

// A folder of the entry's own under the temporary folder ("<prefix>-XXXXXX"), removed with
// all it holds when the process that made it ends, so that neither a fuzzing run nor the seeds' replay
// in the test suite leaves anything behind. Empty when none can be made.
inline std::string MakeFuzzFolder(const char* prefix)
{
    static std::vector<std::string> folders;
    static const pid_t maker = ::getpid();
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::string();
    if (folders.empty())
        std::atexit(
            []
            {
                // A child forked by a test (a death test's) leaves the folders to the process that made them.
                if (::getpid() != maker)
                    return;
                std::error_code ignored;
                for (const std::string& folder : folders)
                    std::filesystem::remove_all(folder, ignored);
            });
    folders.push_back(pattern);
    return pattern;
}
