#include "Runtime/Graphics/Tests/Fuzz/ShaderPropertySheetFuzzTarget.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

void ShaderPropertySheetFuzzInitialize()
{
    PrepareEngineForFuzzing();
    // Texture vectors missing from a form are added under interned names.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
}

int ShaderPropertySheetFuzzOneInput(const uint8_t* data, size_t size)
{
    ReadAndUseFlatSheet(data, size);
    return 0;
}
