#pragma once

// The fixture of the game's tests: a fresh world per test and a data folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <set>
#include <string>
#include <unistd.h>

#include "Game/Tests/GameWorld.h"
#include "Managed/TalvoEngine/iOS.h"

namespace GameTests
{
class GameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameWorld::Reset();
        m_Folder = std::filesystem::path(::testing::TempDir()) /
                   ("game-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        GameWorld::DataPath() = m_Folder.string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        ManagedTests::ResetStubs();
    }

    std::string SavePath() const { return (m_Folder / "savedwork.dat").string(); }

    // Four burn levels, light to dark, and the game's weight thresholds.
    static std::vector<TalvoEngine::Color> Colours()
    {
        return {TalvoEngine::Color(0.9f, 0.8f, 0.7f), TalvoEngine::Color(0.6f, 0.5f, 0.4f), TalvoEngine::Color(0.4f, 0.3f, 0.2f),
                TalvoEngine::Color(0.1f, 0.05f, 0.0f)};
    }
    static std::vector<float> Thresholds() { return {4.0f, 3.0f, 2.0f, 1.0f}; }

    std::filesystem::path m_Folder;
};

inline bool Same(TalvoEngine::Vector3 a, TalvoEngine::Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace GameTests
