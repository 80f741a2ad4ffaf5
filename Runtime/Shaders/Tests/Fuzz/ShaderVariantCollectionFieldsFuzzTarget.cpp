/*
 * Builds a shader variant collection from arbitrary bytes and drives its field reading, warm-up
 * and field writing. The initializer has to run before the first input, because it registers the
 * classes, installs the device and makes the shader that the input function relies on. An input
 * then goes from flag byte to field stream to warm-up to writing. The collection lives for a
 * single input, while the device and the shader stay in globals and are shared by successive
 * inputs.
 */
#include "Runtime/Shaders/Tests/Fuzz/ShaderVariantCollectionFieldsFuzzTarget.h"

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Tests/ShaderStateSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

// The pointer itself is const, so it has external linkage here because the header declares it
// extern first.
const char* const kVariantFuzzShaderText =
    "Shader \"Fuzz/Variants\" { SubShader {\n"
    "  Pass { Tags { \"LightMode\" = \"ForwardBase\" }\n"
    "    Program \"vp\" { SubProgram { \"bind plain\" } SubProgram { Keywords { \"KW_FUZZ\" } "
    "\"bind keyed\" } }\n"
    "    Program \"fp\" { SubProgram { \"fragment\" } SubProgram { Keywords { \"KW_FUZZ\" } "
    "\"fragment keyed\" } } }\n"
    "  Pass { Tags { \"LightMode\" = \"ShadowCaster\" }\n"
    "    Program \"vp\" { SubProgram { \"bind caster\" } } Program \"fp\" { SubProgram { "
    "\"caster\" } } } } }\n";

namespace
{
class FuzzProgram : public GpuProgram
{
public:
    FuzzProgram() { SetProgramKind(6); }
    void ApplyBackEndState() override {}
};

// Makes a program of every source, so that warm-up reaches its draw; sources starting with
// "bind" bind the position and first texture coordinates.
class VariantFuzzDevice : public gfx_test::DynamicVBODevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t, const char* source, GpuProgramCreateOutput& output) override
    {
        // Comparing the first letter is enough for the text above: "bind keyed" matches,
        // "fragment" and "caster" do not. A null source still gets a program, but no bindings.
        if (source != nullptr && source[0] == 'b')
        {
            VertexChannelBindings& bindings = output.GetOrCreateChannelBindings();
            bindings.Bind(0, kVertexCompVertex);
            bindings.Bind(3, kVertexCompTexCoord0);
        }
        return new FuzzProgram();
    }
};

VariantFuzzDevice* g_Device = nullptr;
Shader* g_Shader = nullptr;
} // namespace

void ShaderVariantCollectionFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    InitializeShaderStateForTests();
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ShaderVariantCollection::kClassID, &RegisterShaderVariantCollectionClass, nullptr, nullptr,
                           nullptr);
    InitializeTextureClassesForTests();
    ShaderLanguageServices services;
    FillRuntimeShaderServices(services);
    // Set after the runtime services are filled in, and installed before ApplyScriptText below
    // hands over the shader text.
    services.parseShader = &ParseShaderForAsset;
    SetShaderLanguageServices(services);
    // The device is in place before the shader is created, so programs made for that shader come
    // from it.
    g_Device = new VariantFuzzDevice();
    g_Device->Init(2);
    SetGfxDevice(g_Device);
    g_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_Shader->ApplyScriptText(EngineString(kVariantFuzzShaderText));
}

int ShaderVariantCollectionFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // The flag byte is required. A one-byte input is still run, with an empty field stream.
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    auto* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectOfClass(ShaderVariantCollection::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    collection->Reset();
    if ((data[0] & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*collection, bytes);
    else
        ReadFields<StreamReadTransfer>(*collection, bytes);
    // Null references stay null, so warm-up also meets entries without a shader.
    if ((data[0] & 2) == 0)
        for (ShaderVariantCollectionEntry& entry : collection->GetShaders())
            if (!entry.m_Shader.IsNull())
                entry.m_Shader = g_Shader;
    collection->WarmUp();
    // The second call meets a collection that is already warmed, a state one call alone would not
    // reach.
    collection->WarmUp();
    WriteFields(*collection);
    DestroyObject(collection);
    // The device outlives the input, so its recorded calls would otherwise pile up from one input
    // to the next.
    g_Device->ClearCalls();
    return 0;
}
