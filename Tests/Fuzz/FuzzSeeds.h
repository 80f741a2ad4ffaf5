#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The seed corpus of one fuzz entry, made by the tests' own builders. Tests run every
// seed through the entry; with TALVO_WRITE_FUZZ_SEEDS set to the source folder they
// also replace <area>/Tests/Fuzz/Corpus/<target> with them (see docs/DEVELOPING.md).
class FuzzSeeds
{
public:
    FuzzSeeds(std::string area, std::string target) : m_Area(std::move(area)), m_Target(std::move(target)) {}

    void Add(const std::string& name, std::vector<uint8_t> bytes) { m_Seeds.emplace_back(name, std::move(bytes)); }
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Get() const { return m_Seeds; }

    // Writes the corpus when asked to; answers false only when writing failed.
    bool WriteIfAsked() const
    {
        const char* root = std::getenv("TALVO_WRITE_FUZZ_SEEDS");
        if (root == nullptr || *root == 0)
            return true;
        const std::filesystem::path folder = std::filesystem::path(root) / m_Area / "Tests/Fuzz/Corpus" / m_Target;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        std::filesystem::create_directories(folder, error);
        if (error)
            return false;
        for (const auto& seed : m_Seeds)
        {
            std::ofstream out(folder / seed.first, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.second.data()), static_cast<std::streamsize>(seed.second.size()));
            if (!out)
                return false;
        }
        return true;
    }

private:
    std::string m_Area;
    std::string m_Target;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_Seeds;
};

// One bounded mutation of a seed for the fuzz entries' mutation tests: one to eight edits,
// each a changed byte, a cut, an inserted byte of the alphabet or the input's own start
// appended to it.
inline void MutateFuzzInput(std::vector<uint8_t>& input, std::mt19937& random, const std::string& alphabet)
{
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int edit = 0; edit < edits && !input.empty(); ++edit)
    {
        const size_t at = random() % input.size();
        switch (random() % 4)
        {
        case 0:
            input[at] = static_cast<uint8_t>(random());
            break;
        case 1:
            input.resize(at);
            break;
        case 2:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                         static_cast<uint8_t>(alphabet[random() % alphabet.size()]));
            break;
        default:
            input.insert(input.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
    }
}
