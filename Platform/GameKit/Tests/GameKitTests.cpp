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

namespace gamekit_test
{
TEST(GameKitScoresFileTest, OnlyWholePrintableLinesCount)
{
    struct Case
    {
        const char* line;
        bool kept;
    } cases[] = {
        {"woods\tG:1\t42\t1700000000", true},
        {"woods\tG:2\t-5\t0\r", true},
        {"woods\tG:1\t1099511627781\t1", true}, // a value past 32 bits stays whole
        {"woods\tG:1\t42", false},              // no date
        {"woods\tG:1\tlots\t1", false},
        {"woods\tG:1\t99999999999999999999\t1", false}, // out of range
        {"wo\x01ods\tG:1\t1\t1", false},
        {"\tG:1\t1\t1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<gamekit::Score> scores;
        EXPECT_EQ(c.kept, gamekit::ParseScoresFile(std::string(c.line) + "\n", scores));
        EXPECT_EQ(c.kept ? 1u : 0u, scores.size());
    }
    std::vector<gamekit::Score> big;
    gamekit::ParseScoresFile("woods\tG:1\t1099511627781\t1\n", big);
    ASSERT_EQ(1u, big.size());
    EXPECT_EQ(1099511627781, big[0].value);

    std::vector<gamekit::Player> players;
    EXPECT_TRUE(gamekit::ParsePlayersFile("G:2\tBirch\t1\nG:3\tOak\t0\nG:4\tElm\tyes\nG:5\tAs\x07h\t0\n", players));
    ASSERT_EQ(2u, players.size());
    EXPECT_TRUE(players[0].isFriend);
    EXPECT_EQ("Oak", players[1].alias);
    EXPECT_FALSE(players[1].isFriend);
}

TEST_F(GameKitFixture, LeaderboardsRankEachPlayersBestAndReportedScoresAreKept)
{
    WritePlayer("alias=Ash\nplayerID=G:1\nsignIn=yes\n");
    std::ofstream(folder / "scores.txt") << "woods\tG:1\t40\t1\nwoods\tG:2\t90\t1\nwoods\tG:2\t10\t1\nwoods\tG:3\t60\t1\n"
                                         << "other\tG:9\t999\t1\n";
    std::ofstream(folder / "leaderboards.txt") << "woods\tWoods burnt\n";
    std::ofstream(folder / "players.txt") << "G:2\tBirch\t1\nG:3\tOak\t0\n";
    gamekit::SetSettings({folder.string()});
    ASSERT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    std::promise<void> signedIn;
    gamekit::LocalPlayer::localPlayer()->setAuthenticateHandler([&](gamekit::ViewController*, const gamekit::Error*)
                                                                { signedIn.set_value(); });
    signedIn.get_future().get();

    auto load = [](int32_t from, int32_t count)
    {
        gamekit::LeaderboardQuery query;
        query.identifier = "woods";
        query.rangeFrom = from;
        query.rangeCount = count;
        std::promise<gamekit::LeaderboardResult> answer;
        gamekit::LoadScores(query, [&](const gamekit::LeaderboardResult* result, const gamekit::Error*)
                            { answer.set_value(result != nullptr ? *result : gamekit::LeaderboardResult{}); });
        gamekit::LeaderboardResult result = answer.get_future().get();
        gamekit::LocalPlayer::WaitForHandlers();
        return result;
    };
    const gamekit::LeaderboardResult all = load(1, 10);
    EXPECT_EQ("Woods burnt", all.title);
    EXPECT_EQ(3u, all.maxRange);
    ASSERT_EQ(3u, all.scores.size());
    EXPECT_EQ("G:2", all.scores[0].playerID);
    EXPECT_EQ(90, all.scores[0].value);
    EXPECT_EQ(3, all.scores[2].rank);
    ASSERT_TRUE(all.hasLocalScore);
    EXPECT_EQ(40, all.localScore.value);
    EXPECT_EQ(3, all.localScore.rank);
    const gamekit::LeaderboardResult first = load(1, 1);
    ASSERT_EQ(1u, first.scores.size());
    EXPECT_EQ("G:2", first.scores[0].playerID);
    EXPECT_TRUE(load(-3, 5).scores.empty()) << "a negative range answers an empty list";
    EXPECT_TRUE(load(1, 0).scores.empty());

    gamekit::Score report;
    report.leaderboardIdentifier = "woods";
    report.value = 75;
    std::promise<bool> reported;
    gamekit::ReportScore(report, [&](const gamekit::Error* error) { reported.set_value(error == nullptr); });
    EXPECT_TRUE(reported.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
    EXPECT_FALSE(std::filesystem::exists(folder / "scores.txt.part"));
    const gamekit::LeaderboardResult after = load(1, 10);
    ASSERT_TRUE(after.hasLocalScore);
    EXPECT_EQ(75, after.localScore.value);
    EXPECT_EQ(2, after.localScore.rank);

    // A full file is refused, not rewritten cut short.
    const std::string full(gamekit::kMaxScoresFileBytes - 4, '#');
    std::ofstream(folder / "scores.txt", std::ios::binary | std::ios::trunc) << full;
    std::promise<bool> refused;
    gamekit::ReportScore(report, [&](const gamekit::Error* error) { refused.set_value(error != nullptr); });
    EXPECT_TRUE(refused.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
    EXPECT_EQ(full.size(), std::filesystem::file_size(folder / "scores.txt"));

    std::promise<std::vector<gamekit::Player>> users;
    gamekit::LoadPlayers({"G:3", "G:404", "G:2"}, [&](const std::vector<gamekit::Player>* found, const gamekit::Error*)
                         { users.set_value(found != nullptr ? *found : std::vector<gamekit::Player>{}); });
    const std::vector<gamekit::Player> known = users.get_future().get();
    gamekit::LocalPlayer::WaitForHandlers();
    ASSERT_EQ(2u, known.size()) << "unknown identifiers are left out";
    EXPECT_EQ("Oak", known[0].alias);
    EXPECT_EQ("Birch", known[1].alias);
}
} // namespace gamekit_test
