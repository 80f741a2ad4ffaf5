/*
 * Stands in for Game Center with plain text files in the settings folder. SetSettings names the
 * folder, LoadFramework checks that player.txt is there, localPlayer makes the player, and
 * setAuthenticateHandler signs in; score, friend and achievement calls answer an error until then.
 * Calls that take a handler go through RunOnKitThread, so they return at once and the handler runs
 * on another thread, with gMutex released. Pointers handed to a handler are to be used during the
 * call, as the results are mostly locals of that thread.
 */
#include "Platform/GameKit/GameKit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Threads/SizedThread.h"

namespace gamekit
{
namespace
{
// Guards the state below and the kit's text files. It is not recursive: path and file helpers such
// as PlayerFilePath and ReadPlayerFile must not lock it, because their callers already hold it.
std::mutex gMutex;
Settings gSettings;
bool gLoaded = false;
std::unique_ptr<LocalPlayer> gPlayer;
// Replaced at each sign-in attempt, also a failed one, which is why the getters look at
// gAuthenticated first.
PlayerRecord gRecord;
bool gAuthenticated = false;

// Handlers in flight, for WaitForHandlers.
std::mutex gPendingMutex;
std::condition_variable gPendingDone;
// Has its own mutex, apart from gMutex, so that a waiting thread does not hold up the work it
// waits for.
int gPending = 0;

std::string PlayerFilePath()
{
    return gSettings.folder.empty() ? std::string() : (std::filesystem::path(gSettings.folder) / "player.txt").string();
}

bool ReadPlayerFile(PlayerRecord& record)
{
    const std::string path = PlayerFilePath();
    if (path.empty())
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // The buffer starts at the cap and shrinks to what was read. A shorter file sets the stream's
    // fail state, but gcount() still holds the number of bytes; a longer file is cut at the cap.
    std::string text(kMaxPlayerFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return ParsePlayerFile(text, record);
}

std::string ReadKitFile(const char* name, size_t maxBytes);
void AnswerImage(const std::string& fileName, const PhotoHandler& handler);
// Without extern, a const object would need its value here. The definition stands further down,
// next to the achievement code.
extern const Error kNotAuthenticated;

// The error to answer and how many more times, by operation name. The names asked for are
// "loadScores", "loadPlayers" and "loadPhoto".
std::map<std::string, std::pair<Error, int>> gScriptedErrors; // under gMutex
LeaderboardQuery gLastQuery;                                  // under gMutex

// Whether the operation was told to fail now (the error to answer, when so).
bool TakeScriptedError(const char* operation, Error& error)
{
    // Takes gMutex itself, so callers ask before they lock it.
    std::lock_guard<std::mutex> lock(gMutex);
    auto found = gScriptedErrors.find(operation);
    if (found == gScriptedErrors.end() || found->second.second <= 0)
        return false;
    error = found->second.first;
    // With a count of 2, the first call leaves 1, the second removes the entry, and the third runs
    // as usual.
    if (--found->second.second == 0)
        gScriptedErrors.erase(found);
    return true;
}

// Runs the handler on a thread of the kit's own.
void RunOnKitThread(std::function<void()> work)
{
    {
        // Counted before the thread starts, so a WaitForHandlers call made right after this one
        // already sees the work.
        std::lock_guard<std::mutex> lock(gPendingMutex);
        ++gPending;
    }
    platform::SizedThread(
        128 * 1024,
        [work = std::move(work)]
        {
            work();
            // The count falls after work has returned, so a finished wait means that the handlers
            // have ended and not just begun.
            std::lock_guard<std::mutex> lock(gPendingMutex);
            --gPending;
            gPendingDone.notify_all();
        })
        .detach();
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Lines are split at '\n', so a file with CRLF endings leaves '\r' at the end of a value:
    // "Ann\r" becomes "Ann".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}
} // namespace

// Does not look at the files: gLoaded keeps its value until LoadFramework runs again, so settings
// come first.
void SetSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings = settings;
}

const Settings& GetSettings()
{
    return gSettings;
}

// Reads "key=value" lines into record and returns whether at least one known key was taken. Fields
// without a line keep the value they had, a repeated key takes its last value, and unknown keys
// are skipped.
bool ParsePlayerFile(std::string_view text, PlayerRecord& record)
{
    bool any = false;
    text = text.substr(0, kMaxPlayerFileBytes);
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The first '=' splits the line, so "alias = A=B" gives the key "alias" and the value
        // "A=B".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        // Names are shown to scripts and players: no control characters.
        bool printable = true;
        // Bytes from 0x80 up pass, so names in UTF-8 are kept.
        for (unsigned char c : value)
            printable = printable && c >= 0x20 && c != 0x7F;
        if (!printable)
            continue;
        // The two flags differ in what they accept: underage takes "1" or "yes", signIn takes
        // "yes" alone, so "signIn=1" means no sign-in.
        if (key == "alias")
            record.alias = value;
        else if (key == "playerID")
            record.playerID = value;
        else if (key == "underage")
            record.underage = value == "1" || value == "yes";
        else if (key == "signIn")
            record.signIn = value == "yes";
        else if (key == "photo")
            record.photo = value;
        else
            continue;
        any = true;
    }
    return any;
}

bool LoadFramework(const char* path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Another path, or null, answers false but leaves an already loaded kit loaded.
    if (path == nullptr || std::string_view(path) != kFrameworkPath)
        return false;
    const std::string file = PlayerFilePath();
    std::error_code error;
    // The overload with an error code answers false for a missing or unreadable file where the
    // other one could throw.
    gLoaded = !file.empty() && std::filesystem::is_regular_file(file, error);
    return gLoaded;
}

bool IsFrameworkLoaded()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gLoaded;
}

