/*
 * Sets up a complete object model around each test and supplies meshes, listeners and an index
 * reader to run against it. Set-up registers the classes before they are initialised and the
 * message handlers before the dispatch table is built. Tear-down drops the table first, then
 * destroys the remaining objects while their classes are still registered. A test links a
 * watcher's node to a mesh and afterwards compares the strings that the watcher's callbacks
 * appended, in order of arrival.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace meshes_test
{
// Stands in for a mesh renderer (its class ID) and notes the mesh messages it gets.
class MeshWatcher : public EditorExtension
{
    TALVO_OBJECT_CLASS(MeshWatcher, EditorExtension, 23, false)

public:
    MeshWatcher(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), node(this) {}

    static void Handle(Object* receiver, int32_t messageID, MessagePayload& payload)
    {
        MeshWatcher* watcher = static_cast<MeshWatcher*>(receiver);
        // The ID is turned into its name on receipt, so expectations compare readable strings in
        // order and do not depend on the numeric IDs.
        watcher->received.push_back(GetMessageDispatchTable()->GetMessageName(messageID));
        watcher->payloadClassIDs.push_back(payload.parameterClassID);
    }

    MeshUserNode<Object> node;
    std::vector<std::string> received;
    std::vector<int32_t> payloadClassIDs;
};

class IntermediateWatcher : public IntermediateMeshUser
{
public:
    IntermediateWatcher() : node(this) {}
    void OnMeshGone(Mesh&) override { events.push_back("gone"); }
    void OnMeshBoundsChanged(Mesh&) override { events.push_back("bounds"); }

    MeshUserNode<IntermediateMeshUser> node;
    std::vector<std::string> events;
};

// A fresh object model with Mesh and the watcher registered and the mesh messages
// dispatched, as engine start-up sets them up.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(MeshWatcher::kClassID, &RegisterClass<MeshWatcher>, nullptr, nullptr, nullptr);
        RegisterMoreClasses();
        InitializeEngineClasses();
        RunClassInitCallbacks();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RegisterMessageHandler(MeshWatcher::kClassID, kOnDidModifyMesh, &MeshWatcher::Handle, 0);
        RegisterMessageHandler(MeshWatcher::kClassID, kOnDidModifyMeshBounds, &MeshWatcher::Handle, 0);
        // The delete message is registered with the mesh's class ID as its last argument where the
        // two above pass 0; UsersHearOfChangesBoundsAndDeletion still expects payload class 43
        // from all three.
        RegisterMessageHandler(MeshWatcher::kClassID, kOnDidModifyMeshDelete, &MeshWatcher::Handle, Mesh::kClassID);
        BuildMessageDispatchTable();
    }

    // Fixtures that need other classes register them here.
    virtual void RegisterMoreClasses() {}

    void TearDown() override
    {
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // The objects are gathered into an array before the first one is destroyed, so the loop
        // does not walk a registry that is changing under it.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    static Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // A mesh made by the factory still has to be woken, here with the reason for objects built
        // from code.
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        return mesh;
    }
    static MeshWatcher* NewWatcher()
    {
        return static_cast<MeshWatcher*>(
            CreateObjectOfClass(MeshWatcher::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A quad of four vertices in z = 0 with two triangles.
    static Mesh* NewQuad()
    {
        Mesh* mesh = NewMesh();
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 4);
        // The triangles share the edge 0-2. Six indices of two bytes each give the 12-byte index
        // buffer that the snapshot test counts.
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        return mesh;
    }

    static std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, subMesh);
        return std::vector<uint32_t>(out.begin(), out.end());
    }
};
} // namespace meshes_test
