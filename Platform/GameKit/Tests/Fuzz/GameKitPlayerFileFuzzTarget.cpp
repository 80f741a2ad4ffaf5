/*
 * Feeds arbitrary bytes to the kit's file parsers and aborts when a parsed result breaks a bound,
 * which is how the fuzzer learns of a failure. The entry points start from empty records, ignore
 * the parser's own verdict and check just what was kept, so refused input is an ordinary outcome.
 * The achievements target also formats its list and parses it again, and the scores target runs
 * one input through two parsers.
 */
#include "Platform/GameKit/Tests/Fuzz/GameKitPlayerFileFuzzTarget.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "Platform/GameKit/GameKit.h"

void GameKitPlayerFileFuzzInitialize() {}

int GameKitPlayerFileFuzzOneInput(const uint8_t* data, size_t size)
{
    gamekit::PlayerRecord record;
    gamekit::ParsePlayerFile(std::string_view(reinterpret_cast<const char*>(data), size), record);
    for (const std::string* text : {&record.alias, &record.playerID})
    {
        if (text->size() > gamekit::kMaxPlayerFileBytes)
            std::abort();
        for (unsigned char c : *text)
        {
            // Reading the text as unsigned char keeps a UTF-8 byte such as 0xC3 at 195; as a
            // signed char it would be negative and count as below 0x20.
            if (c < 0x20 || c == 0x7F)
                std::abort();
        }
    }
    return 0;
}

void GameKitAchievementsFileFuzzInitialize() {}

int GameKitAchievementsFileFuzzOneInput(const uint8_t* data, size_t size)
{
    std::vector<gamekit::Achievement> achievements;
    gamekit::ParseAchievementsFile(std::string_view(reinterpret_cast<const char*>(data), size), achievements);
    if (achievements.size() > gamekit::kMaxAchievements)
        std::abort();
    std::vector<gamekit::Achievement> again;
    gamekit::ParseAchievementsFile(gamekit::FormatAchievementsFile(achievements), again);
    if (again.size() != achievements.size())
        std::abort();
    for (size_t i = 0; i < again.size(); ++i)
    {
        // Percents are compared exactly, so formatting must lose no digits.
        if (again[i].identifier != achievements[i].identifier ||
            again[i].percentComplete != achievements[i].percentComplete)
            std::abort();
    }
    return 0;
}

void GameKitScoresFileFuzzInitialize() {}

int GameKitScoresFileFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<gamekit::Score> scores;
    gamekit::ParseScoresFile(text, scores);
    if (scores.size() > gamekit::kMaxScores)
        std::abort();
    std::vector<gamekit::Player> players;
    gamekit::ParsePlayersFile(text, players);
    if (players.size() > gamekit::kMaxPlayers)
        std::abort();
    for (const gamekit::Player& player : players)
        for (unsigned char c : player.alias + player.playerID)
            if (c < 0x20 || c == 0x7F)
                std::abort();
    return 0;
}
