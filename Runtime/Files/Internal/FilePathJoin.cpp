/*
 * Joins and splits paths purely as text, without touching the disk, so dots and backslashes get no
 * special treatment.
 */
#include "Runtime/Files/Internal/FilePathJoin.h"

namespace FilePathJoin
{
EngineString AppendComponent(std::string_view a, std::string_view b)
{
    if (a.empty())
        return EngineString(b);
    if (b.empty())
        return EngineString(a);
    EngineString result;
    // The extra 1 is room for a separator.
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    const bool aSlash = a.back() == '/';
    const bool bSlash = b.front() == '/';
    // "a/" and "/b" give "a/b", but "a//" and "/b" give "a//b".
    if (aSlash && bSlash)
        result.append(b.data() + 1, b.size() - 1);
    else if (aSlash || bSlash)
        result.append(b.data(), b.size());
    else
    {
        result.append("/", 1);
        result.append(b.data(), b.size());
    }
    return result;
}

EngineString AppendExtension(std::string_view name, std::string_view extension)
{
    EngineString result(name);
    if (extension.empty())
        return result;
    result.append(".", 1);
    result.append(extension.data(), extension.size());
    return result;
}

EngineString ParentPath(std::string_view path)
{
    size_t end = path.size();
    // Trailing slashes do not count as a component: "/a/b//" is treated as "/a/b" and gives "/a".
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return EngineString();
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string_view::npos)
        return EngineString();
    size_t cut = slash;
    // Drops a whole run of separators, so "a//b" gives "a"; reaching 0, as for "//a", means the
    // parent is the root.
    while (cut > 0 && path[cut - 1] == '/')
        --cut;
    if (cut == 0)
        return EngineString("/");
    return EngineString(path.substr(0, cut));
}
}
