// TalvoFuzzReplay <entry> <folder or file>...: runs every file of the folders (or the
// files) through the named reader's fuzz entry, in name order, without a fuzzing engine.
// CTest runs it over each entry's checked-in seed corpus and reproducers under the
// sanitizers: a crash, a leak or a forged allocation fails the test and names the input.
// A folder that does not exist is empty.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzReplayEntries.h"

namespace
{
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
    {
        inputs.push_back(path);
        return inputs;
    }
    if (!std::filesystem::is_directory(path, error))
        return inputs;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
    {
        // Notes beside the inputs (README.md) are not inputs.
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

const FuzzReplayEntry* FindReplayEntry(const char* name)
{
    for (size_t i = 0; i < kFuzzReplayEntryCount; ++i)
    {
        if (std::strcmp(kFuzzReplayEntries[i].name, name) == 0)
            return &kFuzzReplayEntries[i];
    }
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    const FuzzReplayEntry* entry = argc > 1 ? FindReplayEntry(argv[1]) : nullptr;
    if (entry == nullptr)
    {
        if (argc > 1)
            std::fprintf(stderr, "no fuzz entry named %s\n", argv[1]);
        std::fprintf(stderr, "usage: %s <entry> <folder or file>...\nentries:", argv[0]);
        for (size_t i = 0; i < kFuzzReplayEntryCount; ++i)
            std::fprintf(stderr, " %s", kFuzzReplayEntries[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    entry->initialize();
    size_t count = 0;
    for (int i = 2; i < argc; ++i)
    {
        for (const std::filesystem::path& input : InputsOf(argv[i]))
        {
            std::ifstream stream(input, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            if (!stream.good() && !stream.eof())
            {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", input.c_str(), bytes.size());
            std::fflush(stdout);
            entry->oneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return 0;
}
