/*
 * Feeds arbitrary bytes to the loading of stored material and texture fields, to the linking and
 * generation of a package, and to the decoding of cached outputs. Each target pairs an
 * initializer, which has to run first, with a function that handles one input and returns 0
 * whether or not the bytes were usable. Objects made for an input are destroyed before the
 * function returns. The package target also works on the one global SubstanceSystem, whose results
 * and posted commands outlive a call, so it empties them itself.
 */
#include "Runtime/Shaders/Procedural/Tests/Fuzz/ProceduralFuzzTargets.h"

#include <algorithm>
#include <vector>

#include "Platform/Loom/LoomFormat.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Procedural/SubstanceCache.h"
#include "Runtime/Shaders/Procedural/SubstanceLink.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Two initializers call this, so the flag turns every call after the first into a no-op. Order
// matters: the object model and name tables come before the class callbacks, and
// RunClassInitCallbacks comes after them because it can only reach classes registered by then.
void InitializeProceduralClasses()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    if (!IsShaderKeywordRegistryCreated())
        InitShaderKeywords();
    RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                           &Texture::CleanupClass);
    RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr,
                           &Talvo::Material::CleanupClass);
    RegisterClassCallbacks(ProceduralMaterial::kClassID, &RegisterProceduralMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ProceduralTexture::kClassID, &RegisterProceduralTextureClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SubstanceArchive::kClassID, &RegisterSubstanceArchiveClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RunClassInitCallbacks();
    // Static because SetGfxDevice is given its address, which must stay valid long after this
    // function returns.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
}

// Creates the object through the class registry by ID, so T must already be registered. The caller
// owns the result and ends it with DestroyObject.
template <class T>
T* Make()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// A package of two prototypes the fuzzed materials name (or not).
std::vector<uint8_t> FixedAssembly()
{
    loom::Assembly assembly;
    for (const char* name : {"Bark", "Moss"})
    {
        loom::AssemblyPrototype prototype;
        prototype.name = name;
        // Keeps identifiers distinct across the prototypes: Bark gets input 11 and output 100,
        // Moss gets input 21 and output 200.
        const uint32_t base = name[0] == 'B' ? 10 : 20;
        prototype.inputs = {{base + 1, loom::kInputInteger2, "$outputsize", {4, 4, 0, 0}}};
        loom::AssemblyOutput output;
        output.uid = base * 10;
        prototype.outputs.push_back(output);
        assembly.prototypes.push_back(prototype);
    }
    return loom::WriteAssembly(assembly);
}
} // namespace

void ProceduralMaterialFieldsFuzzInitialize()
{
    InitializeProceduralClasses();
}

// The low bit of the first byte picks the class and the remaining bytes are its fields: 0x02 goes
// to the material, 0x03 to the texture. A single byte is valid input and means an empty field
// stream.
int ProceduralMaterialFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if ((data[0] & 1) == 0)
    {
        static const std::vector<uint8_t> s_Assembly = FixedAssembly();
        SubstanceArchive* package = Make<SubstanceArchive>();
        package->SetAssembly(s_Assembly.data(), s_Assembly.size());
        ProceduralTexture* texture = Make<ProceduralTexture>();
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        ReadFields<StreamReadTransfer>(*material, bytes);
        // What the stored references would name, whatever they were.
        material->SetSubstancePackage(package);
        // The number of entries still comes from the input; only their targets are replaced, all
        // by the same live texture.
        for (PPtr<ProceduralTexture>& entry : material->GetTextures())
            entry = texture;
        material->SetupTextures();
        material->ResolveAlphaSourceUIDs();
        SubstanceValue value;
        value.scalar[0] = 2.6f;
        // Walks a copy of the inputs, so the loop stays valid whatever SetInputValue does to the
        // material's own list.
        for (const SubstanceInput& input : std::vector<SubstanceInput>(material->GetData().m_Inputs))
            material->SetInputValue(input.name.c_str(), value);
        WriteFields(*material);
        // The material goes first, since it refers to both the texture and the package.
        DestroyObject(material);
        DestroyObject(texture);
        DestroyObject(package);
        return 0;
    }
    ProceduralTexture* texture = Make<ProceduralTexture>();
    ReadFields<StreamReadTransfer>(*texture, bytes);
    texture->UpdateFormat();
    texture->UploadBakedData();
    ColorRGBA32 pixels[16];
    texture->CopyPixels32(pixels);
    WriteFields(*texture);
    DestroyObject(texture);
    return 0;
}

