/*
 * Turns engine meshes into the kit's cooked collision meshes, and cooked bytes back into kit
 * objects. ExtractCollisionMeshData gathers checked and welded vertices and triangle indices,
 * CookMesh describes them to the shared cooking object, and the result goes into a MemoryStream.
 * CreateMeshFromMesh reads that stream straight back to build the object, while CookMeshToBuffer
 * copies its bytes out for later use by CreateMeshFromCookedData. The meshes come back as void
 * pointers, so the caller has to remember whether it asked for a convex one.
 */
#include "Runtime/Physics/PhysicsCooking.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Containers/WeldVertices.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scene/Transform.h"

using namespace physx;

namespace
{
// Bit 4 of the transform flags: the matrix mirrors, so the triangles turn over.
constexpr int32_t kTransformFlipsTriangles = 4;

const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles:
            return "kPrimitiveTriangles";
        case kPrimitiveTriangleStrip:
            return "kPrimitiveTriangleStrip";
        case kPrimitiveQuads:
            return "kPrimitiveQuads";
        case kPrimitiveLines:
            return "kPrimitiveLines";
        case kPrimitiveLineStrip:
            return "kPrimitiveLineStrip";
        case kPrimitivePoints:
            return "kPrimitivePoints";
        default:
            return "Unknown type";
    }
}

// Exponent bits all set: infinity or not a number.
bool CookedComponentIsNonFinite(float value)
{
    // Copying the bits avoids reading a float through an integer pointer. 1.0f is 0x3F800000 and
    // fails the mask test, while infinity is 0x7F800000 and passes it.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

bool MeshDataStaysOnDevice(const Mesh& mesh)
{
    // Either sign is enough: no vertex data in memory, or a mesh that is not readable and has an
    // empty index buffer.
    return mesh.GetVertexData().GetDataPtr() == nullptr || (!mesh.IsReadable() && mesh.GetIndexBuffer().empty());
}
} // namespace

// ------------------------------------------------------------------ memory stream

MemoryStream::MemoryStream(void* data, uint32_t length)
    : m_OwnsData(false), m_Capacity(data != nullptr ? length : 0), m_ValidLength(m_Capacity),
      m_Data(static_cast<uint8_t*>(data))
{
}

// The valid length starts at 0, so nothing can be read from an owned block before it is written.
// With a capacity of 0 no block is made until the first write.
MemoryStream::MemoryStream(uint32_t capacity) : m_OwnsData(true), m_Capacity(capacity), m_ValidLength(0), m_Data(nullptr)
{
    if (capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemFile, capacity, 16));
        if (m_Data == nullptr)
            m_Capacity = 0;
    }
}

MemoryStream::~MemoryStream()
{
    // Memory that belongs to the caller is left alone.
    if (m_OwnsData && m_Data != nullptr)
        TALVO_FREE(kMemFile, m_Data);
}

uint32_t MemoryStream::write(const void* source, uint32_t count)
{
    if (count == 0)
        return 0;
    // Compared by subtraction, because the sum of written length and count could wrap around in 32
    // bits.
    if (count > std::numeric_limits<uint32_t>::max() - m_WrittenLength)
        return 0;
    // A write that would exactly fill the block also grows it: with 4000 of 4096 bytes written, 96
    // more move the stream to 8192.
    if (m_WrittenLength + count >= m_Capacity)
    {
        // Small writes add 4096 bytes, larger ones twice their size. On an empty stream a write of
        // 100 bytes gives a capacity of 4096 and one of 5000 gives 10000.
        const uint64_t growth = count <= kGrowth ? kGrowth : 2ull * count;
        const uint64_t capacity = static_cast<uint64_t>(m_Capacity) + growth;
        if (capacity > std::numeric_limits<uint32_t>::max())
            return 0;
        // The new block is allocated and filled before the old one is let go, so a failed
        // allocation leaves the stream as it was.
        auto* block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemFile, static_cast<size_t>(capacity), 16));
        if (block == nullptr)
            return 0;
        if (m_WrittenLength != 0)
            std::memcpy(block, m_Data, m_WrittenLength);
        if (m_OwnsData && m_Data != nullptr)
            TALVO_FREE(kMemFile, m_Data);
        m_Data = block;
        // From here on the stream owns its memory even if it began over the caller's bytes, so the
        // destructor must free it.
        m_OwnsData = true;
        m_Capacity = static_cast<uint32_t>(capacity);
        // The caller's bytes past what was written are not carried over.
        m_ValidLength = m_WrittenLength;
    }
    std::memcpy(m_Data + m_WrittenLength, source, count);
    m_WrittenLength += count;
    // The valid length only rises here: writing 10 bytes over 100 of the caller's leaves all 100
    // readable.
    if (m_WrittenLength > m_ValidLength)
        m_ValidLength = m_WrittenLength;
    return count;
}

