#include "Platform/GameKit/GameKit.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace gamekit
{
namespace
{
std::mutex gMutex;
Settings gSettings;
bool gLoaded = false;
std::unique_ptr<LocalPlayer> gPlayer;
PlayerRecord gRecord;
bool gAuthenticated = false;

// Handlers in flight, for WaitForHandlers.
std::mutex gPendingMutex;
std::condition_variable gPendingDone;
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
    std::string text(kMaxPlayerFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return ParsePlayerFile(text, record);
}

// Runs the handler on a thread of the kit's own.
void RunOnKitThread(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(gPendingMutex);
        ++gPending;
    }
    std::thread(
        [work = std::move(work)]
        {
            work();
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
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}
} // namespace

void SetSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSettings = settings;
}

const Settings& GetSettings()
{
    return gSettings;
}

bool ParsePlayerFile(std::string_view text, PlayerRecord& record)
{
    bool any = false;
    text = text.substr(0, kMaxPlayerFileBytes);
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        // Names are shown to scripts and players: no control characters.
        bool printable = true;
        for (unsigned char c : value)
            printable = printable && c >= 0x20 && c != 0x7F;
        if (!printable)
            continue;
        if (key == "alias")
            record.alias = value;
        else if (key == "playerID")
            record.playerID = value;
        else if (key == "underage")
            record.underage = value == "1" || value == "yes";
        else if (key == "signIn")
            record.signIn = value == "yes";
        else
            continue;
        any = true;
    }
    return any;
}

bool LoadFramework(const char* path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (path == nullptr || std::string_view(path) != kFrameworkPath)
        return false;
    const std::string file = PlayerFilePath();
    std::error_code error;
    gLoaded = !file.empty() && std::filesystem::is_regular_file(file, error);
    return gLoaded;
}

LocalPlayer* LocalPlayer::localPlayer()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoaded)
        return nullptr;
    if (gPlayer == nullptr)
    {
        gPlayer.reset(new LocalPlayer());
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

void LocalPlayer::setAuthenticateHandler(AuthenticateHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            PlayerRecord record;
            bool signedIn = false;
            {
                std::lock_guard<std::mutex> lock(gMutex);
                signedIn = ReadPlayerFile(record) && record.signIn;
                gRecord = record;
                gAuthenticated = signedIn;
            }
            Error error{2, "The requested operation has been cancelled."};
            handler(nullptr, signedIn ? nullptr : &error);
        });
}

void LocalPlayer::loadPhotoForSize(int, PhotoHandler handler)
{
    RunOnKitThread(
        [handler = std::move(handler)]
        {
            // The local player has no photo here.
            Error error{-1, "The player has no photo."};
            handler(nullptr, &error);
        });
}

void LocalPlayer::WaitForHandlers()
{
    std::unique_lock<std::mutex> lock(gPendingMutex);
    gPendingDone.wait(lock, [] { return gPending == 0; });
}

void LocalPlayer::Reset()
{
    WaitForHandlers();
    std::lock_guard<std::mutex> lock(gMutex);
    gPlayer.reset();
    gLoaded = false;
    gAuthenticated = false;
}
} // namespace gamekit
