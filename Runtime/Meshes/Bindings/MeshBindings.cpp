/*
 * Entry points through which scripts create, edit and read meshes and assign one to a mesh filter.
 * They turn managed references into native ones and leave the mesh work to MeshScripting. Channel
 * getters hand ReadChannel a callback that allocates the managed array once the size is known, so
 * the data goes straight into it. Setters go the other way, passing a pointer into the managed
 * array's own storage and a record count limited to what that storage holds.
 */
#include "Runtime/Meshes/Bindings/MeshBindings.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshScriptingAccess.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Callers use the reference without a null test, so they depend on the lookup throwing when there
// is no native mesh.
Mesh& ThisMesh(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Mesh>(self);
}

// Carries state through the callback's untyped context: klass and recordSize go in, array comes
// out. If the callback never runs, array keeps its initial null.
struct ChannelArray
{
    ScriptingClassRef klass;
    int recordSize;
    ScriptingArrayRef array;
};

// Called back by ReadChannel with the number of records it is about to write; returns where to
// write them and leaves the array itself in the context.
void* AllocateChannelArray(uint32_t count, bool mustClear, void* context)
{
    auto& out = *static_cast<ChannelArray*>(context);
    // Managed lengths are signed, so a larger count would turn negative in the cast below.
    if (count > static_cast<uint32_t>(INT32_MAX))
        return nullptr;
    const int length = static_cast<int>(count);
    out.array = mustClear ? ScriptingArrayNew(out.klass, out.recordSize, length)
                          : ScriptingArrayNewForFill(out.klass, out.recordSize, length);
    // An empty array has no element 0 to point at, so the result is null, yet out.array is still
    // set and the script receives an empty array, not null.
    return out.array != nullptr && length > 0 ? ScriptingArrayElementPtr(out.array, 0, out.recordSize) : nullptr;
}

// A new managed array of the engine value class filled from the mesh's channel in one
// copy (into fresh collected memory); null when the engine image lacks the class.
template <class T>
ScriptingArrayRef NewChannelArray(ScriptingClassRef EngineScriptingClasses::*elementClass, ScriptingObjectRef self,
                                  MeshScripting::Channel channel)
{
    // The member pointer picks the managed class, so one template serves all channels. sizeof(T)
    // must equal the size of that class's elements, because records are copied as raw bytes.
    ChannelArray out{GetEngineScriptingClasses().*elementClass, static_cast<int>(sizeof(T)), nullptr};
    // This test comes before ThisMesh, so a missing class returns null without looking at self.
    if (out.klass == nullptr)
        return nullptr;
    MeshScripting::ReadChannel(ThisMesh(self), channel, &AllocateChannelArray, &out, &ScriptingCopyIntoNewArray);
    return out.array;
}

// The elements of a managed array as records of T, never more than its storage holds (null
// and empty give no data).
template <class T>
const T* ArrayData(ScriptingArrayRef array, uint32_t& count)
{
    count = static_cast<uint32_t>(ScriptingArrayRecordCapacity(array, sizeof(T)));
    // Element 0 is asked for only when there is one.
    return count != 0 ? static_cast<const T*>(ScriptingArrayElementPtr(array, 0, sizeof(T))) : nullptr;
}

// The items and count of a list handed over as data; the count never passes the array.
template <class T>
const T* ListData(ScriptingObjectRef list, uint32_t& count)
{
    const ScriptingListData data = ScriptingReadList(list);
    const int capacity = ScriptingArrayRecordCapacity(data.items, sizeof(T));
    // A list's array is often longer than its count: 3 items in an array of 8 give 3. A count of
    // 10 over the same array is cut to 8.
    count = static_cast<uint32_t>(data.count < capacity ? data.count : capacity);
    return count != 0 ? static_cast<const T*>(ScriptingArrayElementPtr(data.items, 0, sizeof(T))) : nullptr;
}
} // namespace

