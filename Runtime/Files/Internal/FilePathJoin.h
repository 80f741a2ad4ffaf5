#pragma once

#include <string_view>

#include "Runtime/Core/Strings/EngineString.h"

// The few path joins the file system needs, with '/' as the only separator.
namespace FilePathJoin
{
// Joins a and b with exactly one '/' between them (only one separator is removed when
// both sides have one); an empty side gives the other.
EngineString AppendComponent(std::string_view a, std::string_view b);
// name + "." + extension; an empty extension gives the name unchanged.
EngineString AppendExtension(std::string_view name, std::string_view extension);
// The path without its last component; "/" for "/a"; empty for "a" and "/".
EngineString ParentPath(std::string_view path);
}
