/*
 * Pushes the filter's mesh reference to the MeshRenderer on the same game object. This happens
 * after loading, when the component-added message arrives, and on SetSharedMesh; without a game
 * object or a renderer the reference is just stored.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Serialize/RenamedFields.h"

namespace
{
// A filter that awoke before its renderer existed found nobody to give the mesh to; this message
// lets it try again.
void ComponentAdded(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
} // namespace

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() = default;

void MeshFilter::InitializeClass()
{
    // Older data stored the mesh under its former name.
    RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &ComponentAdded, 0);
}

void MeshFilter::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = PPtr<Mesh>(meshInstanceID);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(meshInstanceID);
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The lookup by exact class is what makes the static_cast below valid.
    Component* component = gameObject->FindComponentOfExactClass(MeshRenderer::kClassID);
    if (component == nullptr)
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(component);
    // Equal IDs are skipped, so an unrelated component being added does not make the renderer set
    // its mesh again.
    if (renderer->GetSharedMeshID() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void RegisterMeshFilterClass()
{
    RegisterClass<MeshFilter>();
}
