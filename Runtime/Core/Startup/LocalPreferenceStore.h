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

    // Binds the store to a file (empty: memory only) and loads it. A missing file is an
    // empty store; a malformed one is reported, and the entries read before the fault stay.
    bool Open(const char* path);
    // Writes every entry to the bound file (through a temporary file and a rename).
    bool Save() const;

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

    void Set(const char* key, ValueType type, const char* text, size_t length);

    mutable Mutex m_Mutex;
    std::map<EngineString, Value> m_Values;
    EngineString m_Path;
};

// The process-wide store (memory only until Open is called on it).
LocalPreferenceStore& GetLocalPreferenceStore();
