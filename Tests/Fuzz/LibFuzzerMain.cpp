#include "Tests/Fuzz/FuzzEntry.h"

// libFuzzer's two hooks; the engine's own main is not linked into a fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TalvoFuzzInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TalvoFuzzOneInput(data, size);
    return 0;
}
