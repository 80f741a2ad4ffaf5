#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/EngineString.h"

class Mesh;
class Matrix4x4f;
class Object;

// Bytes in memory that the kit writes cooked meshes into and reads them back from.
// Over the caller's bytes it reads them (and writes in place until they are full); with an
// owned block it grows as writes need. Reads never go past the capacity, nor past the bytes
// that are really there (the caller's bytes, or what was written).
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    static constexpr uint32_t kGrowth = 4096;

    MemoryStream(void* data, uint32_t length);
    // An owned block of capacity bytes (file label, 16-byte aligned).
    explicit MemoryStream(uint32_t capacity);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Answers count, or 0 when the stream would pass 4 GiB.
    uint32_t write(const void* source, uint32_t count) override;
    uint32_t read(void* destination, uint32_t count) override;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetWrittenLength() const { return m_WrittenLength; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    bool OwnsData() const { return m_OwnsData; }

private:
    bool m_OwnsData;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenLength = 0;
    uint32_t m_Capacity;
    // The end of the bytes that hold data: the caller's length, or the written length.
    uint32_t m_ValidLength;
    uint8_t* m_Data;
};

// The cooking object made at start-up (null when the kit did not start).
physx::PxCooking* GetPhysXCooking();

// The mesh's collision geometry: its vertices (bit-equal ones welded), 16-bit triangle
// indices and the weld remap. False (with the messages of the engine, naming the mesh)
// for a mesh without vertices, one whose data stays on the device, a sub-mesh without
// indices or of another topology than triangles or strips, and indices past the vertices.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap);
// Where a mesh is, for log messages: the hierarchy path of the object that holds the mesh
// (when there is one), the asset path (empty in a player) and the mesh's name.
EngineString DescribeMeshForLog(Mesh& mesh, Object* owner = nullptr);
// Cooks the mesh's collision geometry (moved by the matrix when transformFlags is not 0;
// bit 4 turns the triangles over) into the stream.
bool CookMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags, physx::PxOutputStream& stream);
// A PxConvexMesh or PxTriangleMesh of the mesh, or null.
void* CreateMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags);
// The cooked bytes for another target platform (empty when cooking fails).
void CookMeshToBuffer(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes);
// A PxConvexMesh or PxTriangleMesh read from cooked bytes; null, with an error, for bytes
// that are not a whole cooked mesh of that kind.
void* CreateMeshFromCookedData(bool convex, const void* data, size_t length);
