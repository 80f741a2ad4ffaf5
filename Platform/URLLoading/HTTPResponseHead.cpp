/*
 * Turns the header lines of an HTTP response into a status, a version and a set of fields, one
 * line per call. ReadLine sorts lines by how they begin: status line, blank line, folded line or
 * field. A status line or the end of an interim response clears what was gathered, while the byte
 * count runs on until Reset, so a long chain of interim responses still meets the size limit.
 * Unreadable lines are skipped and do not fail the response.
 */
#include "Platform/URLLoading/HTTPResponseHead.h"

#include "Platform/Foundation/FoundationString.h"

namespace uikit
{
namespace
{
bool IsHTTPTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos);
}

// A received value: control bytes other than tab make the line unusable.
bool IsPrintableReceivedValue(std::string_view value)
{
    for (char c : value)
    {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be refused as
        // control bytes.
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

std::string_view TrimHeaderWhitespace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Header bytes as text: UTF-8 when they are, else each byte as a Latin-1 character.
std::string ReceivedHeaderText(std::string_view bytes)
{
    if (foundation::IsWellFormedUTF8(bytes.data(), bytes.size()))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80)
            text.push_back(c);
        else
        {
            // Values 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (u >> 6)));
            text.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return text;
}
} // namespace

bool IsHTTPToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsHTTPTokenChar(c))
            return false;
    return true;
}

void HTTPResponseHeadReader::Reset()
{
    StartResponse();
    m_HeaderBytes = 0;
}

void HTTPResponseHeadReader::StartResponse()
{
    m_HasStatus = false;
    m_Status = 0;
    m_Version.clear();
    m_Fields = HTTPHeaderFields();
    m_LastFieldName.clear();
}

HTTPResponseHeadReader::LineResult HTTPResponseHeadReader::CountTrailerLine(std::string_view line)
{
    // The line is counted as received, line break included. Reaching the limit exactly is still
    // allowed.
    m_HeaderBytes += line.size();
    return m_HeaderBytes > URLConnection::kMaxResponseHeaderBytes ? LineResult::kTooLarge : LineResult::kMore;
}

HTTPResponseHeadReader::LineResult HTTPResponseHeadReader::ReadLine(std::string_view line)
{
    if (CountTrailerLine(line) == LineResult::kTooLarge)
        return LineResult::kTooLarge;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (line.starts_with("HTTP/"))
    {
        StartResponse();
        m_HasStatus = true;
        const size_t space = line.find(' ');
        m_Version = std::string(line.substr(0, space));
        if (space != std::string_view::npos)
        {
            std::string_view digits = line.substr(space + 1);
            // Reads at most three digits and stops at the first other character: "200 OK" goes 2,
            // 20, 200. A status line with no number leaves 0, which is not an interim status, so
            // its blank line completes the head.
            for (size_t i = 0; i < digits.size() && i < 3 && digits[i] >= '0' && digits[i] <= '9'; ++i)
                m_Status = m_Status * 10 + (digits[i] - '0');
        }
        return LineResult::kMore;
    }
    if (line.empty())
    {
        // Blank lines ahead of a status line are skipped.
        if (!m_HasStatus)
            return LineResult::kMore;
        if (m_Status >= 100 && m_Status < 200)
        {
            StartResponse(); // an interim response: the real one follows
            return LineResult::kMore;
        }
        return LineResult::kHeadComplete;
    }
    if (line[0] == ' ' || line[0] == '\t')
    {
        // A folded line continues the field before it, in place: copying the value per
        // line would let many short lines cost the square of the header's size.
        const std::string_view more = TrimHeaderWhitespace(line);
        if (!m_LastFieldName.empty() && IsPrintableReceivedValue(more))
            m_Fields.Append(m_LastFieldName, " " + ReceivedHeaderText(more));
        return LineResult::kMore;
    }
    const size_t colon = line.find(':');
    // Cleared before the checks below, so the folded lines after a dropped field are dropped too
    // and not joined to an older field.
    m_LastFieldName.clear();
    if (colon == std::string_view::npos)
        return LineResult::kMore;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimHeaderWhitespace(line.substr(colon + 1));
    if (!IsHTTPToken(name) || !IsPrintableReceivedValue(value))
        return LineResult::kMore; // a line nobody can read safely is dropped
    // The limit applies to new names: at the limit, a repeat of a name already held still goes
    // through.
    if (m_Fields.Find(name) == nullptr && m_Fields.Count() >= URLConnection::kMaxResponseHeaderFields)
        return LineResult::kTooManyFields;
    m_Fields.Add(name, ReceivedHeaderText(value));
    m_LastFieldName = std::string(name);
    return LineResult::kMore;
}
} // namespace uikit
