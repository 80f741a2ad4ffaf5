/*
 * Sets up a small engine around a rendering test: the object model, a renderer scene and a
 * recording graphics device that is current for the length of the test. Log messages reach the
 * tests through one static list, device calls through the fixture's device member. Set-up
 * registers the classes, initializes them, and only then installs the device and the log handler;
 * tear-down destroys the objects before the services they use. The static helpers create meshes
 * and rendered objects and need that set-up to have run. Fixtures for further renderer types add
 * their classes through a virtual hook.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"

namespace meshes_test
{
inline std::vector<std::string>& RenderingLog()
{
    // The log callback is a plain function without a user pointer, so the messages need a static
    // home. The list outlives a test, which is why SetUp clears it.
    static std::vector<std::string> logged;
    return logged;
}
inline void CaptureRenderingLog(const char* message, const char*, LogType, bool)
{
    RenderingLog().push_back(message);
}

// A recording device that keeps the channel tables it made declarations for and notes
// the dynamic-batching calls.
class LayoutRecordingDevice : public RecordingGfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels) override
    {
        // The table is copied because the pointer belongs to the caller. It must hold
        // kVertexChannelCount entries, and one layout is added per call, repeated tables included.
        layouts.emplace_back(channels, channels + kVertexChannelCount);
        return RecordingGfxDevice::GetVertexDeclaration(channels);
    }
    // The dynamic-batching calls, noted instead of batched.
    void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t availableChannels, int32_t stride,
                              VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices,
                              PrimitiveTopology topology) override
    {
        // Tests compare this text, so its order and spacing matter: channels 3, stride 24 and
        // limits of 900 and 1800 give "BeginDynamicBatching(3, 24, 900, 1800)".
        Note("BeginDynamicBatching(" + std::to_string(availableChannels) + ", " + std::to_string(stride) + ", " +
             std::to_string(maxVertices) + ", " + std::to_string(maxIndices) + ")");
    }
    void DynamicBatchMesh(const Matrix4x4f&, const VertexData&, int32_t firstVertex, int32_t vertexCount,
                          const uint16_t*, int32_t indexCount, int32_t flags) override
    {
        // The matrix and firstVertex are left out of the text, so two parts of equal size and
        // flags note the same line.
        Note("DynamicBatchMesh(" + std::to_string(vertexCount) + ", " + std::to_string(indexCount) + ", " +
             std::to_string(flags) + ")");
    }
    void EndDynamicBatching(int32_t) override { Note("EndDynamicBatching()"); }

    std::vector<std::vector<ChannelInfo>> layouts;
};

// An object model with meshes, mesh filters and mesh renderers registered as start-up
// registers them, a renderer scene, the mesh draw services and a recording device as
// the current device.
class MeshRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        // The functions after the class id are register, initialize, post-initialize and clean-up,
        // as Renderer shows below; null marks a stage the class does not have.
        RegisterClassCallbacks(Transform::kClassID, &Transform::RegisterClassAndHooks, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(MeshFilter::kClassID, &RegisterMeshFilterClass, &MeshFilter::InitializeClass, nullptr,
                               nullptr);
        RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, &MeshRenderer::InitializeClass,
                               nullptr, nullptr);
        RegisterClassCallbacks(Material::kClassID, &RegisterClass<Material>, nullptr, nullptr, nullptr);
        // Derived fixtures join here, before InitializeEngineClasses, so that their classes go
        // through the same later stages as the ones above.
        RegisterMoreClasses();
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        // Runs between the creation of the dispatch table and its building, so whatever the
        // callbacks add to the table is there when it is built.
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        RunClassPostInitCallbacks();
        CreateRendererScene();
        SetGfxDevice(&device);
        // Cleared here and again in TearDown, so that no declaration made by one test's device is
        // carried over to the next.
        ClearMeshVertexFormatDeclarations();
        InstallDynamicBatchVertexCopy();
        RenderingLog().clear();
        // Goes on last and comes off first in TearDown, which keeps messages from set-up and
        // tear-down out of the list.
        RegisterLogHandler(&CaptureRenderingLog);
    }

    void TearDown() override
    {
        UnregisterLogHandler(&CaptureRenderingLog);
        Renderer::ProcessPendingRenderers(true);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        // The ids are gathered before anything is destroyed. Going by id instead of pointer means
        // that an object which went away with an earlier one is not reached through a stale
        // pointer.
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        RemoveDynamicBatchVertexCopy();
        ClearMeshVertexFormatDeclarations();
        // The device is a member of the fixture and dies with it, so the global pointer must be
        // dropped before then.
        SetGfxDevice(nullptr);
        DestroyRendererScene();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        ResetComponentRequirements();
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    // Fixtures of other renderers register their classes here.
    virtual void RegisterMoreClasses() {}

    static Mesh* NewMesh(const char* name = "mesh")
    {
        // The object model keeps the mesh; tests do not delete it, as TearDown finds and destroys
        // what is still loaded.
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        return mesh;
    }

    // count x count vertices on a grid with normals, triangles between them.
    static Mesh* NewGrid(uint32_t verticesPerSide, bool withNormals = true, const char* name = "grid")
    {
        Mesh* mesh = NewMesh(name);
        std::vector<Vector3f> positions, normals;
        for (uint32_t y = 0; y < verticesPerSide; ++y)
        {
            for (uint32_t x = 0; x < verticesPerSide; ++x)
            {
                positions.push_back(Vector3f(float(x), float(y), 0));
                normals.push_back(Vector3f(0, 0, 1));
            }
        }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (withNormals)
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        std::vector<uint32_t> triangles;
        // Written as y + 1 < n because n - 1 would wrap for an unsigned 0. A side of 0 or 1 gives
        // no triangles; a side of 3 gives 9 vertices and 4 cells, so 24 indices.
        for (uint32_t y = 0; y + 1 < verticesPerSide; ++y)
        {
            for (uint32_t x = 0; x + 1 < verticesPerSide; ++x)
            {
                // With 3 per side, cell (1, 1) has i = 4 and the triangles 4, 5, 7 and 5, 8, 7.
                // Both wind so that their face normal is +z, like the normals set above.
                const uint32_t i = y * verticesPerSide + x;
                const uint32_t quad[6] = {i, i + 1, i + verticesPerSide, i + 1, i + verticesPerSide + 1,
                                          i + verticesPerSide};
                triangles.insert(triangles.end(), quad, quad + 6);
            }
        }
        mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }

    // A game object with a filter (showing mesh) and a renderer with one material slot.
    static MeshRenderer* NewRenderedObject(Mesh* mesh, const char* name = "object")
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, MeshFilter::kClassID, nullptr, nullptr));
        // The filter refers to its mesh by instance id, and 0 stands for no mesh.
        filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(AddComponent(*go, MeshRenderer::kClassID, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        return renderer;
    }

    // Bit c of the mask binds channel c: 9 binds channels 0 and 3. Bits above 7 are ignored.
    static VertexChannelBindings Bindings(uint32_t channels)
    {
        VertexChannelBindings bindings;
        for (int c = 0; c < 8; ++c)
        {
            if ((channels & (1u << c)) != 0)
                bindings.Bind(c, kVertexCompNone);
        }
        return bindings;
    }

    LayoutRecordingDevice device;
};

// MeshRenderingTest with skinned renderers registered and a job system of three workers
// (unless one exists); every renderer must have left the skinned list by the end.
class SkinnedRenderingTest : public MeshRenderingTest
{
protected:
    void SetUp() override
    {
        if (!JobSystemExists())
        {
            CreateJobSystem("SkinTestJobs", "SkinTestWorker", 3);
            ownsJobSystem = true;
        }
        MeshRenderingTest::SetUp();
    }
    void TearDown() override
    {
        // Jobs may still be reading meshes and renderers, so they have to finish before the base
        // class destroys those objects.
        GetGfxDevice().SyncAllAsyncJobs();
        MeshRenderingTest::TearDown();
        // Checked after the base tear-down, because that is what destroys the renderers still
        // alive.
        EXPECT_EQ(0u, SkinnedMeshRenderer::GetRegisteredCount());
        if (ownsJobSystem)
            DestroyJobSystem();
    }
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                               &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
    }

    bool ownsJobSystem = false;
};
} // namespace meshes_test
