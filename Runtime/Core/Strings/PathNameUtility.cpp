/*
 * Builds, cuts and scans path text by looking at characters alone; a component such as ".." has no
 * special meaning. The helpers share no state and don't call one another, so each has its own rule
 * for extra slashes: GetParentPath ignores trailing ones, while GetLastPathComponent returns empty
 * text after one. Most build a new EngineString, but ConvertBackslashesToSlashes edits its buffer
 * and SkipPathPrefix returns a pointer into its input.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"

#include <cstring>

namespace
{
constexpr char kSeparator = '/';
}

EngineString AppendPathComponent(std::string_view path, std::string_view component)
{
    if (path.empty())
        return EngineString(component);
    if (component.empty())
        return EngineString(path);

    EngineString result;
    // Room for both parts and the one separator that may go between them.
    result.reserve(path.size() + component.size() + 1);
    result.append(path.data(), path.size());

    const bool pathHasSeparator = path.back() == kSeparator;
    const bool componentHasSeparator = component.front() == kSeparator;
    if (pathHasSeparator && componentHasSeparator)
    {
        // Exactly one separator is dropped: "a//" + "/b" keeps both of a's.
        result.append(component.data() + 1, component.size() - 1);
    }
    else if (pathHasSeparator || componentHasSeparator)
    {
        result.append(component.data(), component.size());
    }
    else
    {
        result.append(1, kSeparator);
        result.append(component.data(), component.size());
    }
    return result;
}

EngineString AppendPathExtension(std::string_view name, std::string_view extension)
{
    if (extension.empty())
        return EngineString(name);
    EngineString result;
    result.reserve(name.size() + extension.size() + 1);
    result.append(name.data(), name.size());
    result.append(1, '.');
    result.append(extension.data(), extension.size());
    return result;
}

EngineString GetPathExtension(std::string_view path)
{
    // Scanning backwards makes the first dot met the last one in the text. A slash met earlier
    // ends the search, so "dir.x/file" has no extension.
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == kSeparator)
            break;
        if (c == '.')
            return EngineString(path.substr(i));
    }
    return EngineString();
}

EngineString StripPathExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return EngineString(path);
    const size_t slash = path.rfind(kSeparator);
    // A dot followed by a slash belongs to a directory name: in "dir.x/file" dot is 3 and slash 5,
    // so nothing is cut.
    if (slash != std::string_view::npos && slash > dot)
        return EngineString(path);
    return EngineString(path.substr(0, dot));
}

EngineString GetParentPath(std::string_view path)
{
    size_t end = path.size();
    // Three backward scans pass the trailing slashes, the last component and the slashes before
    // it. For "a/b//" end goes from 5 to 3, 2 and 1, giving "a".
    while (end > 0 && path[end - 1] == kSeparator)
        --end;
    if (end == 0)
        return EngineString();

    while (end > 0 && path[end - 1] != kSeparator)
        --end;
    if (end == 0)
        return EngineString();

    while (end > 0 && path[end - 1] == kSeparator)
        --end;
    // Only slashes stood before the component, so the parent is the root; a bare name has already
    // returned empty text above.
    if (end == 0)
        return EngineString("/");
    return EngineString(path.substr(0, end));
}

EngineString GetLastPathComponent(std::string_view path)
{
    const size_t slash = path.rfind(kSeparator);
    if (slash == std::string_view::npos)
        return EngineString(path);
    return EngineString(path.substr(slash + 1));
}

EngineString GetPathAfterFirstComponent(std::string_view path)
{
    const size_t slash = path.find(kSeparator);
    if (slash == std::string_view::npos)
        return EngineString();
    return EngineString(path.substr(slash + 1));
}

EngineString StripSingleLeadingSlash(std::string_view path)
{
    if (path.size() >= 2 && path[0] == kSeparator && path[1] != kSeparator)
        return EngineString(path.substr(1));
    return EngineString(path);
}

void ConvertBackslashesToSlashes(char* characters)
{
    if (characters == nullptr)
        return;
    for (; *characters != '\0'; ++characters)
        if (*characters == '\\')
            *characters = '/';
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    if (path == nullptr || (prefix == nullptr && prefixLength != 0))
        return path;

    const char* rest = nullptr;
    if (atStart)
    {
        // strncmp also reports a match when both texts end early. The length test then keeps rest
        // from pointing past the end of path, as with "ab", "ab" and prefixLength 5.
        if (std::strncmp(path, prefix, prefixLength) == 0 && std::strlen(path) >= prefixLength)
            rest = path + prefixLength;
    }
    else
    {
        const std::string_view text(path);
        const size_t at = text.find(std::string_view(prefix, prefixLength));
        if (at != std::string_view::npos)
            rest = path + at + prefixLength;
    }
    if (rest == nullptr)
        return path;

    while (*rest == kSeparator)
        ++rest;
    return rest;
}

dynamic_array<EngineString> SplitString(const char* characters, size_t length, char separator)
{
    dynamic_array<EngineString> pieces;
    if (characters == nullptr)
        return pieces;
    size_t start = 0;
    // i runs up to length itself so that the end closes the last piece like a separator; the order
    // of the tests below keeps characters[length] unread.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(characters + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}