// Makes the player on first use. gPlayer owns it, so the pointer is good until Reset.
LocalPlayer* LocalPlayer::localPlayer()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoaded)
        return nullptr;
    if (gPlayer == nullptr)
    {
        gPlayer.reset(new LocalPlayer());
        // A new player starts signed out, whatever record the one before it left behind.
        gRecord = PlayerRecord();
        gAuthenticated = false;
    }
    return gPlayer.get();
}

bool LocalPlayer::isAuthenticated() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gAuthenticated;
}

std::string LocalPlayer::alias() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    // After a failed sign-in the record may still hold an alias, which must not show.
    return gAuthenticated ? gRecord.alias : std::string();
}

std::string LocalPlayer::playerID() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gAuthenticated ? gRecord.playerID : std::string();
}

bool LocalPlayer::isUnderage() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gAuthenticated && gRecord.underage;
}

// Signs in and answers the handler once; the handler is not kept for later changes. Calling it
// again reads player.txt anew, so a changed file can sign the player in or out.
void LocalPlayer::setAuthenticateHandler(AuthenticateHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            PlayerRecord record;
            bool signedIn = false;
            {
                // The record and the flag change under one lock, so no getter sees a new record
                // with the old flag.
                std::lock_guard<std::mutex> lock(gMutex);
                signedIn = ReadPlayerFile(record) && record.signIn;
                gRecord = record;
                gAuthenticated = signedIn;
            }
            // Lives on this thread's stack, so a handler that wants to keep the error has to copy
            // it.
            Error error{2, "The requested operation has been cancelled."};
            handler(nullptr, signedIn ? nullptr : &error);
        });
}

// The size is ignored and the image is answered as the file holds it.
void LocalPlayer::loadPhotoForSize(int, PhotoHandler handler)
{
    std::string photo;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copied at the time of the call, so a sign-in that happens before the thread runs does
        // not change which photo is answered.
        photo = gRecord.photo;
    }
    RunOnKitThread([photo, handler = std::move(handler)] { AnswerImage(photo, handler); });
}

bool LocalPlayer::respondsToLoadFriendPlayers() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gSettings.newerFriendCalls;
}

