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

void GameKitDescriptionsFileFuzzInitialize() {}

int GameKitDescriptionsFileFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<gamekit::AchievementDescription> descriptions;
    gamekit::ParseDescriptionsFile(text, descriptions);
    if (descriptions.size() > gamekit::kMaxDescriptions)
        std::abort();
    for (const gamekit::AchievementDescription& description : descriptions)
    {
        if (description.maximumPoints < 0 || description.image.find('/') != std::string::npos)
            std::abort();
        for (unsigned char c : description.identifier + description.title + description.achievedDescription +
                                   description.unachievedDescription + description.image)
            if (c < 0x20 || c == 0x7F)
                std::abort();
    }
    // The same bytes as an image file: a size is only ever answered inside the limits.
    int width = 0;
    int height = 0;
    if (gamekit::ReadPngSize(text, width, height) &&
        (width < 1 || height < 1 || width > gamekit::kMaxImageSide || height > gamekit::kMaxImageSide))
        std::abort();
    return 0;
}