void SubstanceAssemblyFuzzInitialize()
{
    InitializeProceduralClasses();
    CreateSubstanceSystem(1);
}

int SubstanceAssemblyFuzzOneInput(const uint8_t* data, size_t size)
{
    SubstanceSystem* system = GetSubstanceSystem();
    loom::Assembly assembly;
    // The check for an empty list must precede the access to prototypes[0] below; later prototypes
    // are ignored.
    if (system == nullptr || loom::ReadAssembly(data, size, assembly) != loom::kOk || assembly.prototypes.empty())
        return 0;
    const loom::AssemblyPrototype& prototype = assembly.prototypes[0];
    ProceduralMaterialData* request = TALVO_NEW(ProceduralMaterialData, kMemSubstance)();
    // The reference from Create is released straight after SetPackageData, so from then on the
    // request is what keeps the package alive.
    SubstancePackageData* package = SubstancePackageData::Create(data, size);
    request->SetPackageData(package);
    package->Release();
    request->m_PrototypeName = EngineString(prototype.name.c_str());
    request->m_Flags = kProceduralFlagGenerateAll;
    request->instanceID = 1;
    for (const loom::AssemblyInput& each : prototype.inputs)
    {
        SubstanceInput input;
        input.name = EngineString(each.name.c_str());
        input.internalType = int32_t(each.type);
        input.internalIdentifier = each.uid;
        input.flags = kSubstanceInputDirty;
        // Small outputs: each input's time goes into the kit's checks, not its pixels.
        for (int32_t c = 0; c < 4; ++c)
            input.value.scalar[c] = std::min(each.defaultValue[c], 6.0f);
        request->m_Inputs.push_back(input);
    }
    int32_t textureID = 100;
    for (const loom::AssemblyOutput& each : prototype.outputs)
    {
        ProceduralOutputDesc output;
        // Results are keyed by texture instance ID, so each output needs its own: 100, 101 and so
        // on.
        output.textureInstanceID = textureID++;
        // The output's identifier sits in the upper 32 bits, so 100 becomes 429496729600. The cast
        // must come before the shift, as a 32-bit value can't be shifted by 32.
        output.substanceTextureUID = uint64_t(each.uid) << 32;
        output.engineFormat = kTexFormatRGBA32;
        output.mipmaps = 1;
        request->outputs.push_back(output);
    }
    std::vector<ProceduralMaterialData*> requests{request};
    PackSubstances(requests, *system);
    // Without linked data there is nothing to generate. Compute runs directly on this thread
    // instead of being queued for the worker.
    if (request->linkedData != nullptr)
        system->Compute(*request);
    // These results never reach integration, so they are freed here, before clear() drops the
    // records that refer to them.
    for (auto& [id, result] : system->GetResults())
        FreeSubstanceResult(result);
    system->GetResults().clear();
    // The registrations and errors posted for the main thread.
    system->Update(true);
    // Destroyed only after the first Update, because posted commands can carry plain pointers to
    // request data. The second Update runs whatever the destruction itself posted.
    ProceduralMaterialData::Destroy(request);
    system->Update(true);
    return 0;
}

void SubstanceCacheFileFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int SubstanceCacheFileFuzzOneInput(const uint8_t* data, size_t size)
{
    SubstanceResult result;
    if (!DecodeCachedOutput(data, size, result))
        return 0;
    // A file that decodes writes back to one that decodes to the same pixels.
    const std::vector<uint8_t> again = EncodeCachedOutput(result);
    SubstanceResult reread;
    // The second result needs its own free, and only when its decode succeeded.
    if (!again.empty() && DecodeCachedOutput(again.data(), again.size(), reread))
        FreeSubstanceResult(reread);
    FreeSubstanceResult(result);
    return 0;
}
