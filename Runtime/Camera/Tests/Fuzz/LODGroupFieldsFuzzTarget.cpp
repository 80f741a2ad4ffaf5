/*
 * Sets up a camera, four renderers and a group's type tree once, then gives each input a game
 * object and LOD group that live only for that call. The group is read while disabled, pointed at
 * the four renderers if the input asks for it, enabled and woken; one cull by the shared camera
 * then fills the LOD data from which masks and fades are computed. The camera and the clock carry
 * over between inputs, but the one is placed and the other advanced before each cull.
 */
#include "Runtime/Camera/Tests/Fuzz/LODGroupFieldsFuzzTarget.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/LODGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// A renderer with a unit box, drawing nothing.
class LODFieldsRenderer final : public Renderer
{
    TALVO_OBJECT_CLASS(LODFieldsRenderer, Renderer, 23, false)
public:
    LODFieldsRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
};

TypeTree* g_LODFieldsTree = nullptr;
Camera* g_LODFieldsCamera = nullptr;
Renderer* g_LODFieldsRenderers[4] = {};
// Time as the LOD group manager sees it: it stands still except for the 0.01 added per input, so a
// run does not depend on real time.
double g_LODFieldsClock = 0.0;

double LODFieldsClock()
{
    return g_LODFieldsClock;
}

void RegisterTransformForLODFieldsFuzzing()
{
    Transform::RegisterClassAndHooks();
}

void ReadLODGroupFields(LODGroup& group, uint8_t reader, const uint8_t* bytes, size_t size)
{
    // The test helpers take a dynamic_array, hence the copy of the input's bytes.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    if (reader == 2)
        ReadFieldsWithTree(group, *g_LODFieldsTree, copy);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(group, copy);
    else
        ReadFields<StreamReadTransfer>(group, copy);
}
} // namespace

void LODGroupFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForLODFieldsFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(LODFieldsRenderer::kClassID, &RegisterClass<LODFieldsRenderer>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(LODGroup::kClassID, &RegisterLODGroupClass, &LODGroup::InitializeClass, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RunClassPostInitCallbacks();
    RegisterBasicTypeConversions();
    CreateRenderManager();
    CreateRendererScene();
    CreateLODGroupManager();
    LODGroupManager::SetClock(&LODFieldsClock);
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(320, 200);

    GameObject* cameraObject = CreateGameObject("Camera", "Transform", nullptr);
    g_LODFieldsCamera =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_LODFieldsCamera->Reset();
    cameraObject->AddComponentInternal(g_LODFieldsCamera);
    for (int i = 0; i < 4; ++i)
    {
        GameObject* go = CreateGameObject("level", "Transform", nullptr);
        // The same point as each input's group, so the camera is equally far from both.
        static_cast<Transform*>(go->GetTransform())->SetPosition(Vector3f(0, 0, 10));
        g_LODFieldsRenderers[i] =
            static_cast<Renderer*>(AddComponent(*go, LODFieldsRenderer::kClassID, nullptr, nullptr));
    }
    // A group made just to derive the type tree from; the tree is kept and the probe destroyed, so
    // it takes no part in later culls.
    GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
    auto* group = static_cast<LODGroup*>(AddComponent(*probe, LODGroup::kClassID, nullptr, nullptr));
    g_LODFieldsTree = new TypeTree();
    BuildObjectTypeTree(*group, *g_LODFieldsTree, 0);
    DestroyObjectImmediate(probe, true);
}

// The second byte carries two values: 21 is 10 * 2 + 1, so the references are mapped and the
// camera stands at z = 10 - 10 = 0, ten units from the group.
int LODGroupFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // Both leading bytes are needed; an input of exactly two still goes to the reader, with zero
    // field bytes.
    if (size < 2)
        return 0;
    GameObject* owner = CreateGameObject("group", "Transform", nullptr);
    static_cast<Transform*>(owner->GetTransform())->SetPosition(Vector3f(0, 0, 10));
    auto* group = static_cast<LODGroup*>(AddComponent(*owner, LODGroup::kClassID, nullptr, nullptr));
    // Out of the manager while its fields change, as a group being loaded is.
    group->SetEnabled(false);
    ReadLODGroupFields(*group, data[0] % 3, data + 2, size - 2);
    // The field bytes can carry an owner reference of their own, so the group is tied back to its
    // object before it is checked and woken.
    group->SetGameObjectInternal(owner);
    if ((data[1] & 1) != 0)
    {
        // A copy of the levels is edited and handed back through SetLevels. The cast to unsigned
        // keeps the index in 0 to 3 for negative IDs: -1 becomes 4294967295, which mod 4 is 3,
        // where a signed remainder would give -1.
        dynamic_array<LODLevel> levels = group->GetLevels();
        for (LODLevel& level : levels)
            for (PPtr<Renderer>& renderer : level.renderers)
                renderer = g_LODFieldsRenderers[static_cast<uint32_t>(renderer.GetInstanceID()) % 4u];
        group->SetLevels(levels);
    }
    group->CheckConsistency();
    // Written straight to the field, whatever the input stored there, so the group is already
    // enabled when AwakeAfterLoad runs.
    group->GetEnabledField() = 1;
    group->AwakeAfterLoad(kAwakeFromLoadDefault);

    // One selection at the distance the input asks for, then the renderers' masks and fades.
    static_cast<Transform*>(g_LODFieldsCamera->GetGameObject().GetTransform())
        ->SetPosition(Vector3f(0, 0, 10.0f - float(data[1] >> 1)));
    Renderer::ProcessPendingRenderers(true);
    g_LODFieldsClock += 0.01;
    {
        // The inner scope ends the cull results before the owner and its group are destroyed
        // below.
        CullResults results;
        Camera::CullDefault(*g_LODFieldsCamera, results);
        const size_t slot = static_cast<size_t>(GetLODGroupManager()->GetSlot());
        for (Renderer* renderer : g_LODFieldsRenderers)
        {
            const RendererLODMask lod = CalculateRendererLODMask(*group, *renderer);
            // Renderers with a zero mask are passed over, and the slot and record index are
            // checked against the cull's data before they index it.
            if (lod.mask == 0 || slot >= results.lodData.size() || lod.recordIndex >= results.lodData[slot].count)
                continue;
            const LODDataRecord& record = results.lodData[slot];
            (void)CalculateLODFade(lod.recordIndex, lod.mask, record.masks, record.fades);
        }
    }
    DestroyObjectImmediate(owner, true);
    return 0;
}
