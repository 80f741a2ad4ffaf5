#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

// The player's typed key/value preferences, kept in memory and optionally mirrored to one
// file. This is the interim store of the platform layer; the preference flags below go
// through it so that swapping the store later changes no caller.
//
// File format, one entry after another, all lengths in decimal text:
//   <type letter s|i|f> ' ' <key length> ' ' <value length> '\n' <key bytes> <value bytes> '\n'
// Integers and floats are stored as their decimal text.
//
// The file is kept as the saved work is: written whole to "<file>.tmp", synced and renamed
// over the old one, which stays beside it as "<file>.backup". A file that cannot be read
// whole gives way to its backup (the whole entries read before the damage are kept over the
// backup's), is moved aside under a dated name, and one warning names the files; an
// unreadable, empty or folder file is never replaced by defaults without a word. An empty
// file counts as whole only beside an empty backup: a save of nothing where no file was
// writes none.
class LocalPreferenceStore
{
public:
    enum ValueType : int8_t
    {
        kString = 's',
        kInt = 'i',
        kFloat = 'f',
    };

    LocalPreferenceStore() = default;
    LocalPreferenceStore(const LocalPreferenceStore&) = delete;
    LocalPreferenceStore& operator=(const LocalPreferenceStore&) = delete;

    // Binds the store to a file (empty: memory only) and loads it. A missing file without a
    // backup is an empty store. False when the file was there but could not be read whole
    // (what could be kept of it and of its backup is loaded, and a warning says so).
    bool Open(const char* path);
    // Writes every entry to the bound file (the old one kept as the backup); false, with a
    // warning naming the file and the reason, when it cannot.
    bool Save() const;

    static constexpr const char* kBackupSuffix = ".backup";
    static constexpr const char* kTemporarySuffix = ".tmp";
    static constexpr const char* kDamagedSuffix = ".damaged-";

    // False (out untouched) when the key is absent or holds another type.
    bool GetString(const char* key, EngineString& out) const;
    bool GetInt(const char* key, int32_t& out) const;
    bool GetFloat(const char* key, float& out) const;

    void SetString(const char* key, const char* value);
    void SetInt(const char* key, int32_t value);
    void SetFloat(const char* key, float value);

    bool HasKey(const char* key) const;
    void DeleteKey(const char* key);
    void DeleteAll();

    // Parses the file format from memory (exposed for tests and for the file load).
    bool LoadFromText(const char* text, size_t length);
    EngineString SaveToText() const;

private:
    struct Value
    {
        ValueType type;
        EngineString text;
    };

    using Values = std::map<EngineString, Value>;

    void Set(const char* key, ValueType type, const char* text, size_t length);
    // Parses into values; false at the first fault (its byte offset in faultAt), the entries
    // before it kept.
    static bool Parse(const char* text, size_t length, Values& values, size_t& faultAt);

    mutable Mutex m_Mutex;
    Values m_Values;
    EngineString m_Path;
    // The file could be neither read nor moved aside: it is never saved over.
    bool m_KeepFile = false;
    // A backup this store could neither read whole nor move aside: saves leave it alone.
    bool m_KeepBackup = false;
};

// The process-wide store (memory only until Open is called on it).
LocalPreferenceStore& GetLocalPreferenceStore();
