/*
 * Keeps typed preferences in memory as text and loads and saves them as one file with a backup
 * beside it. Open picks the entries from the main file, the backup or both, and sets two flags
 * that tell Save which files it must leave alone. Setters and deletions change memory only, so
 * nothing reaches the disk until Save. The mutex guards the entries, the path and the flags, and
 * the file writes in Save run outside it.
 */
#include "Runtime/Core/Startup/LocalPreferenceStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Files/UserFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// Preferences are a handful of short entries; anything larger is not ours.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

// Built on the first GetLocalPreferenceStore call and destroyed by the registry's clean-ups.
LazyStaticHolder<LocalPreferenceStore> g_Store(kMemDefault, 16, kLazyStaticCreateOnFirstAccess, 0, "Core",
                                               "LocalPreferenceStore");

// Reads a decimal size up to the delimiter; false on anything else or on overflow.
bool ParseSize(const char*& p, const char* end, char delimiter, size_t& out)
{
    size_t value = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        // Checked before the multiplication: the largest result is 1677721 * 10 + 9 = 16777219, so
        // two sizes added together stay far within a 32-bit size_t.
        if (value > (kMaxFileSize / 10))
            return false;
        value = value * 10 + size_t(*p - '0');
        ++p;
    }
    // At least one digit and the exact delimiter are required. On failure p stays where reading
    // stopped, which Parse reports as the fault position.
    if (p == start || p >= end || *p != delimiter)
        return false;
    ++p;
    out = value;
    return true;
}

bool IsKnownType(char c)
{
    return c == LocalPreferenceStore::kString || c == LocalPreferenceStore::kInt || c == LocalPreferenceStore::kFloat;
}
} // namespace

LocalPreferenceStore& GetLocalPreferenceStore()
{
    return *g_Store.Get();
}

namespace
{
// What one preferences file held at start.
struct PreferencesFile
{
    // kWhole means that every byte parsed, which also holds for a file of zero bytes. kDamaged
    // means that the bytes were read but did not parse; entries before the fault are still usable.
    // kUnreadable covers read failures other than a missing file or a folder.
    enum State
    {
        kMissing,
        kFolder,
        kWhole,
        kDamaged,
        kUnreadable,
    };
};

std::string PreferencesPathText(const EngineString& path)
{
    return "'" + std::string(path.c_str()) + "'";
}

// The reason text is used for the unreadable and damaged states only. Open does not describe a
// whole file, so the default case stands for a missing one.
std::string DescribePreferencesFile(PreferencesFile::State state, const std::string& why)
{
    switch (state)
    {
    case PreferencesFile::kFolder: return "is a folder, not a file";
    case PreferencesFile::kUnreadable: return "cannot be read (" + why + ")";
    case PreferencesFile::kDamaged: return "is damaged (" + why + ")";
    default: return "is missing";
    }
}

std::string EntryCount(size_t count)
{
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}
} // namespace

