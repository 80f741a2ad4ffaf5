/*
 * Sets up the object classes, keyword registry and shader pass context that stored materials need,
 * then passes each input to ReadAndUseStoredMaterialInput. Initialization has to come first, since
 * that function creates its objects by class ID.
 */
#include "Runtime/Graphics/Tests/Fuzz/MaterialFuzzTarget.h"

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

void MaterialFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ScriptMapper::kClassID, &RegisterScriptMapperClass, nullptr, nullptr, nullptr);
    InitializeTextureClassesForTests();
    // The registry and the context are process-wide, so they are created just when nothing else
    // has done so.
    if (!IsShaderKeywordRegistryCreated())
        InitShaderKeywords();
    if (!g_ShaderPassContext.IsCreated())
        g_ShaderPassContext.Create();
}

int MaterialFuzzOneInput(const uint8_t* data, size_t size)
{
    ReadAndUseStoredMaterialInput(data, size);
    return 0;
}
