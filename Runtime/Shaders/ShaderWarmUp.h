#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Objects/PPtr.h"

class Shader;

// Shader variants to create ahead of their first use: per shader, keyword sets with the
// light mode of the pass that draws them.
struct ShaderWarmUpVariant
{
    ShaderKeywordSet keywords;
    int32_t lightMode = 0;
};

struct ShaderWarmUpCollection
{
    bool warmedUp = false;
    std::map<PPtr<Shader>, std::vector<ShaderWarmUpVariant>> variants;
};

// Draws one degenerate triangle with each listed variant so that its GPU programs exist
// before a frame needs them. A collection is warmed once.
void WarmUpShaderVariants(ShaderWarmUpCollection& collection);