// Returns true when the main file loaded whole or when there was nothing to load: no path, no
// files, or an empty file beside an empty backup. Otherwise it returns false after logging one
// warning that tells what was found, what was moved and which entries are in use.
bool LocalPreferenceStore::Open(const char* path)
{
    std::string warning;
    bool whole = true;
    {
        // The lock covers this block only, so the warning built here is logged after the mutex is
        // released.
        Mutex::AutoLock lock(m_Mutex);
        // State from an earlier Open is dropped first, so the early returns below leave an empty
        // store with both flags clear.
        m_Values.clear();
        m_KeepFile = false;
        m_KeepBackup = false;
        m_Path = path != nullptr ? path : "";
        // Without a path the store works in memory only, and Save succeeds without writing.
        if (m_Path.empty())
            return true;

        struct Loaded
        {
            PreferencesFile::State state = PreferencesFile::kMissing;
            Values values;
            std::string why;
            bool empty = false;
        };
        // Reads one file into a state and its entries without touching the store, so the main file
        // and the backup can be judged before anything is merged.
        auto load = [](const EngineString& file) {
            Loaded loaded;
            const user_files::ReadResult read = user_files::ReadWhole(file.c_str(), kMaxFileSize);
            if (!read.ok)
            {
                if (read.missing)
                    loaded.state = PreferencesFile::kMissing;
                else if (user_files::KindOf(file.c_str()) == user_files::Kind::kFolder)
                    loaded.state = PreferencesFile::kFolder;
                else
                {
                    loaded.state = PreferencesFile::kUnreadable;
                    loaded.why = read.reason;
                }
                return loaded;
            }
            size_t faultAt = 0;
            // Noted separately because Parse accepts zero bytes as a whole file with no entries.
            loaded.empty = read.bytes.empty();
            // On a fault, the entries parsed before it stay in loaded.values and are merged later.
            if (Parse(read.bytes.data(), read.bytes.size(), loaded.values, faultAt))
                loaded.state = PreferencesFile::kWhole;
            else
            {
                loaded.state = PreferencesFile::kDamaged;
                loaded.why = "malformed at byte " + std::to_string(faultAt);
            }
            return loaded;
        };
        // Only these two states lead to moving a file aside. A folder is reported but left in
        // place.
        auto isBad = [](PreferencesFile::State state) {
            return state == PreferencesFile::kDamaged || state == PreferencesFile::kUnreadable;
        };

        Loaded primary = load(m_Path);
        // A whole main file with content wins outright, and the backup is not even read.
        if (primary.state == PreferencesFile::kWhole && !primary.empty)
        {
            m_Values = std::move(primary.values);
            return true;
        }
        EngineString backupPath = m_Path;
        backupPath += kBackupSuffix;
        Loaded backup = load(backupPath);
        // A save of nothing (a script deleted every key) empties the backup too: an empty
        // file beside an empty backup is that save. Any other empty file was cut short, and
        // what the backup holds comes back, or the defaults are used with a word.
        if (primary.state == PreferencesFile::kWhole)
        {
            if (backup.state == PreferencesFile::kWhole && backup.values.empty())
                return true;
            // Treated as damaged from here on, so the empty file is moved aside and the warning
            // gives the reason.
            primary.state = PreferencesFile::kDamaged;
            primary.why = "it is empty";
        }
        const bool backupThere = backup.state != PreferencesFile::kMissing && backup.state != PreferencesFile::kFolder;
        // The usual first start: nothing to load and nothing to report. A missing main file with a
        // backup present goes on, and the backup's entries are restored.
        if (primary.state == PreferencesFile::kMissing && !backupThere)
            return true;

        whole = false;
        warning = "Preferences file " + PreferencesPathText(m_Path) + " " + DescribePreferencesFile(primary.state, primary.why);
        if (isBad(primary.state))
        {
            std::string why;
            // Moving the file keeps its bytes for inspection and frees the path for the next Save.
            // An empty result means that the move failed.
            const std::string aside = user_files::MoveAside(m_Path.c_str(), kDamagedSuffix, why);
            if (!aside.empty())
                warning += "; it was moved to '" + aside + "'";
            else
            {
                // Makes Save refuse to write, since replacing the file would destroy content that
                // could not be read in full.
                m_KeepFile = true;
                warning += " and could not be moved aside (" + why + "), so nothing is saved over it";
            }
        }
        const size_t fromPrimary = primary.values.size();
        // A damaged backup still contributes the entries read before its fault; moving it aside
        // does not discard them.
        if (backupThere && isBad(backup.state))
        {
            warning += ". Its backup " + PreferencesPathText(backupPath) + " " + DescribePreferencesFile(backup.state, backup.why);
            std::string why;
            const std::string aside = user_files::MoveAside(backupPath.c_str(), kDamagedSuffix, why);
            if (!aside.empty())
                warning += "; it was moved to '" + aside + "'";
            else
            {
                // It may hold the last copy of some preferences: no save replaces it.
                m_KeepBackup = true;
                warning += " and could not be moved aside (" + why + "), so it is kept as it is";
            }
        }
        // The backup's entries, and over them the newer ones read before the damage.
        m_Values = std::move(backup.values);
        // Counted before the merge, so keys found in both files count in both numbers. With 5
        // backup entries and 3 from the main file, 2 of them shared, the warning names 3 and 5
        // while the store holds 6.
        const size_t fromBackup = m_Values.size();
        for (auto& [key, value] : primary.values)
            m_Values[key] = std::move(value);
        const auto used = [](size_t count) { return count == 1 ? " is used" : " are used"; };
        if (fromBackup == 0 && fromPrimary == 0)
            warning += ". The defaults are used.";
        else if (fromBackup == 0)
            warning += ". The " + EntryCount(fromPrimary) + " read before the damage" + used(fromPrimary) + ".";
        else if (fromPrimary == 0)
            warning += ". The " + EntryCount(fromBackup) + " of the backup " + PreferencesPathText(backupPath) + used(fromBackup) + ".";
        else
            warning += ". The " + EntryCount(fromPrimary) + " read before the damage" + used(fromPrimary) + " over the " +
                       EntryCount(fromBackup) + " of the backup " + PreferencesPathText(backupPath) + ".";
    }
    WarningString(warning);
    return whole;
}

