/*
 * Runs arbitrary bytes as a rendering command stream against a small fixed scene. Initialization,
 * needed once before any input, registers the classes, installs a recording device and a stub
 * shader parser, and creates a material, a renderer, a render texture and a current camera. Each
 * input is copied into a command buffer, its placeholder tokens are replaced by the IDs of those
 * objects, and it is executed. Afterwards leftover temporary textures abort the process, and
 * shared state is cleared so that inputs do not affect each other.
 */
#include "Runtime/Camera/Tests/Fuzz/CommandBufferStreamFuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// A renderer component the stream can draw.
class FuzzCommandRenderer final : public Renderer
{
    TALVO_OBJECT_CLASS(FuzzCommandRenderer, Renderer, 23, false)
public:
    FuzzCommandRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    // Drawing does nothing, so the stream exercises the command path without needing a mesh.
    void Render(int32_t, const VertexChannelBindings&) override {}
    // The bounds are constant, so culling or drawing code that asks for them gets finite values.
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f::zero, Vector3f(1, 1, 1)); }
};

// Owns its sub-shaders and default properties. The destructor is virtual, so deleting it through
// the base pointer, as the language services do, releases them too.
struct FuzzPassesParsedShader : Vantrel::ParsedShader
{
    ~FuzzPassesParsedShader() override
    {
        for (Vantrel::SubShader* subShader : subShaders)
            delete subShader;
        delete defaultProperties;
    }
};

// Ignores its arguments: any text yields one sub-shader with two passes and no errors, so pass
// indices 0 and 1 exist. The caller owns the result and gives it back through destroyParsedShader.
Vantrel::ParsedShader* ParseFuzzPassesShader(const char*, size_t, std::vector<PPtr<Shader>>&, bool,
                                             Vantrel::ShaderErrors&, GfxDeviceRenderer, Shader*)
{
    auto* parsed = new FuzzPassesParsedShader();
    parsed->defaultProperties = new ShaderPropertySheet(kMemShader);
    auto* subShader = new Vantrel::SubShader();
    subShader->passes.push_back(Vantrel::Pass::Create());
    subShader->passes.push_back(Vantrel::Pass::Create());
    parsed->subShaders.push_back(subShader);
    return parsed;
}

RecordingGfxDevice* g_Device = nullptr;
// Instance IDs in token order: material, renderer, render texture. The order must match the
// offsets from kCommandBufferFuzzMaterialToken used when the stream is patched.
int32_t g_Tokens[3] = {};
int g_Callbacks = 0;

// Stands in for render plugin callbacks; it ignores the event value and just counts.
void CountCallback(int32_t)
{
    ++g_Callbacks;
}

void RegisterTransformForCommandFuzzing()
{
    Transform::RegisterClassAndHooks();
}
} // namespace

void CommandBufferStreamFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    // The property name table is shared by the process, so it is created just when nothing else
    // has done so. The keyword registry and pass context below are guarded in the same way.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForCommandFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(FuzzCommandRenderer::kClassID, &RegisterClass<FuzzCommandRenderer>, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                           &Texture::CleanupClass);
    RegisterClassCallbacks(RenderTexture::kClassID, &RegisterRenderTextureClass, &RenderTexture::InitializeClass,
                           nullptr, &RenderTexture::CleanupClass);
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    // Renderer registers a post-init callback, so this second round is needed after the init
    // callbacks have run.
    RunClassPostInitCallbacks();
    RegisterBasicTypeConversions();
    CreateRenderManager();
    CreateRendererScene();
    CreateTempRenderTexturePool();
    g_Device = new RecordingGfxDevice();
    SetGfxDevice(g_Device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderTextures = 1;
    caps.npotRenderTextureSupport = 2;
    caps.maxRenderTextureSize = 256;
    // The loop variable is a reference, so the writes reach the caps array itself; a copy would
    // leave it unchanged.
    for (uint8_t& supported : caps.supportsRenderTextureFormat)
        supported = 1;
    if (!IsShaderKeywordRegistryCreated())
        InitShaderKeywords();
    if (!g_ShaderPassContext.IsCreated())
        g_ShaderPassContext.Create();
    // The services must be in place before the shader below receives its text, so that parsing
    // goes to the stub.
    ShaderLanguageServices language;
    language.parseShader = &ParseFuzzPassesShader;
    language.destroyParsedShader = [](Vantrel::ParsedShader* shader) { delete shader; };
    SetShaderLanguageServices(language);
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(64, 48);
    SetRenderPluginCallbackRedirect(&CountCallback);

    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The text has no meaning to the stub parser, which builds the same two passes for any string.
    shader->ApplyScriptText(EngineString("passes"));
    g_Tokens[0] = Talvo::Material::CreateMaterial(shader, 0)->GetInstanceID();
    GameObject* rendererObject = CreateGameObject("Drawn", "Transform", nullptr);
    auto* renderer = static_cast<FuzzCommandRenderer*>(
        CreateObjectOfClass(FuzzCommandRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    renderer->ResetAfterCreation();
    rendererObject->AddComponentInternal(renderer);
    g_Tokens[1] = renderer->GetInstanceID();
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(16);
    texture->SetHeight(16);
    // The token stores the ID, not the pointer, because the stream refers to objects by 32-bit
    // instance ID.
    g_Tokens[2] = texture->GetInstanceID();

    GameObject* cameraObject = CreateGameObject("Camera", "Transform", nullptr);
    auto* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    cameraObject->AddComponentInternal(camera);
    // Commands that depend on a current camera find this one; it is set once and not restored
    // between inputs.
    GetRenderManager().SetCurrentCamera(camera);
}

int CommandBufferStreamFuzzOneInput(const uint8_t* data, size_t size)
{
    RenderingCommandBuffer buffer("fuzz");
    buffer.AppendRaw(data, size);
    // The stream lives in the buffer: substitute the fixture's IDs for their tokens.
    uint8_t* bytes = const_cast<uint8_t*>(buffer.GetCommands().data());
    // Steps through whole aligned words, so a token at an odd offset is not replaced. With 10
    // bytes, offsets 0 and 4 are visited and the last two bytes are left alone.
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        uint32_t word;
        // Copying with memcpy avoids alignment and aliasing trouble. The word is read once, so an
        // ID written below is never itself taken for another token.
        std::memcpy(&word, bytes + at, 4);
        for (uint32_t token = 0; token < 3; ++token)
        {
            if (word == kCommandBufferFuzzMaterialToken + token)
                std::memcpy(bytes + at, &g_Tokens[token], 4);
        }
    }
    buffer.Execute(*g_ShaderPassContext);
    // A stream may ask for temporary textures and never release them. The buffer has to hand them
    // back before the pool is checked.
    buffer.ReleaseTemporaryTextures();
    TempRenderTexturePool& pool = GetTempRenderTexturePool();
    // A texture still in use here was leaked by the buffer. Aborting makes the fuzzer report the
    // input as a crash.
    if (pool.GetInUseCount() != 0)
        std::abort();
    // Textures that were returned stay pooled for reuse; dropping them makes the next input start
    // with an empty pool.
    pool.ReleaseAll();
    // The stream may have left a render target active or set global properties; either would
    // change how the next input behaves.
    RenderTexture::SetActive(nullptr);
    g_ShaderPassContext->properties.Clear(false);
    // The device records its calls, so the list would keep growing over a long run.
    g_Device->ClearCalls();
    // Each distinct message is remembered by the log-once path: forget them between inputs.
    ClearLogOnceSet();
    return 0;
}
