#pragma once

#include <cstddef>
#include <string_view>

// The shader texts the builder carries (generated from the tree at build time by
// cmake/TalvoEmbedTexts.cmake), so that an installed builder needs no source tree: the
// engine's built-in shaders as "builtin/<file>" and the game's as "game/<file>".
struct EmbeddedText
{
    const char* name;
    const char* text;
    size_t size;
};

extern const EmbeddedText kBuilderTexts[];
extern const size_t kBuilderTextsCount;

// The text of that name; false when the builder carries none.
inline bool FindBuilderText(std::string_view name, std::string_view& text)
{
    for (size_t i = 0; i < kBuilderTextsCount; ++i)
    {
        if (name == kBuilderTexts[i].name)
        {
            text = std::string_view(kBuilderTexts[i].text, kBuilderTexts[i].size);
            return true;
        }
    }
    return false;
}