void LocalPlayer::loadFriendPlayers(PlayersHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            std::vector<Player> friends;
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                // Being signed in decides between a list and an error. A missing players.txt still
                // gives an empty list, since it reads as empty text.
                ok = gAuthenticated;
                std::vector<Player> known;
                if (ok)
                    ParsePlayersFile(ReadKitFile("players.txt", kMaxPlayersFileBytes), known);
                for (const Player& player : known)
                    if (player.isFriend)
                        friends.push_back(player);
            }
            handler(ok ? &friends : nullptr, ok ? nullptr : &kNotAuthenticated);
        });
}

void LocalPlayer::loadFriends(IdentifiersHandler handler)
{
    // Reuses the friend lookup and keeps just the identifiers. The handler runs inside the inner
    // one, on the same thread, and gets the same error pointer.
    loadFriendPlayers(
        [handler = std::move(handler)](const std::vector<Player>* players, const Error* error)
        {
            std::vector<std::string> identifiers;
            if (players != nullptr)
                for (const Player& player : *players)
                    identifiers.push_back(player.playerID);
            handler(players != nullptr ? &identifiers : nullptr, error);
        });
}

// Must not be called from a handler: that handler's own work is still counted, so the count could
// not reach zero.
void LocalPlayer::WaitForHandlers()
{
    std::unique_lock<std::mutex> lock(gPendingMutex);
    gPendingDone.wait(lock, [] { return gPending == 0; });
}

void LocalPlayer::Reset()
{
    // Waits before taking gMutex, because work in flight needs that mutex to finish. The other
    // order could block both sides.
    WaitForHandlers();
    std::lock_guard<std::mutex> lock(gMutex);
    // Pointers from localPlayer() dangle from here on. The settings, the scripted errors and the
    // last query stay as they are.
    gPlayer.reset();
    gLoaded = false;
    gAuthenticated = false;
}
namespace
{
std::string AchievementsFilePath()
{
    return gSettings.folder.empty() ? std::string()
                                    : (std::filesystem::path(gSettings.folder) / "achievements.txt").string();
}

// False means that there is no folder. A missing file counts as an empty list, which is what lets
// the first report create it.
bool ReadAchievements(std::vector<Achievement>& achievements)
{
    const std::string path = AchievementsFilePath();
    if (path.empty())
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return true; // none yet
    std::string text(kMaxAchievementsFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    ParseAchievementsFile(text, achievements);
    return true;
}

bool WriteAchievements(const std::vector<Achievement>& achievements)
{
    const std::string path = AchievementsFilePath();
    if (path.empty())
        return false;
    // Written aside and renamed, so a reader never sees half a file.
    const std::string part = path + ".part";
    {
        // The inner block closes the stream, and so flushes it, before the rename below. The
        // folder itself must exist, as opening a file does not make it.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << FormatAchievementsFile(achievements);
        if (!file)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    return !error;
}

// Takes 1 to 256 bytes without control characters. Tabs and line breaks are among those refused,
// so an accepted identifier cannot split a row of the tab-separated files.
bool IsSafeIdentifier(std::string_view identifier)
{
    if (identifier.empty() || identifier.size() > 256)
        return false;
    for (unsigned char c : identifier)
    {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

extern const Error kNotAuthenticated;
// Reports and resets answer with this error also when the cause is another one, such as a file
// that cannot be written.
const Error kNotAuthenticated{6, "The requesting application is not recognized by Game Center."};
} // namespace

// Reads rows of identifier, percent and an optional date, adding to what achievements already
// holds. Rows without a tab, with a refused identifier or without a finite number are skipped, and
// the rest are still read.
bool ParseAchievementsFile(std::string_view text, std::vector<Achievement>& achievements)
{
    text = text.substr(0, kMaxAchievementsFileBytes);
    // Reading ends once the list is full, so later rows are not looked at, not even those that
    // would replace an entry.
    while (!text.empty() && achievements.size() < kMaxAchievements)
    {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t first = line.find('\t');
        if (first == std::string_view::npos)
            continue;
        const size_t second = line.find('\t', first + 1);
        const std::string_view identifier = line.substr(0, first);
        // In "ab\t50\t7" the tabs are at 2 and 5, so the percent is the 5 - 2 - 1 = 2 characters
        // from 3: "50". It is copied because strtod needs a terminated string.
        const std::string percent(line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                           : second - first - 1));
        if (!IsSafeIdentifier(identifier))
            continue;
        char* stop = nullptr;
        const double value = std::strtod(percent.c_str(), &stop);
        // Any finite percent is kept, as it was reported: 100 and more counts as completed.
        if (stop == percent.c_str() || !std::isfinite(value))
            continue;
        Achievement achievement;
        achievement.identifier = identifier;
        achievement.percentComplete = value;
        if (second != std::string_view::npos)
        {
            const std::string date(line.substr(second + 1));
            // Text that is not a number gives the date 0; the row is kept.
            achievement.lastReportedDate = std::strtoll(date.c_str(), nullptr, 10);
        }
        // For a repeated identifier the later row wins but keeps the earlier one's place.
        bool replaced = false;
        for (Achievement& existing : achievements)
        {
            if (existing.identifier == achievement.identifier)
            {
                existing = achievement;
                replaced = true;
            }
        }
        if (!replaced)
            achievements.push_back(achievement);
    }
    return !achievements.empty();
}

std::string FormatAchievementsFile(const std::vector<Achievement>& achievements)
{
    std::string text;
    char number[64];
    for (const Achievement& achievement : achievements)
    {
        if (!IsSafeIdentifier(achievement.identifier))
            continue;
        // Seventeen significant digits bring a double back exactly when it is read again. The
        // longest row needs 24 characters for the percent, 20 for the date and 3 separators, which
        // fits in 64.
        std::snprintf(number, sizeof(number), "\t%.17g\t%lld\n", achievement.percentComplete,
                      static_cast<long long>(achievement.lastReportedDate));
        text += achievement.identifier;
        text += number;
    }
    return text;
}

void LoadAchievements(AchievementsHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            std::vector<Achievement> achievements;
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                // The file is read just when the player is signed in, as && stops at the first
                // false.
                ok = gAuthenticated && ReadAchievements(achievements);
            }
            handler(ok ? &achievements : nullptr, ok ? nullptr : &kNotAuthenticated);
        });
}

