#pragma once

#include <cstdarg>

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
