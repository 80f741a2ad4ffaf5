/*
 * Loads one particle system renderer from input bytes, then drives it through bounds, billboards
 * and draw calls. The initialise function has to run before any input: it registers the classes,
 * installs the device and fills the two globals that the input function reads. Each input builds
 * its own object, simulates the system, and only then overwrites the renderer's fields and draws.
 * The object is destroyed at the end of the input, while the type tree and the material stay for
 * the next one.
 */
#include "Runtime/Particles/Tests/Fuzz/ParticleSystemRendererFieldsFuzzTarget.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"

namespace
{
// Built once at initialisation and passed to the field reader for each input.
TypeTree* g_ParticleRendererTree = nullptr;
Talvo::Material* g_ParticleRendererMaterial = nullptr;

void RegisterTransformForParticleRendererFuzzing()
{
    Transform::RegisterClassAndHooks();
}

} // namespace

void ParticleSystemRendererFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    // A process that already has a job system keeps it.
    if (!JobSystemExists())
        CreateJobSystem("ParticleFuzzJobs", "ParticleFuzzWorker", 2);
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForParticleRendererFuzzing, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterClass<Talvo::Material>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ParticleSystem::kClassID, &RegisterParticleSystemClass, &ParticleSystem::InitializeClass,
                           nullptr, &ParticleSystem::CleanupClass);
    RegisterClassCallbacks(ParticleSystemRenderer::kClassID, &RegisterParticleSystemRendererClass, nullptr, nullptr,
                           nullptr);
    InitPropertyNameTable();
    InitializeEngineClasses();
    // The dispatch table is created before the class init callbacks run and built after them, with
    // the post-init callbacks last. Keep this order when adding a class.
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RunClassPostInitCallbacks();
    CreateRendererScene();
    // Static because the device is installed by address and is used long after this function
    // returns.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    InstallDynamicBatchVertexCopy();
    g_ParticleRendererMaterial = static_cast<Talvo::Material*>(
        CreateObjectOfClass(Talvo::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_ParticleRendererTree = BuildComponentTypeTree(ParticleSystemRenderer::kClassID);
}

int ParticleSystemRendererFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A first byte of 5 gives reader 2 (5 mod 3) and references 1 (5 / 3): the type tree reader,
    // with the materials mapped.
    const int reader = data[0] % 3;
    const int references = data[0] / 3;
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponent(*owner, ParticleSystem::kClassID, nullptr, nullptr));
    // The system brings its renderer with it, as the component requirements say.
    ParticleSystemRenderer* renderer = owner->QueryComponent<ParticleSystemRenderer>();
    if (renderer == nullptr)
        renderer = static_cast<ParticleSystemRenderer*>(
            AddComponent(*owner, ParticleSystemRenderer::kClassID, nullptr, nullptr));
    if (system == nullptr || renderer == nullptr)
    {
        DestroyGameObjectHierarchy(*owner);
        return 0;
    }
    // Live particles for the renderer to draw.
    system->GetInitialModule().maxNumParticles = 64;
    // A rate of 200 over three steps of 0.05 asks for about 200 x 0.15 = 30 particles, which stays
    // under the limit of 64.
    system->GetEmissionModule().rate.SetConstant(200.0f);
    system->Play();
    for (int step = 0; step < 3; ++step)
        system->UpdateSimulation(false, 0.05f);

    ReadFuzzComponentFields(*renderer, *owner, reader, g_ParticleRendererTree, data + 1, size - 1);
    // Mapped after the read because the fields decide how many material slots there are. Only bit
    // 0 of references is looked at.
    if ((references & 1) != 0)
    {
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
            renderer->SetMaterial(i, g_ParticleRendererMaterial);
    }
    renderer->CheckConsistency();
    renderer->AwakeAfterLoad(kAwakeFromLoadDefault);

    renderer->UpdateTransformInfo();
    renderer->UpdateLocalAABB();
    const ParticleRenderParameters parameters = renderer->PrepareParameters(*system, nullptr);
    const ParticleSystemParticles& particles = system->GetParticles();
    // All three buffers are sized from this count, with four vertices for each particle's
    // billboard.
    const size_t count = std::min<size_t>(particles.Count(), 64);
    std::vector<ColorRGBA32> colors(count, ColorRGBA32(255, 255, 255, 255));
    std::vector<float> sizes(count, 1.0f);
    std::vector<ParticleBillboardVertex> out(count * 4);
    renderer->GenerateBillboards(parameters, particles, colors.data(), sizes.data(), nullptr, out.data(), count);
    VertexChannelBindings bindings;
    bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
    // The material count comes from the input, so the single draws stop at 8 to bound the time one
    // input takes.
    for (int32_t i = 0; i < renderer->GetMaterialCount() && i < 8; ++i)
        renderer->Render(renderer->GetSubsetIndex(i), bindings);
    ParticleSystemRenderer* list[1] = {renderer};
    ParticleSystemRenderer::RenderMultiple(list, 1, bindings);
    DestroyGameObjectHierarchy(*owner);
    // Run after the destruction, so that renderer work left pending by this input is handled
    // before the next one starts.
    Renderer::ProcessPendingRenderers(true);
    return 0;
}