uint32_t MemoryStream::read(void* destination, uint32_t count)
{
    // A read past the end is shortened, not refused: with 10 valid bytes and the position at 8,
    // asking for 4 copies 2 and returns 2. The read position is separate from the written length,
    // so a stream just written can be read from its start.
    const uint32_t end = m_ValidLength < m_Capacity ? m_ValidLength : m_Capacity;
    const uint32_t left = m_ReadPosition < end ? end - m_ReadPosition : 0;
    const uint32_t n = count < left ? count : left;
    if (n != 0)
        std::memcpy(destination, m_Data + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

// ------------------------------------------------------------------ collision mesh data

EngineString DescribeMeshForLog(Mesh& mesh, Object* owner)
{
    EngineString text;
    // The path is added only if the owner is a component whose game object has a transform;
    // otherwise the text starts with the asset path.
    if (Component* component = ObjectCast<Component>(owner))
    {
        if (GameObject* go = component->GetGameObjectPtr())
        {
            if (Transform* transform = go->QueryComponent<Transform>())
            {
                text += "Scene hierarchy path \"";
                text += transform->CalculateTransformPath(nullptr).c_str();
                text += "\", ";
            }
        }
    }
    // A player keeps no asset paths.
    text += "Mesh asset path \"\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap)
{
    vertices.clear();
    indices.clear();
    remap.clear();
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (MeshDataStaysOnDevice(mesh))
    {
        ErrorStringObject(EngineString("CollisionMeshData couldn't be created because the mesh has been marked as "
                                       "non-accessible. ") +
                              DescribeMeshForLog(mesh),
                          mesh.GetInstanceID());
        return false;
    }
    mesh.ExtractVertexArray(vertices);
    // Non-finite vertices earn a warning but do not stop extraction, and only the first one is
    // reported, to keep the log short.
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vector3f& v = vertices[i];
        if (!CookedComponentIsNonFinite(v.x) && !CookedComponentIsNonFinite(v.y) && !CookedComponentIsNonFinite(v.z))
            continue;
        WarningStringObject(FormatString("Collision mesh vertex at index %i contains a non-finite value (%f, %f, %f). "
                                         "This might cause a crash.",
                                         static_cast<int>(i), v.x, v.y, v.z) +
                                " " + DescribeMeshForLog(mesh),
                            mesh.GetInstanceID());
        break;
    }
    // The strip conversion delivers 32-bit indices, which are narrowed again when appended to the
    // 16-bit list.
    dynamic_array<uint32_t> stripped(kMemTempAlloc);
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        const SubMesh& range = mesh.GetSubMesh(subMesh);
        const uint16_t* data = mesh.GetSubMeshIndexData(subMesh);
        if (range.indexCount == 0 || data == nullptr)
        {
            ErrorStringObject(FormatString("Failed getting triangles. Submesh %u has no indices.", subMesh) + " " +
                                  DescribeMeshForLog(mesh),
                              mesh.GetInstanceID());
            return false;
        }
        // Marks where this sub-mesh's indices begin, so that the range check below covers just the
        // new ones and can name the right sub-mesh.
        const size_t before = indices.size();
        if (range.topology == kPrimitiveTriangles)
        {
            indices.insert(indices.end(), data, data + range.indexCount);
        }
        else if (range.topology == kPrimitiveTriangleStrip)
        {
            stripped.clear();
            AppendStripAsTriangles(data, static_cast<int>(range.indexCount), stripped);
            for (uint32_t index : stripped)
                indices.push_back(static_cast<uint16_t>(index));
        }
        else
        {
            EngineString message = FormatString(
                "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either "
                "\"%s\" or \"%s\".",
                subMesh, TopologyName(range.topology), "TriangleStrip", "Triangles");
            if (range.topology == kPrimitiveQuads)
                message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ErrorStringObject(message + " " + DescribeMeshForLog(mesh), mesh.GetInstanceID());
            return false;
        }
        // The kit must never be handed an index past the vertices.
        for (size_t i = before; i < indices.size(); ++i)
        {
            if (indices[i] < vertexCount)
                continue;
            ErrorStringObject(FormatString("Failed getting triangles. Submesh %u has an index (%u) past the vertex "
                                           "count (%u).",
                                           subMesh, static_cast<uint32_t>(indices[i]), vertexCount) +
                                  " " + DescribeMeshForLog(mesh),
                              mesh.GetInstanceID());
            return false;
        }
    }
    // Bit-equal vertices become one, and the indices follow.
    WeldVertices(vertices, nullptr, indices, remap);
    return true;
}

// ------------------------------------------------------------------ cooking

bool CookMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags, PxOutputStream& stream)
{
    PxCooking* cooking = GetPhysXCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap))
        return false;
    // With flags of 0 the matrix is ignored and the vertices stay in mesh space. The move comes
    // after welding, so the welding compares the mesh's own values.
    if (transformFlags != 0)
        for (Vector3f& v : vertices)
            v = matrix.MultiplyPoint3(v);
    // The kit reads the vertex array in place as its own vectors, so both types must have the same
    // size.
    static_assert(sizeof(Vector3f) == sizeof(PxVec3));
    if (convex)
    {
        PxConvexMeshDesc desc;
        desc.points.count = static_cast<uint32_t>(vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        // The kit builds the hull from the points alone. The triangle indices are not passed on,
        // yet extraction must still have succeeded for them.
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    PxTriangleMeshDesc desc;
    desc.points.count = static_cast<uint32_t>(vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    // Three indices make a triangle, so 36 give 12; a remainder of one or two is dropped.
    desc.triangles.count = static_cast<uint32_t>(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = indices.data();
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    // A mirroring matrix reverses the winding of the triangles. The flag turns them back, which
    // keeps their front sides facing outwards.
    if ((transformFlags & kTransformFlipsTriangles) != 0)
        desc.flags |= PxMeshFlag::eFLIPNORMALS;
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

void* CreateMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags)
{
    PxPhysics* sdk = GetPhysXSDK();
    if (sdk == nullptr)
        return nullptr;
    // Starts without a block and grows as the cooked data arrives.
    MemoryStream stream(0u);
    if (!CookMesh(mesh, convex, matrix, transformFlags, stream))
        return nullptr;
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

void CookMeshToBuffer(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    PxCooking* cooking = GetPhysXCooking();
    if (cooking == nullptr)
        return;
    // The cooking object is shared by the whole process, so its parameters are put back at the end
    // whether or not cooking succeeded. Leaving early between the two calls would make later
    // meshes cook for the wrong platform.
    const PxCookingParams saved = cooking->getParams();
    PxCookingParams params = saved;
    params.targetPlatform = static_cast<uint32_t>(targetPlatform);
    cooking->setParams(params);
    MemoryStream stream(0u);
    // Identity with flags of 0 cooks the mesh in its own space. On failure the buffer stays empty,
    // which is how the caller tells.
    if (CookMesh(mesh, convex, Matrix4x4f::identity, 0, stream))
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
    cooking->setParams(saved);
}

void* CreateMeshFromCookedData(bool convex, const void* data, size_t length)
{
    PxPhysics* sdk = GetPhysXSDK();
    if (sdk == nullptr)
        return nullptr;
    // The stream counts in 32 bits, so a longer buffer would be cut off silently by the cast
    // below.
    if (data == nullptr || length == 0 || length > std::numeric_limits<uint32_t>::max())
    {
        ErrorString("Cooked collision mesh data is empty or too large.");
        return nullptr;
    }
    // The kit only reads through the stream: the caller's bytes are not written.
    MemoryStream stream(const_cast<void*>(data), static_cast<uint32_t>(length));
    // The convex flag must match the one the bytes were cooked with, as it selects which kind of
    // mesh the kit tries to read.
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}
