#pragma once

// The Game Center kit as the engine calls it. On a device the kit is a system framework
// loaded at run time; here it is a local player kept in a folder, or absent:
// - no folder configured (or one without "player.txt"): the framework does not load and
//   every class is missing;
// - "player.txt" holds the player ("key=value" lines: alias, playerID, underage (0/1) and
//   signIn: "yes" when asking to authenticate succeeds). The file is untrusted input:
//   at most kMaxPlayerFileBytes are read, unknown keys and bad lines are ignored.
// Completion handlers run on a thread of the kit's own, as on the device.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace gamekit
{
constexpr size_t kMaxPlayerFileBytes = 64 * 1024;
constexpr const char* kFrameworkPath = "/System/Library/Frameworks/GameKit.framework";

struct Settings
{
    std::string folder; // empty: no Game Center
    // Whether the local player answers the newer friend call (players with their details)
    // or only the older one (identifiers), as the kit of an older system does.
    bool newerFriendCalls = true;
};
void SetSettings(const Settings& settings);
const Settings& GetSettings();

struct PlayerRecord
{
    std::string alias;
    std::string playerID;
    bool underage = false;
    bool signIn = false;
    std::string photo; // the photo's file name in the kit folder, or empty
};
// Parses the player file's text; false when nothing usable was in it.
bool ParsePlayerFile(std::string_view text, PlayerRecord& record);

// The framework at path: loads when it is the kit's path and a player file is configured.
bool LoadFramework(const char* path);
// Whether the framework is loaded now (its classes exist).
bool IsFrameworkLoaded();

struct Error
{
    int code = 0;
    std::string localizedDescription;
};

// A player's photo or a description's image: a PNG file in the kit folder named by a plain
// file name (no folder parts), at most kMaxImageFileBytes, its size taken from the PNG
// header (1 to kMaxImageSide pixels a side).
constexpr size_t kMaxImageFileBytes = 4 * 1024 * 1024;
constexpr int kMaxImageSide = 4096;
struct Image
{
    int width = 0;
    int height = 0;
    std::string png;
};
// The size a PNG's header gives; false when the bytes are not a PNG or the size is outside
// 1..kMaxImageSide.
bool ReadPngSize(std::string_view bytes, int& width, int& height);
using PhotoHandler = std::function<void(const Image* photo, const Error* error)>;

class ViewController;

// An achievement of the local player, kept in "achievements.txt" beside the player file:
// one "identifier<TAB>percent<TAB>seconds since 1970" line each. At most
// kMaxAchievementsFileBytes are read and kMaxAchievements kept; malformed lines are skipped.
constexpr size_t kMaxAchievementsFileBytes = 1024 * 1024;
constexpr size_t kMaxAchievements = 4096;

struct Achievement
{
    std::string identifier;
    double percentComplete = 0.0;
    int64_t lastReportedDate = 0;
    bool showsCompletionBanner = false;
    bool isHidden = false;
    bool isCompleted() const { return percentComplete >= 100.0; }
};
bool ParseAchievementsFile(std::string_view text, std::vector<Achievement>& achievements);
std::string FormatAchievementsFile(const std::vector<Achievement>& achievements);

using AchievementsHandler = std::function<void(const std::vector<Achievement>* achievements, const Error* error)>;
using CompletionHandler = std::function<void(const Error* error)>;
// The local player's achievements (an error while not authenticated); on the kit's thread.
void LoadAchievements(AchievementsHandler handler);
// Stores the achievement's progress (the file is rewritten whole).
void ReportAchievement(const Achievement& achievement, CompletionHandler handler);
void ResetAchievements(CompletionHandler handler);
// The game's achievement descriptions, kept in "descriptions.txt": one "identifier<TAB>title
// <TAB>achieved text<TAB>unachieved text<TAB>hidden (0/1)<TAB>points<TAB>image file" line each
// (the image cell may be empty). At most kMaxDescriptionsFileBytes are read and
// kMaxDescriptions kept; malformed lines are skipped. Texts hold no control characters.
constexpr size_t kMaxDescriptionsFileBytes = 256 * 1024;
constexpr size_t kMaxDescriptions = 1024;
struct AchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool isHidden = false;
    int32_t maximumPoints = 0;
    std::string image;
};
bool ParseDescriptionsFile(std::string_view text, std::vector<AchievementDescription>& descriptions);
using DescriptionsHandler =
    std::function<void(const std::vector<AchievementDescription>* descriptions, const Error* error)>;