void ReportAchievement(const Achievement& achievement, CompletionHandler handler)
{
    RunOnKitThread(
        [achievement, handler = std::move(handler)]
        {
            bool ok = false;
            {
                // Held from reading to writing, so two reports on different threads cannot both
                // start from the same old list and lose one of the changes.
                std::lock_guard<std::mutex> lock(gMutex);
                std::vector<Achievement> achievements;
                // A percent that is not a finite number cannot be kept: the report fails.
                if (gAuthenticated && IsSafeIdentifier(achievement.identifier) &&
                    std::isfinite(achievement.percentComplete) && ReadAchievements(achievements))
                {
                    Achievement stored = achievement;
                    // Stored dates are the calendar's: the local store outlives the run.
                    stored.lastReportedDate = static_cast<int64_t>(std::time(nullptr));
                    bool replaced = false;
                    for (Achievement& existing : achievements)
                    {
                        if (existing.identifier == stored.identifier)
                        {
                            // The newest report wins even when its percent is lower: 40 after 75
                            // leaves 40.
                            existing = stored;
                            replaced = true;
                        }
                    }
                    if (!replaced && achievements.size() < kMaxAchievements)
                        achievements.push_back(stored);
                    ok = WriteAchievements(achievements);
                }
            }
            handler(ok ? nullptr : &kNotAuthenticated);
        });
}

void ResetAchievements(CompletionHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                // An empty list writes an empty file, which reads back as no achievements.
                ok = gAuthenticated && WriteAchievements({});
            }
            handler(ok ? nullptr : &kNotAuthenticated);
        });
}


