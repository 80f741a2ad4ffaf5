#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Platform/GameKit/GameKit.h"

namespace gamekit_test
{
TEST(GameKitPlayerFileTest, KnownKeysAreReadAndBadLinesSkipped)
{
    gamekit::PlayerRecord record;
    EXPECT_TRUE(gamekit::ParsePlayerFile(" alias = Ash \r\nplayerID=G:1\nunderage=1\nsignIn=yes\ncolour=red\n", record));
    EXPECT_EQ("Ash", record.alias);
    EXPECT_EQ("G:1", record.playerID);
    EXPECT_TRUE(record.underage);
    EXPECT_TRUE(record.signIn);

    gamekit::PlayerRecord other;
    EXPECT_FALSE(gamekit::ParsePlayerFile("no equals\ncolour=red\nalias=bell\x07ring\n", other));
    EXPECT_EQ("", other.alias) << "control characters are refused";
    EXPECT_FALSE(other.signIn);
}

struct GameKitFixture : ::testing::Test
{
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("talvo-gamekit-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        gamekit::LocalPlayer::Reset();
        gamekit::SetSettings({});
        std::filesystem::remove_all(folder);
    }
    void WritePlayer(const char* text) { std::ofstream(folder / "player.txt") << text; }
    std::filesystem::path folder;
};

TEST_F(GameKitFixture, WithoutAPlayerFileTheKitIsMissing)
{
    EXPECT_FALSE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    EXPECT_EQ(nullptr, gamekit::LocalPlayer::localPlayer());
    gamekit::SetSettings({folder.string()});
    EXPECT_FALSE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    WritePlayer("alias=Ash\n");
    EXPECT_FALSE(gamekit::LoadFramework("/elsewhere/GameKit.framework"));
    EXPECT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    EXPECT_NE(nullptr, gamekit::LocalPlayer::localPlayer());
}

TEST_F(GameKitFixture, AuthenticationAnswersOnTheKitsThread)
{
    struct Case
    {
        const char* file;
        bool authenticated;
    };
    for (const Case& c : {Case{"alias=Ash\nplayerID=G:7\nsignIn=yes\n", true}, Case{"alias=Ash\nsignIn=no\n", false}})
    {
        WritePlayer(c.file);
        gamekit::SetSettings({folder.string()});
        ASSERT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
        gamekit::LocalPlayer* player = gamekit::LocalPlayer::localPlayer();
        ASSERT_NE(nullptr, player);
        EXPECT_FALSE(player->isAuthenticated());
        EXPECT_EQ("", player->alias()) << "nothing is known before authentication";
        std::promise<std::pair<bool, std::thread::id>> answer;
        player->setAuthenticateHandler([&](gamekit::ViewController* view, const gamekit::Error* error)
                                       { answer.set_value({view == nullptr && error == nullptr, std::this_thread::get_id()}); });
        const auto [succeeded, thread] = answer.get_future().get();
        gamekit::LocalPlayer::WaitForHandlers();
        EXPECT_EQ(c.authenticated, succeeded);
        EXPECT_NE(std::this_thread::get_id(), thread);
        EXPECT_EQ(c.authenticated, player->isAuthenticated());
        EXPECT_EQ(c.authenticated ? "Ash" : "", player->alias());
        gamekit::LocalPlayer::Reset();
    }
}
} // namespace gamekit_test

namespace gamekit_test
{
TEST(GameKitAchievementsFileTest, LinesAreCheckedAndTheLastOfAnIdentifierWins)
{
    std::vector<gamekit::Achievement> achievements;
    EXPECT_TRUE(gamekit::ParseAchievementsFile(
        "wood.first\t50\t1700000000\nwood.first\t60\t1\r\nwood.all\t100\n\t5\t1\nneg\t-1\t0\nnan\tnan\t0\nno tabs\n",
        achievements));
    ASSERT_EQ(2u, achievements.size());
    EXPECT_EQ("wood.first", achievements[0].identifier);
    EXPECT_DOUBLE_EQ(60.0, achievements[0].percentComplete);
    EXPECT_EQ(1, achievements[0].lastReportedDate);
    EXPECT_TRUE(achievements[1].isCompleted());
    std::vector<gamekit::Achievement> again;
    gamekit::ParseAchievementsFile(gamekit::FormatAchievementsFile(achievements), again);
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(achievements[1].identifier, again[1].identifier);
}

TEST_F(GameKitFixture, AchievementsNeedAnAuthenticatedPlayerAndPersistInTheFolder)
{
    WritePlayer("alias=Ash\nsignIn=yes\n");
    gamekit::SetSettings({folder.string()});
    ASSERT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    std::promise<bool> refused;
    gamekit::LoadAchievements([&](const std::vector<gamekit::Achievement>* list, const gamekit::Error* error)
                              { refused.set_value(list == nullptr && error != nullptr); });
    EXPECT_TRUE(refused.get_future().get()) << "not authenticated yet";
    gamekit::LocalPlayer::WaitForHandlers();

    std::promise<void> signedIn;
    gamekit::LocalPlayer::localPlayer()->setAuthenticateHandler([&](gamekit::ViewController*, const gamekit::Error*)
                                                                { signedIn.set_value(); });
    signedIn.get_future().get();
    gamekit::Achievement achievement;
    achievement.identifier = "wood.first";
    achievement.percentComplete = 40;
    std::promise<bool> reported;
    gamekit::ReportAchievement(achievement, [&](const gamekit::Error* error) { reported.set_value(error == nullptr); });
    EXPECT_TRUE(reported.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
    std::ifstream file(folder / "achievements.txt");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(0u, line.rfind("wood.first\t40\t", 0)) << line;
    std::promise<size_t> loaded;
    gamekit::LoadAchievements([&](const std::vector<gamekit::Achievement>* list, const gamekit::Error*)
                              { loaded.set_value(list != nullptr ? list->size() : 99); });
    EXPECT_EQ(1u, loaded.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
}
} // namespace gamekit_test
