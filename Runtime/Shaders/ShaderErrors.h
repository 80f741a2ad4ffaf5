#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

namespace Vantrel
{
// One message about a shader's text: parse errors, construction warnings. Tag -1 when the
// message is not about a tag; line -1 when it is not about a line.
struct ShaderError
{
    std::string message;
    std::string details;
    std::string file;
    int32_t tag = -1;
    int32_t line = 0;
    bool warning = false;
    // Survives ClearTransient: messages about the stored text, not about one attempt to
    // build it.
    bool keepOnClear = false;
};

// Errors before warnings, then by file, line, tag and message; entries that compare equal
// are one entry, so a message repeated for the same place is listed once.
struct ShaderErrorOrder
{
    bool operator()(const ShaderError& a, const ShaderError& b) const
    {
        return std::tie(a.warning, a.file, a.line, a.tag, a.message) <
               std::tie(b.warning, b.file, b.line, b.tag, b.message);
    }
};

class ShaderErrors
{
public:
    using Container = std::set<ShaderError, ShaderErrorOrder>;

    // An entry with empty details and file and no tag.
    void AddError(const std::string& message, int32_t line, bool warning, bool keepOnClear = false)
    {
        ShaderError error;
        error.message = message;
        error.line = line;
        error.warning = warning;
        error.keepOnClear = keepOnClear;
        m_Errors.insert(std::move(error));
    }
    void AddError(ShaderError error) { m_Errors.insert(std::move(error)); }

    // Drops every entry not marked to be kept.
    void ClearTransient()
    {
        for (auto it = m_Errors.begin(); it != m_Errors.end();)
            it = it->keepOnClear ? std::next(it) : m_Errors.erase(it);
    }
    void Clear() { m_Errors.clear(); }

    bool HasErrors() const
    {
        for (const ShaderError& error : m_Errors)
        {
            if (!error.warning)
                return true;
        }
        return false;
    }
    bool IsEmpty() const { return m_Errors.empty(); }
    size_t GetCount() const { return m_Errors.size(); }
    const Container& GetErrors() const { return m_Errors; }
    Container::const_iterator begin() const { return m_Errors.begin(); }
    Container::const_iterator end() const { return m_Errors.end(); }

private:
    Container m_Errors;
};
} // namespace Vantrel