void Mesh_CUSTOM_Internal_Create(ScriptingObjectRef self)
{
    Mesh* mesh = MeshScripting::CreateMesh();
    // If creation fails, the wrapper stays unbound and no exception is raised here.
    if (mesh != nullptr)
        BindScriptingWrapper(self, *mesh);
}

void Mesh_CUSTOM_Clear(ScriptingObjectRef self, int32_t keepVertexLayout)
{
    MeshScripting::Clear(ThisMesh(self), ScriptingBoolIn(keepVertexLayout));
}

void Mesh_CUSTOM_Optimize(ScriptingObjectRef self)
{
    MeshScripting::Optimize(ThisMesh(self));
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectRef self)
{
    MeshScripting::RecalculateBounds(ThisMesh(self));
}

void Mesh_CUSTOM_RecalculateNormals(ScriptingObjectRef self)
{
    MeshScripting::RecalculateNormals(ThisMesh(self));
}

// Getters ------------------------------------------------------------------------------------------

ScriptingArrayRef Mesh_CUSTOM_get_vertices(ScriptingObjectRef self)
{
    return NewChannelArray<Vector3f>(&EngineScriptingClasses::vector3, self, MeshScripting::kChannelVertices);
}

ScriptingArrayRef Mesh_CUSTOM_get_normals(ScriptingObjectRef self)
{
    return NewChannelArray<Vector3f>(&EngineScriptingClasses::vector3, self, MeshScripting::kChannelNormals);
}

ScriptingArrayRef Mesh_CUSTOM_get_tangents(ScriptingObjectRef self)
{
    return NewChannelArray<Vector4f>(&EngineScriptingClasses::vector4, self, MeshScripting::kChannelTangents);
}

ScriptingArrayRef Mesh_CUSTOM_get_colors32(ScriptingObjectRef self)
{
    return NewChannelArray<ColorRGBA32>(&EngineScriptingClasses::color32, self, MeshScripting::kChannelColors32);
}

ScriptingArrayRef Mesh_CUSTOM_get_uv(ScriptingObjectRef self)
{
    return NewChannelArray<Vector2f>(&EngineScriptingClasses::vector2, self, MeshScripting::kChannelUV);
}

ScriptingArrayRef Mesh_CUSTOM_get_uv2(ScriptingObjectRef self)
{
    return NewChannelArray<Vector2f>(&EngineScriptingClasses::vector2, self, MeshScripting::kChannelUV2);
}

ScriptingArrayRef Mesh_CUSTOM_GetIndices(ScriptingObjectRef self, int32_t subMesh)
{
    // Indices pass through a temporary native array, unlike the channels, because their number is
    // known only after GetIndices has filled it.
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // A negative subMesh wraps to a huge unsigned value, -1 to 4294967295, so it arrives as an
    // index far out of range and not as a negative one.
    MeshScripting::GetIndices(ThisMesh(self), static_cast<uint32_t>(subMesh), indices);
    const int length = static_cast<int>(indices.size());
    ScriptingArrayRef array = ScriptingArrayNew(ScriptingInt32Class(), sizeof(int32_t), length);
    // Nothing is copied when the allocation failed or there are no indices; in the latter case the
    // script gets an empty array.
    if (array != nullptr && length > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(int32_t)), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}

// Setters ------------------------------------------------------------------------------------------

void Mesh_CUSTOM_set_vertices(ScriptingObjectRef self, ScriptingArrayRef vertices)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    // A null array and an empty one look the same from here on: null data and a count of 0.
    const Vector3f* data = ArrayData<Vector3f>(vertices, count);
    MeshScripting::SetVertices(mesh, data, count);
}

// Differs from the array setter only in its source: the count is that of the list, not the length
// of the array behind it.
void Mesh_CUSTOM_SetVerticesInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const Vector3f* data = ListData<Vector3f>(list, count);
    MeshScripting::SetVertices(mesh, data, count);
}

void Mesh_CUSTOM_SetNormalsInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const Vector3f* data = ListData<Vector3f>(list, count);
    MeshScripting::SetNormals(mesh, data, count);
}