namespace
{
// Joins the name without checking it. Callers pass fixed names, or an image name that
// IsSafeImageFileName has accepted.
std::string KitFilePath(const char* name)
{
    return gSettings.folder.empty() ? std::string() : (std::filesystem::path(gSettings.folder) / name).string();
}

// At most maxBytes of the kit file; empty when it is missing.
std::string ReadKitFile(const char* name, size_t maxBytes)
{
    const std::string path = KitFilePath(name);
    if (path.empty())
        return std::string();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string();
    std::string text(maxBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

// A plain file name in the kit folder: no folder parts, nothing hidden, no control characters.
bool IsSafeImageFileName(std::string_view name)
{
    // Refusing a leading dot rules out ".." as well as hidden files; the loop below refuses both
    // kinds of slash.
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (unsigned char c : name)
    {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

// Answers the named image file, or an error when there is none or it is not a usable PNG.
void AnswerImage(const std::string& fileName, const PhotoHandler& handler)
{
    // Static, so the pointer stays good after the handler returns.
    static const Error kNoImage{-1, "The image could not be loaded."};
    Image image;
    if (!IsSafeImageFileName(fileName))
        return handler(nullptr, &kNoImage);
    // Asks for one byte more than the cap, so an image that is too large shows as too large and is
    // refused instead of being answered cut short.
    image.png = ReadKitFile(fileName.c_str(), kMaxImageFileBytes + 1);
    if (image.png.size() > kMaxImageFileBytes || !ReadPngSize(image.png, image.width, image.height))
        return handler(nullptr, &kNoImage);
    handler(&image, nullptr);
}

// The tab-separated cells of each line, at most maxCells, handed to take until it says stop.
template <typename F>
void ForEachKitLine(std::string_view text, F&& take)
{
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The cells are views into text: whoever keeps one must copy it. An empty line gives a
        // single empty cell, which the callers' checks on the number of cells turn away.
        std::vector<std::string_view> cells;
        // A line with ten cells gives its first eight, and the rest is dropped.
        while (cells.size() < 8)
        {
            const size_t tab = line.find('\t');
            cells.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos)
                break;
            line = line.substr(tab + 1);
        }
        if (!take(cells))
            return;
    }
}

bool ParseKitInteger(std::string_view text, int64_t& value)
{
    // The longest value, "-9223372036854775808", has 20 characters.
    if (text.empty() || text.size() > 20)
        return false;
    const std::string copy(text);
    char* stop = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    const long long parsed = std::strtoll(copy.c_str(), &stop, 10);
    // The whole text must be used up: "12x" stops at the x and is refused. On failure value keeps
    // what it had.
    if (stop != copy.c_str() + copy.size() || errno != 0)
        return false;
    value = parsed;
    return true;
}

// The first usable row for the identifier gives the title, and without one the title is empty. The
// caller holds gMutex, as LoadScores does.
std::string LeaderboardTitle(const std::string& identifier)
{
    std::string title;
    // The text is a temporary that lives until this call ends, so the cells are valid inside the
    // lambda and the title is copied out of them.
    ForEachKitLine(ReadKitFile("leaderboards.txt", kMaxScoresFileBytes),
                   [&](const std::vector<std::string_view>& cells)
                   {
                       if (cells.size() >= 2 && cells[0] == identifier && IsSafeIdentifier(cells[1]))
                       {
                           title = cells[1];
                           return false;
                       }
                       return true;
                   });
    return title;
}
} // namespace

// Reads rows of leaderboard, player, value and date, such as "main\tp1\t1200\t1700000000". In the
// lambda, true moves on to the next row, also after a bad one, and false ends the reading at the
// cap.
bool ParseScoresFile(std::string_view text, std::vector<Score>& scores)
{
    ForEachKitLine(text.substr(0, kMaxScoresFileBytes),
                   [&](const std::vector<std::string_view>& cells)
                   {
                       Score score;
                       if (cells.size() < 4 || !IsSafeIdentifier(cells[0]) || !IsSafeIdentifier(cells[1]) ||
                           !ParseKitInteger(cells[2], score.value) || !ParseKitInteger(cells[3], score.date))
                           return true;
                       score.leaderboardIdentifier = cells[0];
                       score.playerID = cells[1];
                       scores.push_back(score);
                       return scores.size() < kMaxScores;
                   });
    return !scores.empty();
}

bool ParsePlayersFile(std::string_view text, std::vector<Player>& players)
{
    ForEachKitLine(text.substr(0, kMaxPlayersFileBytes),
                   [&](const std::vector<std::string_view>& cells)
                   {
                       // The friend flag must be exactly "0" or "1"; a row with anything else
                       // there is skipped whole.
                       if (cells.size() < 3 || !IsSafeIdentifier(cells[0]) || !IsSafeIdentifier(cells[1]) ||
                           (cells[2] != "0" && cells[2] != "1"))
                           return true;
                       Player player{std::string(cells[0]), std::string(cells[1]), cells[2] == "1", std::string()};
                       // A refused photo name costs the player just the photo, not the row.
                       if (cells.size() >= 4 && IsSafeImageFileName(cells[3]))
                           player.photo = cells[3];
                       players.push_back(std::move(player));
                       return players.size() < kMaxPlayers;
                   });
    return !players.empty();
}

LeaderboardQuery GetLastLeaderboardQuery()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gLastQuery;
}

void ScriptKitError(const std::string& operation, const Error& error, int times)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Setting an operation again replaces its error and count, and a count of zero or less removes
    // it.
    if (times > 0)
        gScriptedErrors[operation] = {error, times};
    else
        gScriptedErrors.erase(operation);
}

