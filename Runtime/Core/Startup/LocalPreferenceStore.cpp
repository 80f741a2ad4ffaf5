#include "Runtime/Core/Startup/LocalPreferenceStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// Preferences are a handful of short entries; anything larger is not ours.
constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

LazyStaticHolder<LocalPreferenceStore> g_Store(kMemDefault, 16, kLazyStaticCreateOnFirstAccess, 0, "Core",
                                               "LocalPreferenceStore");

// Reads a decimal size up to the delimiter; false on anything else or on overflow.
bool ParseSize(const char*& p, const char* end, char delimiter, size_t& out)
{
    size_t value = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        if (value > (kMaxFileSize / 10))
            return false;
        value = value * 10 + size_t(*p - '0');
        ++p;
    }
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

bool LocalPreferenceStore::Open(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.clear();
    m_Path = path != nullptr ? path : "";
    if (m_Path.empty())
        return true;

    FILE* file = std::fopen(m_Path.c_str(), "rb");
    if (file == nullptr)
        return errno == ENOENT;

    EngineString content;
    char chunk[4096];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        if (content.size() + got > kMaxFileSize)
        {
            tooLarge = true;
            break;
        }
        content.append(chunk, got);
    }
    std::fclose(file);
    if (tooLarge)
    {
        ErrorString(FormatString("Preferences file '%s' is too large", m_Path.c_str()));
        return false;
    }
    return LoadFromText(content.data(), content.size());
}

bool LocalPreferenceStore::LoadFromText(const char* text, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    const char* p = text;
    const char* end = text + length;
    while (p < end)
    {
        size_t keyLength = 0, valueLength = 0;
        const char type = *p++;
        const bool headerOk = IsKnownType(type) && p < end && *p++ == ' ' && ParseSize(p, end, ' ', keyLength) &&
                              ParseSize(p, end, '\n', valueLength);
        // Both lengths are bounded by the file size limit, so the sum cannot overflow.
        if (!headerOk || size_t(end - p) < keyLength + valueLength + 1 || p[keyLength + valueLength] != '\n')
        {
            ErrorString(FormatString("Preferences data is malformed at byte %zu", size_t(p - text)));
            return false;
        }
        const EngineString key(p, keyLength);
        Set(key.c_str(), ValueType(type), p + keyLength, valueLength);
        p += keyLength + valueLength + 1;
    }
    return true;
}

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
    {
        Mutex::AutoLock lock(m_Mutex);
        path = m_Path;
    }
    if (path.empty())
        return true;
    const EngineString text = SaveToText();
    EngineString temporary = path;
    temporary += ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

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

void LocalPreferenceStore::SetString(const char* key, const char* value)
{
    Set(key, kString, value, std::strlen(value));
}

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

bool LocalPreferenceStore::HasKey(const char* key) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Values.find(EngineString(key)) != m_Values.end();
}

void LocalPreferenceStore::DeleteKey(const char* key)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.erase(EngineString(key));
}

void LocalPreferenceStore::DeleteAll()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.clear();
}
