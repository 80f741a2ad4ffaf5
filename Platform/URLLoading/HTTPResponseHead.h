#pragma once

// The header of an HTTP response as the transfer hands it over, one line at a time.
// Everything here comes from the server: lines nobody can read safely are dropped, and
// the header's size and field count are bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/URLLoading/URLLoading.h"

namespace uikit
{
bool IsHTTPToken(std::string_view text);

class HTTPResponseHeadReader
{
public:
    enum class LineResult
    {
        kMore,          // keep feeding lines
        kHeadComplete,  // the blank line after a final (non-1xx) response's fields
        kTooLarge,      // header bytes of the transfer passed kMaxResponseHeaderBytes
        kTooManyFields, // a response named more than kMaxResponseHeaderFields fields
    };

    // One line as received, with or without its line break.
    LineResult ReadLine(std::string_view line);
    // Lines after the body (trailer fields) only count towards the size bound.
    LineResult CountTrailerLine(std::string_view line);
    // A new transfer: nothing read, nothing counted.
    void Reset();

    bool HasStatus() const { return m_HasStatus; }
    int64_t Status() const { return m_Status; }
    const std::string& Version() const { return m_Version; }
    const HTTPHeaderFields& Fields() const { return m_Fields; }

private:
    void StartResponse();

    bool m_HasStatus = false;
    int64_t m_Status = 0;
    std::string m_Version;
    HTTPHeaderFields m_Fields;
    std::string m_LastFieldName; // for continuation lines
    size_t m_HeaderBytes = 0;
};
} // namespace uikit