void LoadScores(const LeaderboardQuery& query, LeaderboardHandler handler)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Recorded on the caller's thread before the work starts, so the query can be read at once
        // and also when the load is scripted to fail.
        gLastQuery = query;
    }
    RunOnKitThread(
        [query, handler = std::move(handler)]
        {
            Error scripted;
            if (TakeScriptedError("loadScores", scripted))
                return handler(nullptr, &scripted);
            LeaderboardResult result;
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                ok = gAuthenticated;
                if (ok)
                {
                    std::vector<Score> all;
                    ParseScoresFile(ReadKitFile("scores.txt", kMaxScoresFileBytes), all);
                    const int64_t now = static_cast<int64_t>(std::time(nullptr));
                    // Scope 0 is the last day, scope 1 the last seven days, and other values take
                    // every date. At 1700000000, scope 0 starts at 1699913600.
                    const int64_t since = query.timeScope == 0 ? now - 86400 : query.timeScope == 1 ? now - 7 * 86400 : INT64_MIN;
                    // Each player's best score on the board within the time scope.
                    std::vector<Score> best;
                    for (const Score& score : all)
                    {
                        if (score.leaderboardIdentifier != query.identifier || score.date < since)
                            continue;
                        // An empty list of identifiers means no filter, not an empty result.
                        if (!query.playerIDs.empty() &&
                            std::find(query.playerIDs.begin(), query.playerIDs.end(), score.playerID) == query.playerIDs.end())
                            continue;
                        if (query.playerScope == 1 && score.playerID != gRecord.playerID)
                            continue; // no friends are kept here: only the local player
                        // Keeps one row for each player. The comparison is strict, so of two equal
                        // scores the row that comes first in the file stays, with its date.
                        auto same = std::find_if(best.begin(), best.end(),
                                                 [&](const Score& kept) { return kept.playerID == score.playerID; });
                        if (same == best.end())
                            best.push_back(score);
                        else if (score.value > same->value)
                            *same = score;
                    }
                    // The sort is stable, so tied players keep the order in which the file first
                    // names them. Ties still get ranks of their own: 300, 200 and 200 rank 1, 2
                    // and 3.
                    std::stable_sort(best.begin(), best.end(), [](const Score& a, const Score& b) { return a.value > b.value; });
                    for (size_t i = 0; i < best.size(); ++i)
                    {
                        best[i].rank = static_cast<int32_t>(i + 1);
                        best[i].formattedValue = std::to_string(best[i].value);
                        // Looked up over the whole ranking, so the local score is answered even
                        // when it lies outside the range asked for.
                        if (best[i].playerID == gRecord.playerID)
                        {
                            result.hasLocalScore = true;
                            result.localScore = best[i];
                        }
                    }
                    result.maxRange = static_cast<uint32_t>(best.size());
                    // Ranges count from 1: from 3 with a count of 2 takes indexes 2 and 3, so
                    // ranks 3 and 4. A start below 1 or a count of zero gives no scores, but the
                    // title, maxRange and local score are still filled.
                    if (query.rangeFrom >= 1 && query.rangeCount > 0)
                        for (size_t i = static_cast<size_t>(query.rangeFrom - 1);
                             i < best.size() && i < static_cast<size_t>(query.rangeFrom - 1) + static_cast<size_t>(query.rangeCount); ++i)
                            result.scores.push_back(best[i]);
                    result.title = LeaderboardTitle(query.identifier);
                }
            }
            handler(ok ? &result : nullptr, ok ? nullptr : &kNotAuthenticated);
        });
}

