#pragma once

#include <cstdint>

#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

// The global shader state every pass is handed: the globally enabled keywords and the
// sheet of values render loops and cameras set for all shaders. The word and the flag
// byte belong to the pass code and the render loops that read and set them.
struct ShaderPassContext
{
    uint32_t word = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    uint8_t flag = 1;

    // Copies the word, the keywords and the sheet; the flag byte stays.
    void CopyFrom(const ShaderPassContext& other)
    {
        word = other.word;
        keywords = other.keywords;
        properties.CopyFrom(other.properties);
    }
};

// The one global context (label Shader), made by the start-up registry's inits at order
// -1 and destroyed by its clean-up; it is defined beside the keyword registry.
extern LazyStaticHolder<ShaderPassContext> g_ShaderPassContext;
