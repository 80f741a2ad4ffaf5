/*
 * Prepares the engine, then runs each input through SplitShaderSourceInput, whose verdict is
 * dropped.
 */
#include "Runtime/Graphics/Tests/Fuzz/ShaderDefineBlocksFuzzTarget.h"

#include "Tests/Fuzz/FuzzEngineSetup.h"

void ShaderDefineBlocksFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int ShaderDefineBlocksFuzzOneInput(const uint8_t* data, size_t size)
{
    SplitShaderSourceInput(data, size);
    return 0;
}
