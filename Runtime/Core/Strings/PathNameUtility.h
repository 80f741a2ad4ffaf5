#pragma once

#include <cstddef>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// Pure helpers for engine paths, in which '/' is the only separator. None of them
// touches the file system and none fails.
//
// String type: every result is an EngineString. Inputs are taken as
// std::string_view so that literals, EngineString and TempString all pass without
// a copy (the view must stay valid for the call only).

EngineString AppendPathComponent(std::string_view path, std::string_view component);
EngineString AppendPathExtension(std::string_view name, std::string_view extension);
// The text after the last '.' of the last component, without the dot; empty when none.
EngineString GetPathExtension(std::string_view path);
EngineString StripPathExtension(std::string_view path);
EngineString GetParentPath(std::string_view path);
EngineString GetLastPathComponent(std::string_view path);
EngineString GetPathAfterFirstComponent(std::string_view path);
EngineString StripSingleLeadingSlash(std::string_view path);

// In place, up to the terminating NUL. Null is ignored.
void ConvertBackslashesToSlashes(char* characters);
template <MemoryLabel kLabel>
void ConvertBackslashesToSlashes(BasicString<kLabel>& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

// Skips prefix (its first prefixLength characters): with atStart, only when the
// path starts with it; otherwise past its first occurrence anywhere. When the prefix
// was skipped, the '/' characters right after it are skipped too; when it is absent
// the path is returned unchanged. The result points into path.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);

// The pieces of characters[0, length) between separators, in order; empty pieces
// (adjacent separators, a separator at either end) are left out.
dynamic_array<EngineString> SplitString(const char* characters, size_t length, char separator);