// Adds a row and leaves the older ones, since LoadScores picks the best one. The row carries the
// signed-in player's identifier and the current time, whatever the given score holds for them.
void ReportScore(const Score& score, CompletionHandler handler)
{
    RunOnKitThread(
        [score, handler = std::move(handler)]
        {
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                const std::string path = KitFilePath("scores.txt");
                if (gAuthenticated && !path.empty() && IsSafeIdentifier(score.leaderboardIdentifier) &&
                    IsSafeIdentifier(gRecord.playerID))
                {
                    // One byte more than the cap is read, so a full file is seen as full: it is
                    // refused rather than rewritten cut short, which would lose the scores past the cap.
                    std::string text = ReadKitFile("scores.txt", kMaxScoresFileBytes + 1);
                    // A file whose last line has no line break would otherwise run together with
                    // the new row.
                    if (!text.empty() && text.back() != '\n')
                        text.push_back('\n');
                    text += score.leaderboardIdentifier + "\t" + gRecord.playerID + "\t" + std::to_string(score.value) +
                            "\t" + std::to_string(static_cast<int64_t>(std::time(nullptr))) + "\n";
                    if (text.size() <= kMaxScoresFileBytes)
                    {
                        // Written aside and renamed, so a reader never sees half a file.
                        const std::string part = path + ".part";
                        {
                            std::ofstream file(part, std::ios::binary | std::ios::trunc);
                            file << text;
                            ok = static_cast<bool>(file);
                        }
                        std::error_code error;
                        // The old file is replaced only after the new one was written without an
                        // error.
                        if (ok)
                            std::filesystem::rename(part, path, error);
                        ok = ok && !error;
                    }
                }
            }
            handler(ok ? nullptr : &kNotAuthenticated);
        });
}

