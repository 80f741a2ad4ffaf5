#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/FoundationObjects.h"

namespace uikit
{
const char* const kURLErrorDomain = "NSURLErrorDomain";
const char* const kUnsupportedURLDescription = "unsupported URL";

namespace
{
bool IsURLSchemeText(std::string_view scheme)
{
    if (scheme.empty())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
    {
        const char c = scheme[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

// The characters a URL text may hold at all (IsValidURLText without the scheme rule).
bool HasOnlyURLCharacters(std::string_view text)
{
    for (char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr)
            return false;
    }
    return true;
}

// The parts of a reference by RFC 3986 appendix B (no validation beyond splitting).
struct URLReferenceParts
{
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

URLReferenceParts SplitURLReference(std::string_view text)
{
    URLReferenceParts parts;
    const size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && text[schemeEnd] == ':' && IsURLSchemeText(text.substr(0, schemeEnd)))
    {
        parts.scheme = text.substr(0, schemeEnd);
        text.remove_prefix(schemeEnd + 1);
    }
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
    {
        text.remove_prefix(2);
        const size_t end = std::min(text.find_first_of("/?#"), text.size());
        parts.authority = text.substr(0, end);
        text.remove_prefix(end);
    }
    if (const size_t hash = text.find('#'); hash != std::string_view::npos)
    {
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const size_t question = text.find('?'); question != std::string_view::npos)
    {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    parts.path = text;
    return parts;
}

// RFC 3986 5.2.4.
std::string RemoveURLDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty())
    {
        if (input.starts_with("../"))
            input.remove_prefix(3);
        else if (input.starts_with("./"))
            input.remove_prefix(2);
        else if (input.starts_with("/./"))
            input.remove_prefix(2);
        else if (input == "/.")
            input = "/";
        else if (input.starts_with("/../") || input == "/..")
        {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        }
        else if (input == "." || input == "..")
            input = {};
        else
        {
            const size_t next = input.find('/', 1);
            const size_t take = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, take));
            input.remove_prefix(take);
        }
    }
    return output;
}
} // namespace

Class& URL::StaticClass()
{
    static Class& cls = Class::Define("NSURL", &Object::StaticClass(), FactoryFor<URL>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("absoluteString", &URL::AbsoluteString);
                                          d.Method("scheme", &URL::Scheme);
                                          d.Method("host", &URL::Host);
                                          d.Method("path", &URL::Path);
                                          d.Method("isFileURL", &URL::IsFileURL);
                                      });
    return cls;
}

bool IsValidURLText(std::string_view text)
{
    if (text.empty() || text.size() > kMaxURLLength)
        return false;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !IsURLSchemeText(text.substr(0, colon)))
        return false;
    return HasOnlyURLCharacters(text);
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int high = foundation::HexDigitValue(text[i + 1]), low = foundation::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool URL::Parse(std::string_view text)
{
    const URLReferenceParts parts = SplitURLReference(text);
    if (!parts.scheme)
        return false;
    m_Text = std::string(text);
    m_Scheme = std::string(*parts.scheme);
    m_HasAuthority = parts.authority.has_value();
    if (m_HasAuthority)
    {
        std::string_view authority = *parts.authority;
        m_Authority = std::string(authority);
        // The user part ends at the last '@': a password may hold an unencoded '@'.
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        {
            const std::string_view userInfo = authority.substr(0, at);
            const size_t colon = userInfo.find(':');
            m_User = PercentDecode(userInfo.substr(0, colon));
            if (colon != std::string_view::npos)
                m_Password = PercentDecode(userInfo.substr(colon + 1));
            authority.remove_prefix(at + 1);
        }
        std::string_view portText;
        bool hasPort = false;
        if (!authority.empty() && authority[0] == '[')
        {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return false;
            m_Host = std::string(authority.substr(0, close + 1));
            const std::string_view rest = authority.substr(close + 1);
            if (!rest.empty())
            {
                if (rest[0] != ':')
                    return false;
                hasPort = true;
                portText = rest.substr(1);
            }
        }
        else
        {
            const size_t colon = authority.find(':');
            m_Host = std::string(authority.substr(0, colon));
            if (colon != std::string_view::npos)
            {
                hasPort = true;
                portText = authority.substr(colon + 1);
            }
        }
        // "host:" names no port; anything else must be a port number.
        if (hasPort && !portText.empty())
        {
            if (portText.size() > 5)
                return false;
            int32_t port = 0;
            for (char c : portText)
            {
                if (c < '0' || c > '9')
                    return false;
                port = port * 10 + (c - '0');
            }
            if (port > 65535)
                return false;
            m_Port = port;
        }
    }
    m_Path = std::string(parts.path);
    const size_t lastSlash = m_Path.rfind('/');
    m_ParameterStart = m_Path.find(';', lastSlash == std::string::npos ? 0 : lastSlash);
    if (m_ParameterStart == std::string::npos)
        m_ParameterStart = m_Path.size();
    if (parts.query)
        m_Query = std::string(*parts.query);
    if (parts.fragment)
        m_Fragment = std::string(*parts.fragment);
    return true;
}

Ref<URL> URL::FromString(std::string_view text)
{
    if (!IsValidURLText(text))
        return nullptr;
    Ref<URL> url = New<URL>();
    if (!url->Parse(text))
        return nullptr;
    return url;
}

Ref<URL> URL::FromString(std::string_view text, const URL* base)
{
    if (text.size() > kMaxURLLength || !HasOnlyURLCharacters(text))
        return nullptr;
    const URLReferenceParts reference = SplitURLReference(text);
    if (reference.scheme || base == nullptr)
        return FromString(text);

    // RFC 3986 5.2.2, the reference without a scheme.
    std::string target = base->m_Scheme + ":";
    std::optional<std::string_view> query = reference.query;
    std::string path;
    if (reference.authority)
    {
        target += "//" + std::string(*reference.authority);
        path = RemoveURLDotSegments(reference.path);
    }
    else
    {
        if (base->m_HasAuthority)
            target += "//" + base->m_Authority;
        if (reference.path.empty())
        {
            path = base->m_Path;
            if (!query && base->m_Query)
                query = *base->m_Query;
        }
        else if (reference.path[0] == '/')
            path = RemoveURLDotSegments(reference.path);
        else
        {
            // Merge: the base path up to its last '/', or "/" for an empty base path
            // under an authority.
            std::string merged;
            if (base->m_HasAuthority && base->m_Path.empty())
                merged = "/" + std::string(reference.path);
            else
            {
                const size_t slash = base->m_Path.rfind('/');
                merged = (slash == std::string::npos ? std::string() : base->m_Path.substr(0, slash + 1)) +
                         std::string(reference.path);
            }
            path = RemoveURLDotSegments(merged);
        }
    }
    target += path;
    if (query)
        target += "?" + std::string(*query);
    if (reference.fragment)
        target += "#" + std::string(*reference.fragment);
    return FromString(target);
}

std::optional<std::string> URL::ParameterString() const
{
    if (m_ParameterStart >= m_Path.size())
        return std::nullopt;
    return m_Path.substr(m_ParameterStart + 1);
}

bool URL::IsFileURL() const
{
    return foundation::EqualsIgnoringASCIICase(m_Scheme, "file");
}

std::string URL::DecodedPath() const
{
    return PercentDecode(Path());
}
} // namespace uikit