// Each entry is a type character, a space, the key length, a space, the value length, a newline,
// then key and value with nothing between them, and a closing newline. Key "volume" with value
// "80" has the header sizes 6 and 2 and the body "volume80". Because lengths are explicit, keys
// and values may themselves contain spaces and newlines.
bool LocalPreferenceStore::Parse(const char* text, size_t length, Values& values, size_t& faultAt)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end)
    {
        size_t keyLength = 0, valueLength = 0;
        const char type = *p++;
        // The order of the conditions matters: each part advances p for the next, and evaluation
        // stops at the first failure, before reading past the end.
        const bool headerOk = IsKnownType(type) && p < end && *p++ == ' ' && ParseSize(p, end, ' ', keyLength) &&
                              ParseSize(p, end, '\n', valueLength);
        // Both lengths are bounded by the file size limit, so the sum cannot overflow.
        if (!headerOk || size_t(end - p) < keyLength + valueLength + 1 || p[keyLength + valueLength] != '\n')
        {
            // For a bad body this is the offset of the key's first byte, since p has moved past
            // the header only.
            faultAt = size_t(p - text);
            return false;
        }
        // Entries are stored as they are read, so those before a fault remain in values, and a
        // repeated key keeps its last value.
        Value& value = values[EngineString(p, keyLength)];
        value.type = ValueType(type);
        value.text.assign(p + keyLength, valueLength);
        p += keyLength + valueLength + 1;
    }
    return true;
}

// Merges into the present entries without clearing them: equal keys are overwritten and others
// stay. On malformed data it returns false, but the entries before the fault have already been
// stored.
bool LocalPreferenceStore::LoadFromText(const char* text, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t faultAt = 0;
    if (!Parse(text, length, m_Values, faultAt))
    {
        ErrorString(FormatString("Preferences data is malformed at byte %zu", faultAt));
        return false;
    }
    return true;
}

// Writes the format that Parse reads, with sizes in bytes. An empty store gives an empty text,
// which Save treats as a case of its own.
EngineString LocalPreferenceStore::SaveToText() const
{
    Mutex::AutoLock lock(m_Mutex);
    EngineString text;
    for (const auto& [key, value] : m_Values)
    {
        text += FormatString("%c %zu %zu\n", char(value.type), key.size(), value.text.size());
        text += key;
        text += value.text;
        text += '\n';
    }
    return text;
}

