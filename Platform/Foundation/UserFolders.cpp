/*
 * Works out where a game's preferences, data and caches live, and moves files there from the
 * engine's folder. SetUserFolderName turns the company and product into a relative path held in
 * process-wide state under gNameMutex, and GameUserFolder joins that path to a base taken from an
 * XDG variable or from HOME. MoveEngineFolderFiles has to run after the name is set, as it does
 * nothing while the name is still the engine's. Paths are computed afresh at each call, so a
 * caller that keeps one compares UserFolderNameGeneration to learn that it is out of date.
 */
#include "Platform/Foundation/UserFolders.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace foundation
{
namespace
{
constexpr size_t kMaxComponentBytes = 128;
constexpr const char kEngineFolderName[] = "Talvo";

std::mutex gNameMutex;
std::string gName;
bool gNameSet = false;
// Raised while gNameMutex is held but read without it, so checking for a new name takes no lock.
std::atomic<uint64_t> gGeneration{0};

// HOME's folder of that relative path; empty without HOME.
std::string UnderHome(const char* homeRelative)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    std::string path(home);
    if (path.back() != '/')
        path += '/';
    return path + homeRelative;
}

// A relative or empty variable is passed over: XDG_DATA_HOME=data gives HOME's .local/share, while
// XDG_DATA_HOME=/srv/data gives /srv/data.
std::string BaseFolder(const char* variable, const char* homeRelative)
{
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    return UnderHome(homeRelative);
}

namespace fs = std::filesystem;

// Moves from into to where to is missing (a folder both have: entry by entry); see
// MoveEngineFolderFiles. A copy that fails leaves nothing half-made at to.
void MoveMissing(const fs::path& from, const fs::path& to, std::vector<std::string>& problems)
{
    std::error_code error;
    // Looks at a link itself and not at what it points to, so a linked folder is moved as a link
    // and its contents are not walked.
    const fs::file_status source = fs::symlink_status(from, error);
    if (error || !fs::exists(source))
        return;
    const fs::file_status target = fs::symlink_status(to, error);
    if (!error && fs::exists(target))
    {
        if (!fs::is_directory(source) || !fs::is_directory(target))
            return; // both have it: the game's own copy counts, the earlier one stays
        for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
            MoveMissing(it->path(), to / it->path().filename(), problems);
        if (error)
            problems.push_back("'" + from.string() + "' cannot be read: " + error.message());
        fs::remove(from, error); // only when it is empty now
        return;
    }
    // A rename does not make missing parents, and the game's "Company/Product" levels may not
    // exist yet.
    fs::create_directories(to.parent_path(), error);
    if (error)
    {
        problems.push_back("'" + from.string() + "' cannot be moved: '" + to.parent_path().string() +
                           "' cannot be made: " + error.message());
        return;
    }
    fs::rename(from, to, error);
    if (!error)
        return;
    // Another file system: a copy, the earlier files left as they are.
    std::error_code copyError;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
    if (!copyError)
        return;
    std::error_code ignored;
    // Since to was missing when this call began, what goes here is this copy's own work. Left in
    // place, a partial copy would count as the game's own entry on the next run, and the remaining
    // files would stay behind.
    fs::remove_all(to, ignored);
    problems.push_back("'" + from.string() + "' cannot be moved to '" + to.string() + "': " + copyError.message());
}
} // namespace

std::vector<std::string> MoveEngineFolderFiles()
{
    std::vector<std::string> problems;
    // Also the case before SetUserFolderName has run: the earlier folder and the game's would have
    // the same name.
    if (UserFolderName() == kEngineFolderName)
        return problems;
    // The earlier preferences were always under HOME.
    const std::string home = UnderHome(".config");
    const std::string config = GameUserFolder(UserBaseFolder::kConfig);
    if (!home.empty() && !config.empty())
        MoveMissing(fs::path(home) / kEngineFolderName / "prefs", fs::path(config) / "prefs", problems);
    const std::string data = UserBaseFolderPath(UserBaseFolder::kData);
    const std::string game = GameUserFolder(UserBaseFolder::kData);
    if (!data.empty() && !game.empty())
        for (const char* name : {"Documents", "Library", "Album", "Outbox"})
            MoveMissing(fs::path(data) / kEngineFolderName / name, fs::path(game) / name, problems);
    return problems;
}

std::string UserFolderComponent(std::string_view name)
{
    size_t begin = 0, end = name.size();
    while (begin < end && (name[begin] == ' ' || name[begin] == '\t'))
        ++begin;
    while (end > begin && (name[end - 1] == ' ' || name[end - 1] == '\t'))
        --end;
    // The name ".." becomes "_.", which no longer means the parent folder, and "A/B" becomes
    // "A_B", a single level.
    std::string out;
    for (size_t i = begin; i < end; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Bytes of the player settings, which come from a file: nothing in them may reach
        // outside the user's folders or hide the folder.
        if (c == '/' || c < 0x20 || c == 0x7F || (out.empty() && c == '.'))
            out += '_';
        else
            out += static_cast<char>(c);
    }
    if (out.size() > kMaxComponentBytes)
    {
        size_t cut = kMaxComponentBytes;
        // A byte of the form 10xxxxxx continues a character. With a three-byte character at 127 to
        // 129, out[128] is such a byte and out[127] is not, so the cut moves from 128 to 127 and
        // the character is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        out.resize(cut);
    }
    return out;
}

void SetUserFolderName(std::string_view company, std::string_view product)
{
    const std::string first = UserFolderComponent(company);
    const std::string second = UserFolderComponent(product);
    std::string name = first;
    // The one separator is added after both parts are cleaned: "Acme" and "Run" give "Acme/Run",
    // an empty company gives "Run".
    if (!second.empty())
        name += (name.empty() ? "" : "/") + second;
    std::lock_guard<std::mutex> lock(gNameMutex);
    gName = name.empty() ? std::string(kEngineFolderName) : name;
    gNameSet = true;
    // Goes up at each call, even when the same name is set again.
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::string UserFolderName()
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    return gNameSet ? gName : std::string(kEngineFolderName);
}

bool UserFolderNameSet()
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    return gNameSet;
}

void ResetUserFolderName()
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    gName.clear();
    gNameSet = false;
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t UserFolderNameGeneration()
{
    return gGeneration.load(std::memory_order_acquire);
}

std::string UserBaseFolderPath(UserBaseFolder kind)
{
    switch (kind)
    {
    case UserBaseFolder::kConfig:
        return BaseFolder("XDG_CONFIG_HOME", ".config");
    case UserBaseFolder::kData:
        return BaseFolder("XDG_DATA_HOME", ".local/share");
    case UserBaseFolder::kCache:
        return BaseFolder("XDG_CACHE_HOME", ".cache");
    }
    return std::string();
}

std::string GameUserFolder(UserBaseFolder kind)
{
    const std::string base = UserBaseFolderPath(kind);
    if (base.empty())
        return base;
    return base + (base.back() == '/' ? "" : "/") + UserFolderName();
}
} // namespace foundation
