#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Names the mesh a game object shows and keeps the object's MeshRenderer in step.
class MeshFilter : public Component
{
    TALVO_OBJECT_CLASS(MeshFilter, Component, 33, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    MeshFilter(MemoryLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;

    static void InitializeClass();
    void AwakeAfterLoad(int32_t mode) override;

    // Stores the mesh and hands it to the renderer, even when unchanged.
    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetSharedMesh() const { return m_Mesh; }
    // Gives the game object's MeshRenderer this mesh when its own differs.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMetaIntegerAsBool);
}

void RegisterMeshFilterClass();