bool LocalPreferenceStore::Save() const
{
    EngineString path;
    bool keepFile = false;
    bool keepBackup = false;
    {
        // Path and flags are copied under the lock, which is released before SaveToText takes it
        // again and before any file is written.
        Mutex::AutoLock lock(m_Mutex);
        path = m_Path;
        keepFile = m_KeepFile;
        keepBackup = m_KeepBackup;
    }
    if (path.empty())
        return true;
    if (keepFile)
    {
        WarningString("Preferences are not saved: " + PreferencesPathText(path) +
                      " could not be read and could not be moved aside, so it is kept as it is.");
        return false;
    }
    const EngineString text = SaveToText();
    // Nothing to keep where nothing was: an empty file of its own would read as one cut short.
    if (text.empty() && user_files::KindOf(path.c_str()) == user_files::Kind::kMissing)
        return true;
    EngineString backup = path;
    backup += kBackupSuffix;
    // While m_KeepBackup is set no backup name is passed, because that file may hold entries found
    // nowhere else.
    const user_files::Replaced replaced = user_files::ReplaceWhole(
        path.c_str(), std::string(text.data(), text.size()), kTemporarySuffix, keepBackup ? nullptr : backup.c_str());
    if (!replaced.ok)
    {
        WarningString("Preferences could not be saved to " + PreferencesPathText(path) + ": " + replaced.reason + ".");
        return false;
    }
    // Still a success: the new entries are on disk and only the backup step failed.
    if (!replaced.backupReason.empty())
        WarningString("Preferences were saved to " + PreferencesPathText(path) +
                      ", but the file before could not be kept as its backup: " + replaced.backupReason + ".");
    // The entries were deleted on purpose: a backup still holding them would bring them back
    // at the next start, as if the empty file had been cut short.
    if (text.empty() && !keepBackup)
    {
        // Done only after the main file was replaced, so a failed save leaves the old entries in
        // the backup. Open then finds both files empty and accepts that as a deliberate deletion.
        const user_files::Replaced emptied = user_files::ReplaceWhole(backup.c_str(), std::string(), kTemporarySuffix, nullptr);
        if (!emptied.ok)
            WarningString("Preferences were saved empty to " + PreferencesPathText(path) + ", but their backup " +
                          PreferencesPathText(backup) + " could not be emptied: " + emptied.reason +
                          "; the next start may bring its entries back.");
    }
    return true;
}

// The typed setters all end here. An existing entry loses its old type as well as its text, so
// SetInt on a string key makes GetString fail from then on.
void LocalPreferenceStore::Set(const char* key, ValueType type, const char* text, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    Value& value = m_Values[EngineString(key)];
    value.type = type;
    value.text.assign(text, length);
}

bool LocalPreferenceStore::GetString(const char* key, EngineString& out) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto it = m_Values.find(EngineString(key));
    // The stored type has to match; there is no conversion, and out is left untouched on failure.
    if (it == m_Values.end() || it->second.type != kString)
        return false;
    out = it->second.text;
    return true;
}

bool LocalPreferenceStore::GetInt(const char* key, int32_t& out) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto it = m_Values.find(EngineString(key));
    if (it == m_Values.end() || it->second.type != kInt)
        return false;
    // Parse does not check that the text is a number; text without leading digits gives 0.
    out = int32_t(std::strtol(it->second.text.c_str(), nullptr, 10));
    return true;
}

bool LocalPreferenceStore::GetFloat(const char* key, float& out) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto it = m_Values.find(EngineString(key));
    if (it == m_Values.end() || it->second.type != kFloat)
        return false;
    out = std::strtof(it->second.text.c_str(), nullptr);
    return true;
}

// The value must not be null, since its length is measured here.
void LocalPreferenceStore::SetString(const char* key, const char* value)
{
    Set(key, kString, value, std::strlen(value));
}

// Numbers are kept as decimal text: -5 is stored as "-5" with the type kInt, and GetInt converts
// it back.
void LocalPreferenceStore::SetInt(const char* key, int32_t value)
{
    const EngineString text = FormatString("%d", int(value));
    Set(key, kInt, text.data(), text.size());
}

void LocalPreferenceStore::SetFloat(const char* key, float value)
{
    // Nine significant digits give back the same float.
    const EngineString text = FormatString("%.9g", double(value));
    Set(key, kFloat, text.data(), text.size());
}

// Ignores the type, so it can return true for a key on which GetInt returns false.
bool LocalPreferenceStore::HasKey(const char* key) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Values.find(EngineString(key)) != m_Values.end();
}

// An unknown key is ignored.
void LocalPreferenceStore::DeleteKey(const char* key)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.erase(EngineString(key));
}

// The path and the flags stay, so a following Save writes the empty state to the same file.
void LocalPreferenceStore::DeleteAll()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.clear();
}