void Mesh_CUSTOM_SetTangentsInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const Vector4f* data = ListData<Vector4f>(list, count);
    MeshScripting::SetTangents(mesh, data, count);
}

// Takes float colours, while the list version below takes packed ColorRGBA32 records. The two
// record types differ in size, so each needs its own MeshScripting call.
void Mesh_CUSTOM_set_colors(ScriptingObjectRef self, ScriptingArrayRef colors)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const ColorRGBAf* data = ArrayData<ColorRGBAf>(colors, count);
    MeshScripting::SetColors(mesh, data, count);
}

void Mesh_CUSTOM_SetColors32Internal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const ColorRGBA32* data = ListData<ColorRGBA32>(list, count);
    MeshScripting::SetColors32(mesh, data, count);
}

void Mesh_CUSTOM_set_uv(ScriptingObjectRef self, ScriptingArrayRef uvs)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const Vector2f* data = ArrayData<Vector2f>(uvs, count);
    MeshScripting::SetUV(mesh, uvs != nullptr ? data : nullptr, count);
}

void Mesh_CUSTOM_SetUVsInternal(ScriptingObjectRef self, ScriptingArrayRef values, int32_t channel, int32_t dimension,
                                int32_t arraySize)
{
    // Any other width is not a texture-coordinate set: nothing happens, not even a check.
    if (dimension < 2 || dimension > 4)
        return;
    Mesh& mesh = ThisMesh(self);
    if (values == nullptr)
    {
        // With no values the requested width is ignored: the set is passed on as width 2 with no
        // records.
        MeshScripting::SetUVs(mesh, nullptr, channel, 2, 0);
        return;
    }
    // The size and the width come from the script: never read past the array they name.
    const int elementSize = dimension * static_cast<int>(sizeof(float));
    const int32_t capacity = ScriptingArrayRecordCapacity(values, elementSize);
    // Counts whole records of the requested width. Ten Vector3 elements are 120 bytes, which at
    // width 4 make 7 records, so an arraySize of 10 becomes 7; a negative arraySize becomes 0.
    const uint32_t count = static_cast<uint32_t>(arraySize < 0 ? 0 : (arraySize < capacity ? arraySize : capacity));
    MeshScripting::SetUVs(mesh, count != 0 ? ScriptingArrayElementPtr(values, 0, elementSize) : nullptr, channel,
                          dimension, count);
}

// The count is in indices, not triangles: two triangles arrive as 6. No sub-mesh is named, so the
// default of SetTriangles applies.
void Mesh_CUSTOM_set_triangles(ScriptingObjectRef self, ScriptingArrayRef triangles)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const int32_t* data = ArrayData<int32_t>(triangles, count);
    MeshScripting::SetTriangles(mesh, data, count);
}

void Mesh_CUSTOM_SetTrianglesInternal(ScriptingObjectRef self, ScriptingObjectRef list, int32_t subMesh)
{
    Mesh& mesh = ThisMesh(self);
    uint32_t count = 0;
    const int32_t* data = ListData<int32_t>(list, count);
    // As in GetIndices, a negative sub-mesh number becomes a very large unsigned one.
    MeshScripting::SetTriangles(mesh, data, count, static_cast<uint32_t>(subMesh));
}

// Hands out the array behind the list, which may be longer than the list. Its length must not be
// taken for the number of items.
ScriptingArrayRef Mesh_CUSTOM_ExtractListData(ScriptingObjectRef list)
{
    return list != nullptr ? ScriptingListGetItems(list) : nullptr;
}

void MeshFilter_CUSTOM_set_sharedMesh(ScriptingObjectRef self, ScriptingObjectRef mesh)
{
    // Only the filter has to exist. The mesh is passed on as an ID without a throwing lookup, so
    // null is a valid argument that clears the filter's mesh.
    GetNativeObjectOrThrow<MeshFilter>(self)->SetSharedMesh(ScriptingObjectGetInstanceID(mesh));
}