void LoadPlayers(const std::vector<std::string>& playerIDs,
                 std::function<void(const std::vector<Player>* players, const Error* error)> handler)
{
    RunOnKitThread(
        [playerIDs, handler = std::move(handler)]
        {
            Error scripted;
            if (TakeScriptedError("loadPlayers", scripted))
                return handler(nullptr, &scripted);
            std::vector<Player> found;
            bool ok = false;
            {
                // Locked after the scripted check, which takes the same mutex.
                std::lock_guard<std::mutex> lock(gMutex);
                ok = gAuthenticated;
                std::vector<Player> known;
                if (ok)
                    ParsePlayersFile(ReadKitFile("players.txt", kMaxPlayersFileBytes), known);
                // Answers in the order asked for. Unknown identifiers are left out and repeated
                // ones are answered again, so a caller matches players by identifier and not by
                // position.
                for (const std::string& id : playerIDs)
                    for (const Player& player : known)
                        if (player.playerID == id)
                        {
                            found.push_back(player);
                            break;
                        }
            }
            handler(ok ? &found : nullptr, ok ? nullptr : &kNotAuthenticated);
        });
}
// Reads the size from the start of a PNG and checks nothing after it. On failure width and height
// keep their values.
bool ReadPngSize(std::string_view bytes, int& width, int& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the signature (8), the chunk length (4), "IHDR" (4), the width (4) and the
    // height (4). The length is tested first, as the other tests read those bytes.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.substr(12, 4) != "IHDR")
        return false;
    auto bigEndian = [&](size_t at)
    {
        uint32_t value = 0;
        // The bytes 00 00 01 00 give 256. The cast to unsigned keeps a byte such as 0x80 from
        // turning negative and filling the upper bits.
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    const uint32_t w = bigEndian(16);
    const uint32_t h = bigEndian(20);
    // Compared while still unsigned: 0xFFFFFFFF is refused here, where as an int it would be -1
    // and pass an upper limit.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxImageSide) || h > static_cast<uint32_t>(kMaxImageSide))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

void LoadPlayerPhoto(const Player& player, PhotoHandler handler)
{
    RunOnKitThread(
        [photo = player.photo, handler = std::move(handler)]
        {
            Error scripted;
            // A scripted "loadPhoto" error is answered here, not by LocalPlayer::loadPhotoForSize.
            if (TakeScriptedError("loadPhoto", scripted))
                return handler(nullptr, &scripted);
            AnswerImage(photo, handler);
        });
}

bool ParseDescriptionsFile(std::string_view text, std::vector<AchievementDescription>& descriptions)
{
    // Looser than IsSafeIdentifier: an empty text is fine and up to 1024 bytes are taken, but
    // control characters are still refused.
    auto isText = [](std::string_view cell)
    {
        if (cell.size() > 1024)
            return false;
        for (unsigned char c : cell)
            if (c < 0x20 || c == 0x7F)
                return false;
        return true;
    };
    ForEachKitLine(text.substr(0, kMaxDescriptionsFileBytes),
                   [&](const std::vector<std::string_view>& cells)
                   {
                       AchievementDescription description;
                       int64_t points = 0;
                       // Six cells are required. The points are checked against the 32-bit range
                       // here, so the narrowing cast below cannot change them.
                       if (cells.size() < 6 || !IsSafeIdentifier(cells[0]) || !isText(cells[1]) || !isText(cells[2]) ||
                           !isText(cells[3]) || (cells[4] != "0" && cells[4] != "1") ||
                           !ParseKitInteger(cells[5], points) || points < 0 || points > INT32_MAX)
                           return true;
                       description.identifier = cells[0];
                       description.title = cells[1];
                       description.achievedDescription = cells[2];
                       description.unachievedDescription = cells[3];
                       description.isHidden = cells[4] == "1";
                       description.maximumPoints = static_cast<int32_t>(points);
                       // The seventh cell is optional, and a refused name leaves the description
                       // without an image.
                       if (cells.size() >= 7 && IsSafeImageFileName(cells[6]))
                           description.image = cells[6];
                       descriptions.push_back(std::move(description));
                       return descriptions.size() < kMaxDescriptions;
                   });
    return !descriptions.empty();
}

void LoadAchievementDescriptions(DescriptionsHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            std::vector<AchievementDescription> descriptions;
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                // A signed-in player without a descriptions file gets an empty list, not an error.
                ok = gAuthenticated;
                if (ok)
                    ParseDescriptionsFile(ReadKitFile("descriptions.txt", kMaxDescriptionsFileBytes), descriptions);
            }
            handler(ok ? &descriptions : nullptr, ok ? nullptr : &kNotAuthenticated);
        });
}

void LoadDescriptionImage(const AchievementDescription& description, PhotoHandler handler)
{
    // Copies just the image name into the work, so the description may go away before the thread
    // runs. An empty name is answered with the image error.
    RunOnKitThread([image = description.image, handler = std::move(handler)] { AnswerImage(image, handler); });
}
} // namespace gamekit
