// Runs every file of the folders (or the files) named on the command line through the
// reader's fuzz entry, in name order, without a fuzzing engine. CTest runs it over the
// checked-in seed corpus and reproducers under the sanitizers: a crash, a leak or a
// forged allocation fails the test and names the input. A folder that does not exist
// is empty.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzEntry.h"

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
} // namespace

int main(int argc, char** argv)
{
    TalvoFuzzInitialize();
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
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
            TalvoFuzzOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return 0;
}