// The descriptions (an error while not authenticated); on the kit's thread.
void LoadAchievementDescriptions(DescriptionsHandler handler);
// The description's image (an error when it has none or it cannot be read).
void LoadDescriptionImage(const AchievementDescription& description, PhotoHandler handler);

// Leaderboard scores, kept in "scores.txt": one "leaderboard<TAB>playerID<TAB>value<TAB>seconds
// since 1970" line each (reported scores are appended, written aside and renamed); titles in
// "leaderboards.txt", one "identifier<TAB>title" line each. Ranks count from the highest value.
// At most kMaxScoresFileBytes are read and kMaxScores kept; malformed lines are skipped.
constexpr size_t kMaxScoresFileBytes = 1024 * 1024;
constexpr size_t kMaxScores = 16384;

struct Score
{
    std::string leaderboardIdentifier;
    std::string playerID;
    int64_t value = 0;
    int64_t date = 0;
    std::string formattedValue;
    int32_t rank = 0;
};
bool ParseScoresFile(std::string_view text, std::vector<Score>& scores);

struct LeaderboardQuery
{
    std::string identifier;
    int32_t timeScope = 2;   // 0 today, 1 this week, 2 all time
    int32_t playerScope = 0; // 0 everybody, 1 friends only
    int32_t rangeFrom = 1;   // 1-based
    int32_t rangeCount = 10;
    std::vector<std::string> playerIDs; // when not empty, only these players
};

struct LeaderboardResult
{
    std::string title;
    std::vector<Score> scores;
    bool hasLocalScore = false;
    Score localScore;
    uint32_t maxRange = 0;
};
using LeaderboardHandler = std::function<void(const LeaderboardResult* result, const Error* error)>;
// The scores the query asks for (an error while not authenticated); a range that starts
// below 1 or counts nothing answers no scores.
void LoadScores(const LeaderboardQuery& query, LeaderboardHandler handler);
// Appends the local player's score (its player and date are the kit's).
void ReportScore(const Score& score, CompletionHandler handler);
// Tests: what the last score load asked for.
LeaderboardQuery GetLastLeaderboardQuery();
// Tests: the next `times` calls of the operation ("loadScores", "loadPlayers", "loadPhoto")
// answer with the error instead of their result.
void ScriptKitError(const std::string& operation, const Error& error, int times = 1);

// Other players, kept in "players.txt": one "playerID<TAB>alias<TAB>friend (0/1)" line each,
// optionally followed by "<TAB>photo file".
constexpr size_t kMaxPlayersFileBytes = 256 * 1024;
constexpr size_t kMaxPlayers = 4096;
struct Player
{
    std::string playerID;
    std::string alias;
    bool isFriend = false;
    std::string photo;
};
// The player's photo (an error when it has none or it cannot be read); on the kit's thread.
void LoadPlayerPhoto(const Player& player, PhotoHandler handler);
bool ParsePlayersFile(std::string_view text, std::vector<Player>& players);
// The known players among the identifiers, in the order asked (unknown ones are left out).
void LoadPlayers(const std::vector<std::string>& playerIDs,
                 std::function<void(const std::vector<Player>* players, const Error* error)> handler);

class LocalPlayer
{
public:
    using AuthenticateHandler = std::function<void(ViewController* viewController, const Error* error)>;
    using PhotoHandler = gamekit::PhotoHandler;
    using PlayersHandler = std::function<void(const std::vector<Player>* players, const Error* error)>;
    using IdentifiersHandler = std::function<void(const std::vector<std::string>* identifiers, const Error* error)>;

    // The one local player, or null when the class is missing.
    static LocalPlayer* localPlayer();

    bool isAuthenticated() const;
    // Empty when unknown (the device answers nil).
    std::string alias() const;
    std::string playerID() const;
    bool isUnderage() const;
    bool respondsToSetAuthenticateHandler() const { return true; }
    // Reads the player file and answers on the kit's thread.
    void setAuthenticateHandler(AuthenticateHandler handler);
    void loadPhotoForSize(int size, PhotoHandler handler);
    // Friends: the newer call answers the friends' records, the older one their identifiers.
    bool respondsToLoadFriendPlayers() const;
    void loadFriendPlayers(PlayersHandler handler);
    void loadFriends(IdentifiersHandler handler);

    // Tests and the program's end: waits until every handler started so far has run.
    static void WaitForHandlers();
    // Tests and shutdown: forgets the player (the next localPlayer reads the folder again).
    static void Reset();
};

// Screens the bridge presents (recorded; nothing is drawn here).
class ViewController
{
public:
    virtual ~ViewController() = default;
};
} // namespace gamekit
