#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
