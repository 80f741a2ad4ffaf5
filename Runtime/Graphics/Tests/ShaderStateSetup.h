#pragma once

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Shaders/FastPropertyName.h"

// What drawing with shaders needs first, each made once per process: the property name
// table, the keyword registry and the global pass context.
inline void InitializeShaderStateForTests()
{
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    if (!IsShaderKeywordRegistryCreated())
        InitShaderKeywords();
    if (!g_ShaderPassContext.IsCreated())
        g_ShaderPassContext.Create();
}
