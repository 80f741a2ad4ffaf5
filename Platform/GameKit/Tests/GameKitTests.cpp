/*
 * Checks the kit at two levels: the text and PNG parsers on literal input, and the whole kit
 * against a temporary folder of files that plays the part of the service. The folder tests share
 * one sequence: write the files, point the settings at the folder, load the framework, set the
 * authenticate handler, then make requests. Answers arrive through callbacks on another thread, so
 * a test passes them back through a promise and blocks on its future. Settings and the local
 * player are process-wide, which is why the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "Platform/GameKit/GameKit.h"

namespace gamekit_test
{
TEST(GameKitPlayerFileTest, KnownKeysAreReadAndBadLinesSkipped)
{
    gamekit::PlayerRecord record;
    // Spaces around the key and value and the carriage return are trimmed, so the alias is "Ash"
    // with nothing around it. The unknown colour key does not turn the result false while other
    // lines are good.
    EXPECT_TRUE(gamekit::ParsePlayerFile(" alias = Ash \r\nplayerID=G:1\nunderage=1\nsignIn=yes\ncolour=red\n", record));
    EXPECT_EQ("Ash", record.alias);
    EXPECT_EQ("G:1", record.playerID);
    EXPECT_TRUE(record.underage);
    EXPECT_TRUE(record.signIn);

    gamekit::PlayerRecord other;
    // None of the three lines yields a value: one has no equals sign, one has an unknown key and
    // one holds a control character. That is what makes the parser answer false.
    EXPECT_FALSE(gamekit::ParsePlayerFile("no equals\ncolour=red\nalias=bell\x07ring\n", other));
    EXPECT_EQ("", other.alias) << "control characters are refused";
    EXPECT_FALSE(other.signIn);
}

struct GameKitFixture : ::testing::Test
{
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders.
        // Tests within one process reuse the same name, so they rely on TearDown to remove what
        // the previous one wrote.
        folder = std::filesystem::temp_directory_path() / ("talvo-gamekit-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The player and the settings are dropped before the folder goes, so the kit is no longer
        // pointed at it when its files are deleted.
        gamekit::LocalPlayer::Reset();
        gamekit::SetSettings({});
        std::filesystem::remove_all(folder);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // kit is asked to load. Opening it again truncates the file, which lets one test write several
    // players in turn.
    void WritePlayer(const char* text) { std::ofstream(folder / "player.txt") << text; }
    std::filesystem::path folder;
};

TEST_F(GameKitFixture, WithoutAPlayerFileTheKitIsMissing)
{
    // Adds one condition at a time: no folder set, a folder without player.txt, then the file in
    // place but a wrong framework path. The load succeeds only once folder, file and path are all
    // right, and there is no local player before that.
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
    // The second player declines to sign in and has no playerID, so both outcomes go through the
    // same steps.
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
        // Success is a call with neither a view nor an error. With signIn=no at least one of them
        // is set, which makes the first half of the pair false. The thread id is taken inside the
        // handler, since it can't be learnt from outside.
        player->setAuthenticateHandler([&](gamekit::ViewController* view, const gamekit::Error* error)
                                       { answer.set_value({view == nullptr && error == nullptr, std::this_thread::get_id()}); });
        const auto [succeeded, thread] = answer.get_future().get();
        // The future becomes ready while the handler is still running, so the test waits for the
        // handler to finish before it looks at the player or lets the promise go out of scope.
        gamekit::LocalPlayer::WaitForHandlers();
        EXPECT_EQ(c.authenticated, succeeded);
        EXPECT_NE(std::this_thread::get_id(), thread);
        EXPECT_EQ(c.authenticated, player->isAuthenticated());
        EXPECT_EQ(c.authenticated ? "Ash" : "", player->alias());
        // The next round writes another player.txt and expects an unauthenticated player, so this
        // round's player must not survive into it.
        gamekit::LocalPlayer::Reset();
    }
}
} // namespace gamekit_test

namespace gamekit_test
{
TEST(GameKitAchievementsFileTest, LinesAreCheckedAndTheLastOfAnIdentifierWins)
{
    std::vector<gamekit::Achievement> achievements;
    // Nine lines leave four entries. The second wood.first replaces 50 and its date with 60 and 1,
    // wood.all is kept without a date, and neg and over are kept outside 0 to 100. The line with
    // an empty identifier, nan, inf and the line without tabs are dropped.
    EXPECT_TRUE(gamekit::ParseAchievementsFile(
        "wood.first\t50\t1700000000\nwood.first\t60\t1\r\nwood.all\t100\n\t5\t1\nneg\t-1\t0\nnan\tnan\t0\n"
        "inf\tinf\t0\nover\t150\t0\nno tabs\n",
        achievements));
    // Any finite percent is kept as it was reported; one that is no finite number is not.
    ASSERT_EQ(4u, achievements.size());
    EXPECT_EQ("wood.first", achievements[0].identifier);
    EXPECT_DOUBLE_EQ(60.0, achievements[0].percentComplete);
    EXPECT_EQ(1, achievements[0].lastReportedDate);
    EXPECT_TRUE(achievements[1].isCompleted());
    EXPECT_EQ("neg", achievements[2].identifier);
    EXPECT_DOUBLE_EQ(-1.0, achievements[2].percentComplete);
    EXPECT_FALSE(achievements[2].isCompleted());
    EXPECT_EQ("over", achievements[3].identifier);
    EXPECT_TRUE(achievements[3].isCompleted());
    std::vector<gamekit::Achievement> again;
    // Formatting and parsing again must give the same four entries in the same order. The 150
    // checked below shows that neither direction clamps the percent.
    gamekit::ParseAchievementsFile(gamekit::FormatAchievementsFile(achievements), again);
    ASSERT_EQ(4u, again.size());
    EXPECT_EQ(achievements[1].identifier, again[1].identifier);
    EXPECT_DOUBLE_EQ(150.0, again[3].percentComplete);
}

TEST_F(GameKitFixture, AchievementsNeedAnAuthenticatedPlayerAndPersistInTheFolder)
{
    WritePlayer("alias=Ash\nsignIn=yes\n");
    gamekit::SetSettings({folder.string()});
    ASSERT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    std::promise<bool> refused;
    // A refusal is a null list together with an error, not an empty list. The request is still
    // answered, so waiting on the future ends.
    gamekit::LoadAchievements([&](const std::vector<gamekit::Achievement>* list, const gamekit::Error* error)
                              { refused.set_value(list == nullptr && error != nullptr); });
    EXPECT_TRUE(refused.get_future().get()) << "not authenticated yet";
    gamekit::LocalPlayer::WaitForHandlers();

    std::promise<void> signedIn;
    gamekit::LocalPlayer::localPlayer()->setAuthenticateHandler([&](gamekit::ViewController*, const gamekit::Error*)
                                                                { signedIn.set_value(); });
    // Achievement calls are refused until the player is authenticated, so the test must not go on
    // before the handler has run.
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
    // Searching backwards from position 0 can match only at the start of the line, so 0 means the
    // line begins with this text. The date after the second tab is left out of the comparison.
    EXPECT_EQ(0u, line.rfind("wood.first\t40\t", 0)) << line;
    std::promise<size_t> loaded;
    // The 99 stands for a null list, so a failed load shows up as a different number from an empty
    // list, which would give 0.
    gamekit::LoadAchievements([&](const std::vector<gamekit::Achievement>* list, const gamekit::Error*)
                              { loaded.set_value(list != nullptr ? list->size() : 99); });
    EXPECT_EQ(1u, loaded.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();

    // Percents outside 0 to 100 are kept and loaded back as reported; a percent that is not
    // a number is refused at the report and nothing is written.
    struct Case
    {
        const char* identifier;
        double percent;
        bool stored;
    } cases[] = {{"wood.over", 150.0, true}, {"wood.under", -5.0, true}, {"wood.nan", std::nan(""), false},
                 {"wood.inf", HUGE_VAL, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        gamekit::Achievement odd;
        odd.identifier = c.identifier;
        odd.percentComplete = c.percent;
        std::promise<bool> answered;
        gamekit::ReportAchievement(odd, [&](const gamekit::Error* error) { answered.set_value(error == nullptr); });
        // The report's answer and the stored list are checked separately, so a refused percent
        // must give an error here and also be absent from the list loaded below.
        EXPECT_EQ(c.stored, answered.get_future().get());
        gamekit::LocalPlayer::WaitForHandlers();
        std::promise<std::vector<gamekit::Achievement>> back;
        // The list is copied inside the handler, because the pointer is the kit's and the test
        // reads the entries after the handler has returned.
        gamekit::LoadAchievements([&](const std::vector<gamekit::Achievement>* list, const gamekit::Error*)
                                  { back.set_value(list != nullptr ? *list : std::vector<gamekit::Achievement>()); });
        const std::vector<gamekit::Achievement> all = back.get_future().get();
        gamekit::LocalPlayer::WaitForHandlers();
        // The folder keeps what earlier rounds and the first report stored, so the entry is looked
        // up by identifier and not by position or list size.
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const gamekit::Achievement& a) { return a.identifier == c.identifier; });
        // A failed ASSERT leaves the test, so the iterator is not read below when a percent that
        // should be stored is missing.
        ASSERT_EQ(c.stored, found != all.end());
        if (c.stored)
        {
            EXPECT_DOUBLE_EQ(c.percent, found->percentComplete);
        }
    }
}
} // namespace gamekit_test

namespace gamekit_test
{
TEST(GameKitScoresFileTest, OnlyWholePrintableLinesCount)
{
    // A score line needs four cells. The value 1099511627781 is 2^40 + 5, so keeping only the low
    // 32 bits would turn it into 5. The twenty-digit value fits no 64-bit integer and drops its
    // line. A carriage return before the line end is accepted.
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
        // With a single line as input, the return value says directly whether that line was kept,
        // and the list must agree with it.
        EXPECT_EQ(c.kept, gamekit::ParseScoresFile(std::string(c.line) + "\n", scores));
        EXPECT_EQ(c.kept ? 1u : 0u, scores.size());
    }
    std::vector<gamekit::Score> big;
    gamekit::ParseScoresFile("woods\tG:1\t1099511627781\t1\n", big);
    ASSERT_EQ(1u, big.size());
    EXPECT_EQ(1099511627781, big[0].value);

    std::vector<gamekit::Player> players;
    // The friend cell must be 0 or 1, so Elm's "yes" drops the whole line, as does the control
    // character in the last alias. Birch and Oak remain.
    EXPECT_TRUE(gamekit::ParsePlayersFile("G:2\tBirch\t1\nG:3\tOak\t0\nG:4\tElm\tyes\nG:5\tAs\x07h\t0\n", players));
    ASSERT_EQ(2u, players.size());
    EXPECT_TRUE(players[0].isFriend);
    EXPECT_EQ("Oak", players[1].alias);
    EXPECT_FALSE(players[1].isFriend);
}

TEST_F(GameKitFixture, LeaderboardsRankEachPlayersBestAndReportedScoresAreKept)
{
    WritePlayer("alias=Ash\nplayerID=G:1\nsignIn=yes\n");
    // Four woods lines name three players. G:2 counts once with its best value, so the ranking is
    // G:2 with 90, G:3 with 60 and G:1 with 40. The line of the other leaderboard must not reach
    // this ranking, although 999 would top it.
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

    // Turns the asynchronous call into a blocking one. The result is copied inside the handler
    // because its pointer is the kit's, and an error comes back as a default result with an empty
    // score list.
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
    // The range counts ranked players, not lines: 3 although four lines belong to woods.
    EXPECT_EQ(3u, all.maxRange);
    ASSERT_EQ(3u, all.scores.size());
    EXPECT_EQ("G:2", all.scores[0].playerID);
    EXPECT_EQ(90, all.scores[0].value);
    EXPECT_EQ(3, all.scores[2].rank);
    ASSERT_TRUE(all.hasLocalScore);
    EXPECT_EQ(40, all.localScore.value);
    EXPECT_EQ(3, all.localScore.rank);
    // Ranks start at 1, so a range from 1 with a count of 1 is the leader alone.
    const gamekit::LeaderboardResult first = load(1, 1);
    ASSERT_EQ(1u, first.scores.size());
    EXPECT_EQ("G:2", first.scores[0].playerID);
    EXPECT_TRUE(load(-3, 5).scores.empty()) << "a negative range answers an empty list";
    EXPECT_TRUE(load(1, 0).scores.empty());

    // The report names no player and is credited to the signed-in one, G:1. Its 75 beats the
    // stored 40 and falls between 90 and 60, which moves the local rank from 3 to 2.
    gamekit::Score report;
    report.leaderboardIdentifier = "woods";
    report.value = 75;
    std::promise<bool> reported;
    gamekit::ReportScore(report, [&](const gamekit::Error* error) { reported.set_value(error == nullptr); });
    EXPECT_TRUE(reported.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
    // No partly written scores file may stay beside the real one once the report has been
    // answered.
    EXPECT_FALSE(std::filesystem::exists(folder / "scores.txt.part"));
    const gamekit::LeaderboardResult after = load(1, 10);
    ASSERT_TRUE(after.hasLocalScore);
    EXPECT_EQ(75, after.localScore.value);
    EXPECT_EQ(2, after.localScore.rank);

    // A full file is refused, not rewritten cut short.
    const std::string full(gamekit::kMaxScoresFileBytes - 4, '#');
    // The file is four bytes short of the limit, and a new score line needs more than four, so the
    // report can't fit. Binary mode keeps the size on disk equal to the string's length for the
    // comparison below.
    std::ofstream(folder / "scores.txt", std::ios::binary | std::ios::trunc) << full;
    std::promise<bool> refused;
    gamekit::ReportScore(report, [&](const gamekit::Error* error) { refused.set_value(error != nullptr); });
    EXPECT_TRUE(refused.get_future().get());
    gamekit::LocalPlayer::WaitForHandlers();
    EXPECT_EQ(full.size(), std::filesystem::file_size(folder / "scores.txt"));

    std::promise<std::vector<gamekit::Player>> users;
    // The answer follows the order of the request, not of the file: Oak comes first although
    // players.txt lists Birch before it.
    gamekit::LoadPlayers({"G:3", "G:404", "G:2"}, [&](const std::vector<gamekit::Player>* found, const gamekit::Error*)
                         { users.set_value(found != nullptr ? *found : std::vector<gamekit::Player>{}); });
    const std::vector<gamekit::Player> known = users.get_future().get();
    gamekit::LocalPlayer::WaitForHandlers();
    ASSERT_EQ(2u, known.size()) << "unknown identifiers are left out";
    EXPECT_EQ("Oak", known[0].alias);
    EXPECT_EQ("Birch", known[1].alias);
}

// A PNG of the given size (header, one compressed row set, end): enough for the kit, which
// only reads the header.
std::string TinyPng(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // PNG stores numbers with the highest byte first, so 76 becomes the bytes 00 00 00 4C.
    auto bigEndian = [&](uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    // The header chunk holds 13 bytes: four each for width and height, and the five that follow
    // them.
    bigEndian(13);
    png += "IHDR";
    bigEndian(width);
    bigEndian(height);
    // The explicit length is needed because three of these bytes are zero; without it the string
    // would end after the second one.
    png += std::string("\x08\x06\x00\x00\x00", 5);
    bigEndian(0); // the checksum is not the kit's business
    return png;
}

TEST(GameKitImageTest, PngSizesAreReadInsideTheLimits)
{
    // Both ends are covered: 1 and 4096 pass, 0 and 5000 do not. The all-ones size would be -1 if
    // it were read as a signed number. Width ends at byte 20 and height at byte 24, so cutting the
    // data to 23 bytes loses the last byte of the height.
    struct Case
    {
        std::string bytes;
        bool ok;
        int width;
        int height;
    };
    const Case cases[] = {
        {TinyPng(76, 40), true, 76, 40},
        {TinyPng(1, 1), true, 1, 1},
        {TinyPng(4096, 4096), true, 4096, 4096},
        {TinyPng(0, 5), false, 0, 0},
        {TinyPng(5000, 5), false, 0, 0},
        {TinyPng(0xFFFFFFFFu, 0xFFFFFFFFu), false, 0, 0},
        {TinyPng(8, 8).substr(0, 23), false, 0, 0},
        {"GIF89a" + std::string(30, '\0'), false, 0, 0},
        {std::string(), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int width = 0;
        int height = 0;
        EXPECT_EQ(c.ok, gamekit::ReadPngSize(c.bytes, width, height)) << c.bytes.size();
        if (c.ok)
        {
            EXPECT_EQ(c.width, width);
            EXPECT_EQ(c.height, height);
        }
    }
}

TEST(GameKitDescriptionsFileTest, WholeCheckedLinesCountAndImageNamesArePlain)
{
    std::vector<gamekit::AchievementDescription> descriptions;
    // Eight lines leave four records. Too few cells, a hidden flag of 2, negative points and a
    // control character each drop a line. A bad image name does not: the escape and dot lines stay
    // with an empty image.
    EXPECT_TRUE(gamekit::ParseDescriptionsFile("first\tFirst burn\tYou burnt wood\tBurn some wood\t0\t10\tfirst.png\r\n"
                                               "secret\tSecret\tFound it\t???\t1\t5\t\n"
                                               "short\tToo few cells\n"
                                               "hidden\tBad flag\ta\tb\t2\t5\n"
                                               "points\tNegative\ta\tb\t0\t-1\n"
                                               "bell\tBell\x07\ta\tb\t0\t1\n"
                                               "escape\tEscape\ta\tb\t0\t1\t../player.txt\n"
                                               "dot\tDot\ta\tb\t0\t1\t.hidden.png\n",
                                               descriptions));
    ASSERT_EQ(4u, descriptions.size());
    EXPECT_EQ("first", descriptions[0].identifier);
    EXPECT_EQ("First burn", descriptions[0].title);
    EXPECT_EQ("You burnt wood", descriptions[0].achievedDescription);
    EXPECT_EQ("Burn some wood", descriptions[0].unachievedDescription);
    EXPECT_FALSE(descriptions[0].isHidden);
    EXPECT_EQ(10, descriptions[0].maximumPoints);
    EXPECT_EQ("first.png", descriptions[0].image);
    EXPECT_TRUE(descriptions[1].isHidden);
    EXPECT_EQ("", descriptions[1].image);
    EXPECT_EQ("escape", descriptions[2].identifier);
    EXPECT_EQ("", descriptions[2].image) << "an image name with folder parts is not used";
    EXPECT_EQ("", descriptions[3].image) << "nor a hidden file";
}

TEST_F(GameKitFixture, FriendsPhotosAndDescriptionsComeFromTheFolder)
{
    WritePlayer("alias=Ash\nplayerID=G:1\nsignIn=yes\nphoto=ash.png\n");
    // The photo cell may be left out, as for Oak. Elm's photo points outside the folder, so the
    // friend is kept but the photo name is not.
    std::ofstream(folder / "players.txt") << "G:2\tBirch\t1\tbirch.png\nG:3\tOak\t0\nG:4\tElm\t1\t../ash.png\n";
    std::ofstream(folder / "descriptions.txt") << "first\tFirst\ta\tb\t0\t10\tfirst.png\nsecond\tSecond\ta\tb\t0\t5\tnone.png\n";
    std::ofstream(folder / "ash.png", std::ios::binary) << TinyPng(64, 64);
    std::ofstream(folder / "birch.png", std::ios::binary) << TinyPng(32, 16);
    std::ofstream(folder / "first.png", std::ios::binary) << TinyPng(8, 8);
    gamekit::SetSettings({folder.string()});
    ASSERT_TRUE(gamekit::LoadFramework(gamekit::kFrameworkPath));
    gamekit::LocalPlayer* local = gamekit::LocalPlayer::localPlayer();
    std::promise<void> signedIn;
    local->setAuthenticateHandler([&](gamekit::ViewController*, const gamekit::Error*) { signedIn.set_value(); });
    signedIn.get_future().get();

    // Takes any call that accepts a photo handler and waits for its answer as a pair of sizes. An
    // error becomes 0 by 0, which no readable image can have, since a PNG of zero width is
    // refused.
    auto photoOf = [](auto load)
    {
        std::promise<std::pair<int, int>> answer;
        load([&](const gamekit::Image* image, const gamekit::Error* error)
             {
                 answer.set_value(image != nullptr && error == nullptr ? std::make_pair(image->width, image->height)
                                                                       : std::make_pair(0, 0));
             });
        return answer.get_future().get();
    };
    EXPECT_EQ(std::make_pair(64, 64), photoOf([&](gamekit::PhotoHandler h) { local->loadPhotoForSize(0, h); }));

    // The newer call answers the friends' records; the older one their identifiers.
    ASSERT_TRUE(local->respondsToLoadFriendPlayers());
    std::promise<std::vector<gamekit::Player>> friends;
    local->loadFriendPlayers([&](const std::vector<gamekit::Player>* players, const gamekit::Error*)
                             { friends.set_value(players != nullptr ? *players : std::vector<gamekit::Player>{}); });
    const std::vector<gamekit::Player> friendList = friends.get_future().get();
    // Birch and Elm carry the friend flag 1; Oak is known to the kit but is no friend.
    ASSERT_EQ(2u, friendList.size());
    EXPECT_EQ("Birch", friendList[0].alias);
    EXPECT_EQ("birch.png", friendList[0].photo);
    EXPECT_EQ("", friendList[1].photo) << "a photo name with folder parts is not kept";
    EXPECT_EQ(std::make_pair(32, 16),
              photoOf([&](gamekit::PhotoHandler h) { gamekit::LoadPlayerPhoto(friendList[0], h); }));
    // Elm's photo name was emptied on reading, so asking for the photo gives an error and not the
    // local player's ash.png.
    EXPECT_EQ(std::make_pair(0, 0), photoOf([&](gamekit::PhotoHandler h) { gamekit::LoadPlayerPhoto(friendList[1], h); }));

    // The same folder is set again with just the newer call switched off. The player obtained
    // earlier stays in use, so a change of settings must not end its sign-in.
    gamekit::Settings older{folder.string()};
    older.newerFriendCalls = false;
    gamekit::SetSettings(older);
    EXPECT_FALSE(local->respondsToLoadFriendPlayers());
    std::promise<std::vector<std::string>> identifiers;
    local->loadFriends([&](const std::vector<std::string>* ids, const gamekit::Error*)
                       { identifiers.set_value(ids != nullptr ? *ids : std::vector<std::string>{}); });
    EXPECT_EQ((std::vector<std::string>{"G:2", "G:4"}), identifiers.get_future().get());

    std::promise<std::vector<gamekit::AchievementDescription>> loaded;
    gamekit::LoadAchievementDescriptions(
        [&](const std::vector<gamekit::AchievementDescription>* list, const gamekit::Error*)
        { loaded.set_value(list != nullptr ? *list : std::vector<gamekit::AchievementDescription>{}); });
    const std::vector<gamekit::AchievementDescription> descriptions = loaded.get_future().get();
    // Both descriptions load although none.png does not exist; the missing file matters only when
    // the image itself is asked for.
    ASSERT_EQ(2u, descriptions.size());
    EXPECT_EQ(std::make_pair(8, 8),
              photoOf([&](gamekit::PhotoHandler h) { gamekit::LoadDescriptionImage(descriptions[0], h); }));
    EXPECT_EQ(std::make_pair(0, 0),
              photoOf([&](gamekit::PhotoHandler h) { gamekit::LoadDescriptionImage(descriptions[1], h); }))
        << "a missing image file is an error";
    gamekit::LocalPlayer::WaitForHandlers();
}
} // namespace gamekit_test
