/*
 * Connects an animator's evaluated values and poses to scene objects, in both directions.
 * CollectTransformPaths hashes the hierarchy into records; the two CreateAnimatorValueBindings
 * forms match clip bindings against them, set up value memory and read the defaults, and the write
 * functions later copy value arrays or poses back out. Slots go by counting: the n-th position,
 * rotation or scale binding owns the n-th entry of its array. Destroy events carry the address of
 * the bindings as user data, so a bindings object must stay where it is until its destroy function
 * has run. Transform writes are deferred until SendTransformChanges.
 */
#include "Runtime/Animation/Pelorin/AnimatorBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"

namespace pelorin
{
namespace
{
constexpr float kAnimatorRadiansToDegrees = 57.295776f;
// Absolute and applied per component, so it does not scale with the size of the value: 0.5 against
// 0.500005 counts as equal, 0.5 against 0.5001 does not.
constexpr float kAnimatorDefaultTolerance = 0.00001f;

// Returns null both for a zero count and for a failed allocation, so a caller has to test the
// count as well before it treats null as an error. Elements are value-initialized.
template <class T>
T* AllocateAnimatorArray(memory::Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    T* array = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) > 4 ? alignof(T) : 4));
    if (array != nullptr)
        for (size_t i = 0; i < count; ++i)
            new (&array[i]) T();
    return array;
}

// Gives back the storage without running element destructors, so it suits element types that own
// nothing. The pointer is taken by reference and cleared, which makes a second call harmless.
template <class T>
void FreeAnimatorArray(memory::Allocator& allocator, T*& array)
{
    if (array != nullptr)
        allocator.Deallocate(array);
    array = nullptr;
}

// Counterpart of the explicit destructor call followed by Deallocate in the destroy functions. A
// plain delete would bypass the allocator that supplied the memory.
template <class T>
T* NewAnimatorRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T) > 8 ? alignof(T) : 8);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Gives -1 for a missing avatar or skeleton as well, so callers need one test for every kind of
// miss.
int32_t SkeletonNodeOf(const AvatarBindingInfo* avatar, uint32_t path)
{
    return avatar != nullptr && avatar->skeleton != nullptr ? FindSkeletonNode(*avatar->skeleton, path) : -1;
}

// Linear search; the first match wins. The result is an index into nameIDs, yet
// CreateExposedTransformBindings goes on to use it as a skeleton node number, so the two tables
// have to share one numbering.
int32_t NameIDNodeOf(const AvatarBindingInfo* avatar, uint32_t path)
{
    if (avatar == nullptr || avatar->nameIDs == nullptr)
        return -1;
    for (uint32_t i = 0; i < avatar->nameIDCount; ++i)
        if (avatar->nameIDs[i] == path)
            return static_cast<int32_t>(i);
    return -1;
}

// Zero when the skeleton is absent or its node table is null. Arrays and loops sized by this count
// then become empty without a separate check.
uint32_t SkeletonNodeCount(const AvatarBindingInfo& avatar)
{
    return avatar.skeleton != nullptr && !avatar.skeleton->m_Node.IsNull() ? avatar.skeleton->m_Count : 0;
}

// The range check uses the skeleton's node count, so nodeHumanBones must hold one entry per
// skeleton node. An entry of -1 marks a node that carries no human bone.
bool IsHumanBoneNode(const AvatarBindingInfo& avatar, int32_t node)
{
    if (!avatar.humanoid || node < 0 || avatar.nodeHumanBones == nullptr ||
        static_cast<uint32_t>(node) >= SkeletonNodeCount(avatar))
        return false;
    return avatar.nodeHumanBones[node] != -1;
}

// Destroy events: one callback per record and object.
void OnAvatarTransformDestroyed(void* userData, Object* sender, int32_t kind)
{
    if (kind != kObjectWillBeDestroyed)
        return;
    // Slots are cleared in place and the counts stay as they are: the index into nodes is the
    // skeleton node number, so closing the gap would shift the nodes behind it. Readers therefore
    // have to expect null entries.
    AvatarTransformBindings& bindings = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        if (bindings.nodes[i] == sender)
            bindings.nodes[i] = nullptr;
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        if (bindings.exposed[i].transform == sender)
            bindings.exposed[i].transform = nullptr;
}

// Resets the whole record rather than just its object pointer, so nothing cached for the dead
// object survives in it.
void ClearAnimatorRecords(BoundProperty* records, uint32_t count, Object* object)
{
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].object == object)
            records[i] = BoundProperty();
}

void OnAnimatorBoundObjectDestroyed(void* userData, Object* sender, int32_t kind)
{
    if (kind != kObjectWillBeDestroyed)
        return;
    // An object is registered once per bindings object however many records name it, so this
    // single event has to clear it from the three lists together.
    AnimatorValueBindings& bindings = *static_cast<AnimatorValueBindings*>(userData);
    ClearAnimatorRecords(bindings.transforms, bindings.transformCount, sender);
    ClearAnimatorRecords(bindings.floats, bindings.floatCount, sender);
    ClearAnimatorRecords(bindings.objectReferences, bindings.objectReferenceCount, sender);
}

// Several records often share one object, for example position and rotation of the same transform.
// The HasEvent test keeps that to one registration per callback and record pair.
void WatchAnimatorObject(Object* object, ObjectEventCallback callback, void* record)
{
    if (object != nullptr && !object->HasEvent(callback, record))
        object->AddEvent(callback, record);
}

void UnwatchAnimatorRecords(BoundProperty* records, uint32_t count, void* record)
{
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].object != nullptr)
            records[i].object->RemoveEvent(&OnAnimatorBoundObjectDestroyed, record);
}

// Callers pass 0 as w for positions and 1 for scales.
float4 AnimatorVector(const Vector3f& v, float w)
{
    return float4{v.x, v.y, v.z, w};
}

float4 AnimatorQuaternion(const Quaternionf& q)
{
    return float4{q.x, q.y, q.z, q.w};
}

// The default of a transform channel as its curves hold it: position, rotation, scale, or
// the Euler angles in degrees of the rotation.
int32_t AnimatorDefaultOf(uint32_t attribute, const float4& t, const float4& q, const float4& s, float out[4])
{
    // The return value is the number of floats written to out; 0 means the attribute has no
    // transform default. CountTransformBindingsToKeep compares it with the binding's curve count
    // before it looks at the floats.
    switch (attribute)
    {
    case kBindTransformPosition:
        out[0] = t.x, out[1] = t.y, out[2] = t.z;
        return 3;
    case kBindTransformRotation:
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return 4;
    case kBindTransformScale:
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
        return 3;
    case kBindTransformEuler:
    {
        // The conversion yields radians while the curves hold degrees: a quarter turn comes out as
        // about 1.5708 and is stored as about 90.
        const Vector3f euler = QuaternionToEuler(Quaternionf(q.x, q.y, q.z, q.w), kEulerZXY) * kAnimatorRadiansToDegrees;
        out[0] = euler.x, out[1] = euler.y, out[2] = euler.z;
        return 3;
    }
    default:
        return 0;
    }
}

// Maps an attribute to the value array that holds it: 0 positions, 1 quaternions, 2 scales, -1 for
// none. Rotation and Euler bindings share channel 1, so they draw from one running index. The
// functions that count slots go through this mapping and must keep doing so, or their indices
// drift apart.
int32_t CountTransformChannel(uint32_t attribute)
{
    if (attribute == kBindTransformPosition)
        return 0;
    if (attribute == kBindTransformRotation || attribute == kBindTransformEuler)
        return 1;
    if (attribute == kBindTransformScale)
        return 2;
    return -1;
}

// Binds float and object reference records to components. A null nodeAvatar means the full
// hierarchy exists and a path hash leads straight to its transform; otherwise the path is first
// resolved to a skeleton node and then looked up among the root's direct children.
void BindAnimatorProperties(AnimatorValueBindings& bindings, const ClipSetBindings& clipSet,
                            const dynamic_array<TransformPathRecord>& records, const AvatarBindingInfo* nodeAvatar)
{
    AnimationBindingCache* cache = GetAnimationBindingCache();
    auto transformFor = [&](uint32_t path) -> Transform* {
        if (nodeAvatar == nullptr)
        {
            // Records are in pre-order, so when two siblings share a name the one that comes first
            // in the hierarchy is taken.
            for (const TransformPathRecord& record : records)
                if (record.path == path)
                    return record.transform;
            return nullptr;
        }
        // Without a hierarchy only the animator's direct children exist as transforms.
        const int32_t node = SkeletonNodeOf(nodeAvatar, path);
        // The empty test protects records[0] below, which is the root because
        // CollectTransformPaths records its starting transform first.
        if (node == -1 || records.empty())
            return nullptr;
        for (const TransformPathRecord& record : records)
            if (record.node == node && record.transform->GetParent() == records[0].transform)
                return record.transform;
        return nullptr;
    };
    for (uint32_t i = 0; i < bindings.floatCount; ++i)
    {
        // Reset before the lookup, so a binding whose path leads nowhere keeps a default record.
        // Record i stays paired with clip binding i, and later with value i, even when it is not
        // bound.
        bindings.floats[i] = BoundProperty();
        Transform* transform = transformFor(clipSet.floatBindings[i].path);
        if (transform != nullptr && cache != nullptr)
            BindGenericBinding(*cache, clipSet.floatBindings[i], *transform, bindings.floats[i]);
    }
    for (uint32_t i = 0; i < bindings.objectReferenceCount; ++i)
    {
        bindings.objectReferences[i] = BoundProperty();
        Transform* transform = transformFor(clipSet.objectReferenceBindings[i].path);
        if (transform != nullptr && cache != nullptr)
            BindObjectReferenceBinding(*cache, clipSet.objectReferenceBindings[i], *transform,
                                       bindings.objectReferences[i]);
    }
}

// The records, value memory and defaults shared by both forms.
AnimatorValueBindings* FinishAnimatorValueBindings(AnimatorValueBindings* bindings, const ClipSetBindings& clipSet,
                                                   const ControllerConstant* controller, const AvatarBindingInfo& avatar,
                                                   uint32_t kept, const int32_t* map,
                                                   const dynamic_array<TransformPathRecord>& records,
                                                   bool fromTransforms, memory::Allocator& allocator)
{
    // Takes ownership of bindings: on failure they are destroyed here and null is returned, so the
    // caller must not free them again.
    ClipSet* set = clipSet.clipSet;
    const uint32_t total = set != nullptr && set->valueArrayConstant != nullptr
                               ? set->valueArrayConstant->m_ValueArray.count
                               : 0;
    // The value count shrinks by the transform bindings trimmed from the tail. With 10 values, 6
    // transform bindings and 4 kept, 2 are dropped and 8 remain.
    const uint32_t dropped = clipSet.transformBindingCount - kept;
    // The subtraction is unsigned; with 1 value and 2 dropped it would wrap to a huge count, so
    // that case gives 0.
    const uint32_t count = total >= dropped ? total - dropped : 0;
    if (set != nullptr && set->valueArrayConstant != nullptr)
        bindings->memory = CreateAnimatorValueMemory(controller, set, *set->valueArrayConstant, count, avatar, allocator);
    if (bindings->memory == nullptr)
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    // Must come before InitializeDefaultValues, which spreads the default pose through this table
    // when the defaults do not come from transforms.
    FillNodeValueIndexTable(clipSet, avatar.skeleton, kept, map, records, *bindings->memory);
    // Registration waits until the value memory exists and the records are final, because the
    // address of bindings is handed out here as user data.
    for (uint32_t i = 0; i < bindings->transformCount; ++i)
        WatchAnimatorObject(bindings->transforms[i].object, &OnAnimatorBoundObjectDestroyed, bindings);
    for (uint32_t i = 0; i < bindings->floatCount; ++i)
        WatchAnimatorObject(bindings->floats[i].object, &OnAnimatorBoundObjectDestroyed, bindings);
    for (uint32_t i = 0; i < bindings->objectReferenceCount; ++i)
        WatchAnimatorObject(bindings->objectReferences[i].object, &OnAnimatorBoundObjectDestroyed, bindings);
    InitializeDefaultValues(*bindings, avatar, fromTransforms);
    return bindings;
}

// Allocates the three record lists. The pointers are stored at once but the counts only after all
// three succeeded, so after a failure DestroyAnimatorValueBindings can free what was obtained
// without walking records that do not exist.
bool AllocateAnimatorRecords(AnimatorValueBindings& bindings, uint32_t transforms, const ClipSetBindings& clipSet,
                             memory::Allocator& allocator)
{
    bindings.transforms = AllocateAnimatorArray<BoundProperty>(allocator, transforms);
    bindings.floats = AllocateAnimatorArray<BoundProperty>(allocator, clipSet.floatBindingCount);
    bindings.objectReferences = AllocateAnimatorArray<BoundProperty>(allocator, clipSet.objectReferenceBindingCount);
    // A null list is a failure only when its count is not zero; a clip set without float bindings,
    // for example, legitimately has none.
    if ((transforms != 0 && bindings.transforms == nullptr) ||
        (clipSet.floatBindingCount != 0 && bindings.floats == nullptr) ||
        (clipSet.objectReferenceBindingCount != 0 && bindings.objectReferences == nullptr))
        return false;
    bindings.transformCount = transforms;
    bindings.floatCount = clipSet.floatBindingCount;
    bindings.objectReferenceCount = clipSet.objectReferenceBindingCount;
    return true;
}

// Writes a channel: through the compare-and-set accessors for rectangle transforms, else
// stored with its change bit.
void WriteAnimatorPosition(Transform& transform, const float4& value, bool rect)
{
    transform.SetLocalPositionDeferred(Vector3f(value.x, value.y, value.z));
    // For a plain transform the bit is set even if the new position equals the old one, so a later
    // send treats it as changed. For rectangle transforms nothing is added to the mask here.
    if (!rect)
        transform.OrPendingChangeMask(kPositionChanged);
}

void WriteAnimatorRotation(Transform& transform, const float4& value, bool rect)
{
    // Incoming values need not have unit length, and a quaternion of another length does not
    // describe a pure rotation. (0, 0, 0, 2) becomes (0, 0, 0, 1) before it reaches the transform.
    const float4 q = math::Normalize4(value);
    const Quaternionf rotation(q.x, q.y, q.z, q.w);
    transform.SetLocalRotationDeferred(rotation);
    if (!rect)
        transform.OrPendingChangeMask(kRotationChanged);
}

void WriteAnimatorScale(Transform& transform, const float4& value, bool rect)
{
    transform.SetLocalScaleDeferred(Vector3f(value.x, value.y, value.z));
    if (!rect)
        transform.OrPendingChangeMask(kScaleChanged);
}

// Returns null for an index of -1, which means the channel is not bound, for an index past the end
// and for an absent array. Callers take null as "leave the transform alone".
const float4* AnimatorValueAt(const OffsetPtr<float4>& values, uint32_t count, int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= count || values.IsNull())
        return nullptr;
    return values.Get() + index;
}
} // namespace

// Appends one record per transform, starting with the given one. pathRegister is an unfinished CRC
// to which only the names of descendants are added, so paths are relative to the starting
// transform and do not contain its name. skeletonMode selects whether node numbers come from the
// skeleton or from the avatar's name table. Existing entries in records are kept.
void CollectTransformPaths(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathRecord>& records,
                           const AvatarBindingInfo* avatar, bool skeletonMode)
{
    // Iteratively, in pre-order: deep hierarchies must not exhaust the stack.
    struct Pending
    {
        Transform* transform;
        uint32_t reg;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back(Pending{&transform, pathRegister});
    while (!stack.empty())
    {
        // Copied, not referenced: pop_back ends the element's life and the push_back calls below
        // may move the storage.
        const Pending current = stack.back();
        stack.pop_back();
        // Finishing yields a separate value for comparison. The open register stays in
        // current.reg, so children can go on hashing from it.
        const uint32_t path = FinishPathCRC32(current.reg);
        const int32_t node = skeletonMode ? SkeletonNodeOf(avatar, path) : NameIDNodeOf(avatar, path);
        records.push_back(TransformPathRecord{path, current.transform, node});
        // Children are pushed last to first so that the first is popped next. For a root with
        // children A and B, where A has child C, the records come out as root, A, C, B.
        for (int32_t i = current.transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform& child = current.transform->GetChild(i);
            stack.push_back(Pending{&child, AppendPathCRC32(current.reg, child.GetGameObject().GetName())});
        }
    }
}

// Binds skeleton nodes to transforms for writing a human pose. Only human bones and the ancestors
// of bone 0 get a transform; other nodes stay null even if the hierarchy has a match, and an
// avatar that is not humanoid binds none. Returns null if the record or the node array cannot be
// allocated.
AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarBindingInfo& avatar,
                                                       memory::Allocator& allocator)
{
    dynamic_array<TransformPathRecord> records(kMemDynamicArray);
    CollectTransformPaths(root, CRC32Begin(), records, &avatar, true);
    AvatarTransformBindings* bindings = NewAnimatorRecord<AvatarTransformBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->gameObjectInstanceID = root.GetGameObject().GetInstanceID();
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    bindings->nodes = AllocateAnimatorArray<Transform*>(allocator, nodeCount);
    if (nodeCount != 0 && bindings->nodes == nullptr)
    {
        DestroyAvatarTransformBindings(bindings, allocator);
        return nullptr;
    }
    bindings->nodeCount = nodeCount;
    // Without skeleton nodes the result is still valid: it has no nodes and nothing to write.
    if (nodeCount == 0)
        return bindings;
    // A failed pose allocation is tolerated. The node bindings stay usable and the copy loop below
    // skips the pose.
    bindings->pose = CreateSkeletonPose(*avatar.skeleton, allocator);
    // Indexed by node number, like nodes. Marking first and matching afterwards takes a single
    // pass over the records, whatever order the bones are listed in.
    dynamic_array<bool> wanted(kMemTempAlloc);
    wanted.resize(nodeCount, false);
    if (avatar.humanoid && avatar.humanBoneNodes != nullptr)
    {
        for (uint32_t bone = 0; bone < avatar.humanBoneCount; ++bone)
        {
            int32_t node = avatar.humanBoneNodes[bone];
            // The bone table may hold -1 for a bone that is not mapped, or a node this skeleton
            // does not have; both are passed over.
            if (node < 0 || static_cast<uint32_t>(node) >= nodeCount)
                continue;
            wanted[node] = true;
            // The hips' ancestors up to the skeleton root carry the body.
            if (bone == 0)
                for (node = SkeletonParent(*avatar.skeleton, node); node >= 0; node = SkeletonParent(*avatar.skeleton, node))
                    wanted[node] = true;
        }
    }
    // The last condition lets the first record in pre-order keep the node when several transforms
    // hash to the same path.
    for (const TransformPathRecord& record : records)
    {
        if (record.node < 0 || static_cast<uint32_t>(record.node) >= nodeCount || !wanted[record.node] ||
            bindings->nodes[record.node] != nullptr)
            continue;
        bindings->nodes[record.node] = record.transform;
        // Set only when a node is bound, so a result without bound transforms keeps the mask's
        // initial value.
        bindings->boundMask = 3;
    }
    for (uint32_t node = 0; node < nodeCount; ++node)
    {
        Transform* transform = bindings->nodes[node];
        if (transform == nullptr)
            continue;
        // Seeds the pose with the current local position and rotation of bound nodes. Scale and
        // the entries of unbound nodes stay as CreateSkeletonPose left them.
        if (bindings->pose != nullptr && node < bindings->pose->m_Count)
        {
            xform& x = bindings->pose->m_X.Get()[node];
            x.t = AnimatorVector(transform->GetLocalPosition(), 0.0f);
            x.q = AnimatorQuaternion(transform->GetLocalRotation());
        }
        if (!transform->HasEvent(&OnAvatarTransformDestroyed, bindings))
            transform->AddEvent(&OnAvatarTransformDestroyed, bindings);
    }
    return bindings;
}

// Collects the root's direct children that stand for skeleton nodes when the full hierarchy is not
// present. Paths are resolved through the avatar's name table, and a skinned mesh may redirect its
// transform to the mesh's root bone. Returns null on allocation failure.
AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarBindingInfo& avatar,
                                                        memory::Allocator& allocator)
{
    dynamic_array<TransformPathRecord> records(kMemDynamicArray);
    CollectTransformPaths(root, CRC32Begin(), records, &avatar, false);
    AvatarTransformBindings* bindings = NewAnimatorRecord<AvatarTransformBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->gameObjectInstanceID = root.GetGameObject().GetInstanceID();
    dynamic_array<ExposedTransform> exposed(kMemTempAlloc);
    for (const TransformPathRecord& record : records)
    {
        if (record.transform->GetParent() != &root)
            continue;
        // The third field starts out equal to the second and is replaced for skins. A child at
        // node 5 whose mesh names root bone node 2 becomes {transform, 5, 2}: the scale mask looks
        // at 5 while WriteExposedTransforms takes the matrix of 2.
        ExposedTransform entry{record.transform, record.node, record.node};
        SkinnedMeshRenderer* skin = ObjectCast<SkinnedMeshRenderer>(
            record.transform->GetGameObject().FindComponentOfClass(SkinnedMeshRenderer::kClassID));
        Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
        {
            const int32_t node = SkeletonNodeOf(&avatar, mesh->GetRootBoneNameHash());
            if (node != -1)
                entry.skinRootNode = node;
        }
        // Tests the final value, so a child missing from the name table is still kept when its
        // skin's root bone was found. A child with neither has no pose source and is dropped.
        if (entry.skinRootNode != -1)
            exposed.push_back(entry);
    }
    // Collecting into a temporary list first gives the exact size, so the lasting array is
    // allocated once.
    bindings->exposed = AllocateAnimatorArray<ExposedTransform>(allocator, exposed.size());
    if (!exposed.empty() && bindings->exposed == nullptr)
    {
        DestroyAvatarTransformBindings(bindings, allocator);
        return nullptr;
    }
    bindings->exposedCount = static_cast<uint32_t>(exposed.size());
    std::copy(exposed.begin(), exposed.end(), bindings->exposed);
    for (const ExposedTransform& entry : exposed)
        if (!entry.transform->HasEvent(&OnAvatarTransformDestroyed, bindings))
            entry.transform->AddEvent(&OnAvatarTransformDestroyed, bindings);
    return bindings;
}

// Accepts null and partly built bindings. Callbacks are removed first, because a transform
// destroyed later would otherwise call back with a pointer to freed memory. Null entries belong to
// nodes that were not bound or whose transform is already gone.
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        if (bindings->nodes[i] != nullptr)
            bindings->nodes[i]->RemoveEvent(&OnAvatarTransformDestroyed, bindings);
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].transform != nullptr)
            bindings->exposed[i].transform->RemoveEvent(&OnAvatarTransformDestroyed, bindings);
    FreeAnimatorArray(allocator, bindings->nodes);
    FreeAnimatorArray(allocator, bindings->exposed);
    DestroySkeletonPose(bindings->pose, allocator);
    bindings->~AvatarTransformBindings();
    allocator.Deallocate(bindings);
}

// Returns the length of the leading run of transform bindings that must be kept. Bindings before
// animatedTransformCount are kept regardless; the rest hold constant values and matter only where
// they differ from the default. With 2 animated bindings out of 6 and only binding 3 differing,
// the result is 4, so binding 2 stays although it equals its default and bindings 4 and 5 go.
int32_t CountTransformBindingsToKeep(const ClipSetBindings& clipSet, const dynamic_array<TransformPathRecord>& records,
                                     const int32_t* map, const AvatarBindingInfo& avatar, bool fromTransforms)
{
    int32_t result = static_cast<int32_t>(clipSet.animatedTransformCount);
    // Start of the current binding's floats in constantValues. It moves on for each constant
    // binding, compared or not: after a binding with 3 curves and one with 4, the next one starts
    // at 7.
    uint32_t offset = 0;
    for (uint32_t i = clipSet.animatedTransformCount; i < clipSet.transformBindingCount; ++i)
    {
        const TransformBinding& binding = clipSet.transformBindings[i];
        const int32_t n = GetBindingCurveCount(binding.attribute);
        float defaults[4];
        // Stays -1 when no transform or node is found for the binding. There is then no default to
        // compare with, and such a binding does not extend the kept run.
        int32_t have = -1;
        if (fromTransforms)
        {
            // map holds record indices, with -1 for unmatched paths and for human bones, so those
            // constants can be trimmed.
            const int32_t record = map != nullptr ? map[i] : -1;
            if (record >= 0 && static_cast<size_t>(record) < records.size())
            {
                const Transform& transform = *records[record].transform;
                have = AnimatorDefaultOf(binding.attribute, AnimatorVector(transform.GetLocalPosition(), 0.0f),
                                         AnimatorQuaternion(transform.GetLocalRotation()),
                                         AnimatorVector(transform.GetLocalScale(), 1.0f), defaults);
            }
        }
        else
        {
            const int32_t node = SkeletonNodeOf(&avatar, binding.path);
            if (node != -1 && avatar.defaultPose != nullptr && static_cast<uint32_t>(node) < avatar.defaultPose->m_Count)
            {
                const xform& x = avatar.defaultPose->m_X.Get()[node];
                have = AnimatorDefaultOf(binding.attribute, x.t, x.q, x.s, defaults);
            }
        }
        if (have >= 0)
        {
            // A curve count other than the number of default components cannot be compared float
            // by float, so it counts as a difference.
            bool differs = have != n;
            // The test is written as a negated "within tolerance", so a NaN on either side also
            // counts as different. Rotations are compared component by component; the same
            // rotation with opposite signs differs and is merely kept.
            for (int32_t k = 0; k < n && !differs; ++k)
            {
                const uint32_t at = offset + static_cast<uint32_t>(k);
                // Values missing from the list are not comparable.
                if (at >= clipSet.constantValueCount || !(std::fabs(clipSet.constantValues[at] - defaults[k]) <= kAnimatorDefaultTolerance))
                    differs = true;
            }
            // One past the last differing binding so far; a later difference overwrites an earlier
            // one.
            if (differs)
                result = static_cast<int32_t>(i) + 1;
        }
        offset += static_cast<uint32_t>(n);
    }
    return result;
}

// Builds the value storage for one animator; count is the number of values left after trimming.
// The caller gets a complete object or null, since anything half built is torn down again at the
// end.
AnimatorValueMemory* CreateAnimatorValueMemory(const ControllerConstant* controller, ClipSet* clipSet,
                                               const ValueArrayConstant& constant, uint32_t count,
                                               const AvatarBindingInfo& avatar, memory::Allocator& allocator)
{
    AnimatorValueMemory* memory = NewAnimatorRecord<AnimatorValueMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->avatar = avatar;
    memory->clipSet = clipSet;
    memory->valueArrayConstant = CloneValueArrayConstant(constant, count, allocator);
    // Made from the shortened clone, not from the constant passed in, so the arrays have no slots
    // for values that were trimmed away. This is why users of these arrays check indices against
    // the array counts.
    memory->defaultValues =
        memory->valueArrayConstant != nullptr ? CreateValueArray(*memory->valueArrayConstant, allocator) : nullptr;
    const uint32_t nodes = SkeletonNodeCount(avatar);
    // One entry per skeleton node, indexed by node number.
    memory->nodeValueIndices = AllocateAnimatorArray<NodeValueIndex>(allocator, nodes);
    bool failed = memory->valueArrayConstant == nullptr || memory->defaultValues == nullptr ||
                  (nodes != 0 && memory->nodeValueIndices == nullptr);
    // nodeCount limits which nodes FillNodeValueIndexTable may write, so it is set only once the
    // table is known to exist.
    if (!failed)
        memory->nodeCount = nodes;
    // This engine's layers carry no skeleton mask, so every layer sees the test node.
    const uint32_t layers = controller != nullptr ? controller->m_LayerCount : 0;
    if (!failed && layers != 0)
    {
        memory->layerUsesSkeleton = AllocateAnimatorArray<uint8_t>(allocator, layers);
        failed = memory->layerUsesSkeleton == nullptr;
        if (!failed)
        {
            memory->layerCount = layers;
            std::fill(memory->layerUsesSkeleton, memory->layerUsesSkeleton + layers, uint8_t{1});
        }
    }
    if (failed)
    {
        DestroyAnimatorValueMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Accepts null, which DestroyAnimatorValueBindings passes on when creation stopped before the
// memory existed. The default values go before the constant they were created from.
void DestroyAnimatorValueMemory(AnimatorValueMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyValueArray(memory->defaultValues, allocator);
    DestroyValueArrayConstant(memory->valueArrayConstant, allocator);
    FreeAnimatorArray(allocator, memory->nodeValueIndices);
    FreeAnimatorArray(allocator, memory->layerUsesSkeleton);
    memory->~AnimatorValueMemory();
    allocator.Deallocate(memory);
}

// Records for each skeleton node which slot of the position, rotation and scale arrays belongs to
// it. The bindings position A, rotation A, position B, Euler B give A the slots 0 and 0 and B the
// slots 1 and 1 for position and rotation. If two bindings hit the same node and channel, the
// later one wins.
void FillNodeValueIndexTable(const ClipSetBindings& clipSet, const Skeleton* skeleton, uint32_t kept, const int32_t* map,
                             const dynamic_array<TransformPathRecord>& records, AnimatorValueMemory& memory)
{
    if (memory.nodeValueIndices == nullptr)
        return;
    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t i = 0; i < kept && i < clipSet.transformBindingCount; ++i)
    {
        const TransformBinding& binding = clipSet.transformBindings[i];
        const int32_t channel = CountTransformChannel(binding.attribute);
        if (channel < 0)
            continue;
        // Raised before the node is looked up, because a binding without a node still occupies a
        // slot. Counting only resolved bindings would shift the slots behind it.
        ++counters[channel];
        // With a map the node comes from the matched record, which leaves human bones out because
        // their map entry is -1. Without one the path is searched in the skeleton directly.
        int32_t node = -1;
        if (map != nullptr)
            node = map[i] >= 0 && static_cast<size_t>(map[i]) < records.size() ? records[map[i]].node : -1;
        else if (skeleton != nullptr)
            node = FindSkeletonNode(*skeleton, binding.path);
        if (node < 0 || static_cast<uint32_t>(node) >= memory.nodeCount)
            continue;
        NodeValueIndex& index = memory.nodeValueIndices[node];
        (channel == 0 ? index.position : channel == 1 ? index.rotation : index.scale) = counters[channel];
    }
}

// Copies a pose into value slots through the node table, which must cover the smaller of the two
// node counts. Negative indices and slots past the end of an array are skipped, and slots that
// belong to no node keep their contents.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const NodeValueIndex* indices,
                          ValueArray& values)
{
    if (indices == nullptr || pose.m_X.IsNull())
        return;
    const uint32_t count = std::min(skeleton.m_Count, pose.m_Count);
    const xform* x = pose.m_X.Get();
    for (uint32_t node = 0; node < count; ++node)
    {
        const NodeValueIndex& index = indices[node];
        if (index.position >= 0 && static_cast<uint32_t>(index.position) < values.m_PositionCount)
            values.m_PositionValues.Get()[index.position] = x[node].t;
        if (index.rotation >= 0 && static_cast<uint32_t>(index.rotation) < values.m_QuaternionCount)
            values.m_QuaternionValues.Get()[index.rotation] = x[node].q;
        if (index.scale >= 0 && static_cast<uint32_t>(index.scale) < values.m_ScaleCount)
            values.m_ScaleValues.Get()[index.scale] = x[node].s;
    }
}

// Fills the defaults from the live scene or from the avatar's default pose, depending on
// fromTransforms. Does nothing until the value memory exists.
void InitializeDefaultValues(AnimatorValueBindings& bindings, const AvatarBindingInfo& avatar, bool fromTransforms)
{
    if (bindings.memory == nullptr || bindings.memory->defaultValues == nullptr)
        return;
    ValueArray& defaults = *bindings.memory->defaultValues;
    if (fromTransforms)
    {
        // Repeats the counting in WriteTransformValues, so the default in a slot belongs to the
        // same record that is later written from it.
        int32_t counters[3] = {0, 0, 0};
        for (uint32_t i = 0; i < bindings.transformCount; ++i)
        {
            const BoundProperty& record = bindings.transforms[i];
            const int32_t channel = CountTransformChannel(static_cast<uint32_t>(record.kind));
            if (channel < 0)
                continue;
            const int32_t index = counters[channel]++;
            Transform* transform = static_cast<Transform*>(record.object);
            if (transform == nullptr)
                continue;
            if (channel == 0 && static_cast<uint32_t>(index) < defaults.m_PositionCount)
                defaults.m_PositionValues.Get()[index] = AnimatorVector(transform->GetLocalPosition(), 0.0f);
            else if (channel == 1 && static_cast<uint32_t>(index) < defaults.m_QuaternionCount)
                defaults.m_QuaternionValues.Get()[index] = AnimatorQuaternion(transform->GetLocalRotation());
            else if (channel == 2 && static_cast<uint32_t>(index) < defaults.m_ScaleCount)
                defaults.m_ScaleValues.Get()[index] = AnimatorVector(transform->GetLocalScale(), 1.0f);
        }
    }
    else if (avatar.skeleton != nullptr && avatar.defaultPose != nullptr)
    {
        // Relies on FillNodeValueIndexTable having run; without its table no transform default is
        // set.
        SkeletonPoseToValues(*avatar.skeleton, *avatar.defaultPose, bindings.memory->nodeValueIndices, defaults);
    }
    // Floats and object references start from what the bound component holds at this moment, in
    // both modes. Unbound records leave the slot as CreateValueArray made it.
    for (uint32_t i = 0; i < bindings.floatCount && i < defaults.m_FloatCount; ++i)
        if (bindings.floats[i].kind != kBoundUnbound)
            defaults.m_FloatValues.Get()[i] = GetBoundFloat(bindings.floats[i]);
    for (uint32_t i = 0; i < bindings.objectReferenceCount && i < defaults.m_IntCount; ++i)
        if (bindings.objectReferences[i].kind != kBoundUnbound)
            defaults.m_IntValues.Get()[i] = GetBoundObjectReference(bindings.objectReferences[i]);
}

// Form for a complete transform hierarchy: each kept transform binding gets its own record
// pointing at a transform. With trim set, trailing constant bindings that equal the current scene
// values are left out. Returns null on allocation failure.
AnimatorValueBindings* CreateAnimatorValueBindings(const ClipSetBindings& clipSet, Transform& root,
                                                   const AvatarBindingInfo& avatar, const ControllerConstant* controller,
                                                   bool trim, memory::Allocator& allocator)
{
    dynamic_array<TransformPathRecord> records(kMemDynamicArray);
    CollectTransformPaths(root, CRC32Begin(), records, &avatar, true);
    dynamic_array<int32_t> map(kMemTempAlloc);
    map.resize(clipSet.transformBindingCount, -1);
    // Fills map with the record index for each transform binding. The first record with the path
    // decides: if it is a human bone the entry stays -1, and the break keeps a later transform
    // with the same path from taking its place.
    for (uint32_t i = 0; i < clipSet.transformBindingCount; ++i)
    {
        for (size_t r = 0; r < records.size(); ++r)
        {
            if (records[r].path != clipSet.transformBindings[i].path)
                continue;
            // Human bones follow the human pose, not generic curves.
            if (!IsHumanBoneNode(avatar, records[r].node))
                map[i] = static_cast<int32_t>(r);
            break;
        }
    }
    const uint32_t kept = trim ? static_cast<uint32_t>(CountTransformBindingsToKeep(clipSet, records, map.data(), avatar, true))
                               : clipSet.transformBindingCount;
    AnimatorValueBindings* bindings = NewAnimatorRecord<AnimatorValueBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    if (!AllocateAnimatorRecords(*bindings, kept, clipSet, allocator))
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    // True when trimming removed every constant transform binding, so that only animated ones
    // remain.
    bindings->reducedEvaluation = trim && kept == clipSet.animatedTransformCount;
    // One flag for the whole set. A rectangle transform as root or as a bound target, checked
    // again below, switches the transform writes made with these bindings to the rectangle mode.
    bindings->rectTransform = UI::AsRectTransform(&root) != nullptr;
    int32_t channelCounts[3] = {0, 0, 0};
    for (uint32_t i = 0; i < kept; ++i)
    {
        const TransformBinding& binding = clipSet.transformBindings[i];
        BoundProperty& record = bindings->transforms[i];
        record.kind = static_cast<int32_t>(binding.attribute);
        // A null object keeps the record in place, so the records behind it still line up with
        // their values.
        record.object = map[i] >= 0 ? records[map[i]].transform : nullptr;
        const int32_t channel = CountTransformChannel(binding.attribute);
        // Slot of this binding within its channel, taken before the null check so that unresolved
        // bindings use one up too.
        const int32_t position = channel >= 0 ? channelCounts[channel]++ : -1;
        Transform* transform = static_cast<Transform*>(record.object);
        if (transform == nullptr)
            continue;
        bindings->changeMask |= binding.attribute == kBindTransformScale ? 0xB : 3;
        if (UI::AsRectTransform(transform) != nullptr)
            bindings->rectTransform = true;
        // Remembers the slots of the root's own curves, so WriteRootTransform can fetch them
        // directly while WriteTransformValues is told to skip the root.
        if (transform == &root && channel >= 0)
            (channel == 0 ? bindings->rootPositionIndex : channel == 1 ? bindings->rootRotationIndex
                                                                        : bindings->rootScaleIndex) = position;
    }
    BindAnimatorProperties(*bindings, clipSet, records, nullptr);
    return FinishAnimatorValueBindings(bindings, clipSet, controller, avatar, kept, map.data(), records, true, allocator);
}

// Form for a reduced hierarchy. It creates no transform records, since the exposed transforms are
// written from the pose; values are tied to skeleton nodes, and defaults come from the avatar's
// default pose. It also works out which exposed transforms are affected by scale curves.
AnimatorValueBindings* CreateAnimatorValueBindings(const ClipSetBindings& clipSet, Transform& root,
                                                   const AvatarBindingInfo& avatar, const ControllerConstant* controller,
                                                   const AvatarTransformBindings& exposed, bool trim,
                                                   memory::Allocator& allocator)
{
    dynamic_array<TransformPathRecord> records(kMemDynamicArray);
    CollectTransformPaths(root, CRC32Begin(), records, &avatar, false);
    const uint32_t kept = trim ? static_cast<uint32_t>(CountTransformBindingsToKeep(clipSet, records, nullptr, avatar, false))
                               : clipSet.transformBindingCount;
    AnimatorValueBindings* bindings = NewAnimatorRecord<AnimatorValueBindings>(allocator);
    if (bindings == nullptr)
        return nullptr;
    if (!AllocateAnimatorRecords(*bindings, 0, clipSet, allocator))
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    bindings->reducedEvaluation = trim && kept == clipSet.animatedTransformCount;
    // Scale reaches a node from its own curve or from an ancestor's.
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    dynamic_array<uint8_t> scaled(kMemTempAlloc);
    scaled.resize(nodeCount, 0);
    // Goes over all transform bindings, not just the kept ones, so a constant scale that was
    // trimmed still marks its node.
    for (uint32_t i = 0; i < clipSet.transformBindingCount; ++i)
    {
        if (clipSet.transformBindings[i].attribute != kBindTransformScale)
            continue;
        const int32_t node = SkeletonNodeOf(&avatar, clipSet.transformBindings[i].path);
        if (node >= 0 && static_cast<uint32_t>(node) < nodeCount)
            scaled[node] = 1;
    }
    // A single ascending pass is enough only because a parent has a lower number than its child.
    // Human bones are cleared and so stop inheritance: in the chain 0, 1, 2, 3 with a scale curve
    // on 1 and a human bone at 2, the flags become 0, 1, 0, 0. A curve on 3 itself would still
    // mark 3.
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        if (IsHumanBoneNode(avatar, static_cast<int32_t>(node)))
            scaled[node] = 0;
        else
        {
            const int32_t parent = SkeletonParent(*avatar.skeleton, static_cast<int32_t>(node));
            if (parent >= 0 && scaled[parent] != 0)
                scaled[node] = 1;
        }
    }
    // Runs parallel to exposed.exposed, so an index into the mask has meaning only together with
    // the same exposed bindings.
    bindings->scaleMask = AllocateAnimatorArray<uint8_t>(allocator, exposed.exposedCount);
    if (exposed.exposedCount != 0 && bindings->scaleMask == nullptr)
    {
        DestroyAnimatorValueBindings(bindings, allocator);
        return nullptr;
    }
    bindings->scaleMaskCount = exposed.exposedCount;
    for (uint32_t i = 0; i < exposed.exposedCount; ++i)
    {
        // Uses the transform's own node, not the skin root that supplies its matrix. An entry
        // without a node gets 0.
        const int32_t node = exposed.exposed[i].node;
        bindings->scaleMask[i] = node >= 0 && static_cast<uint32_t>(node) < nodeCount ? scaled[node] : 0;
    }
    BindAnimatorProperties(*bindings, clipSet, records, &avatar);
    return FinishAnimatorValueBindings(bindings, clipSet, controller, avatar, kept, nullptr, records, false, allocator);
}

// Accepts null and bindings whose creation stopped halfway. Event removal reads the record lists,
// so it has to come before they are freed.
void DestroyAnimatorValueBindings(AnimatorValueBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    UnwatchAnimatorRecords(bindings->transforms, bindings->transformCount, bindings);
    UnwatchAnimatorRecords(bindings->floats, bindings->floatCount, bindings);
    UnwatchAnimatorRecords(bindings->objectReferences, bindings->objectReferenceCount, bindings);
    DestroyAnimatorValueMemory(bindings->memory, allocator);
    FreeAnimatorArray(allocator, bindings->objectReferences);
    FreeAnimatorArray(allocator, bindings->transforms);
    FreeAnimatorArray(allocator, bindings->floats);
    FreeAnimatorArray(allocator, bindings->scaleMask);
    bindings->~AnimatorValueBindings();
    allocator.Deallocate(bindings);
}

namespace
{
// Writes each bound record's value; an object whose changed records are adjacent takes them
// up through one awake (mode 16). `set` answers whether the value changed.
template <class Value, class Setter>
void WriteAnimatorRecords(const BoundProperty* records, uint32_t count, const Value* values, Setter set,
                          bool flagRectTransforms)
{
    // Object with changed values whose awake is still due. For changed records on A, A, B, A the
    // calls go to A, B and A again; an unchanged record in between does not end a run.
    Object* noted = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundProperty& record = records[i];
        // set performs the write, and the short circuit keeps it from running on an unbound
        // record. Records whose value did not change trigger no awake.
        if (record.kind == kBoundUnbound || !set(record, values[i]))
            continue;
        if (flagRectTransforms)
            if (UI::RectTransform* rect = ObjectCast<UI::RectTransform>(record.object))
                rect->SetChangedByAnimation(true);
        if (record.object != noted)
        {
            if (noted != nullptr)
                noted->AwakeAfterLoad(16);
            noted = record.object;
        }
    }
    // The loop wakes an object only on reaching the next one, so the last object is handled here.
    if (noted != nullptr)
        noted->AwakeAfterLoad(16);
}
} // namespace

// Record i takes value i. The smaller count limits the loop, in case bindings and values differ in
// length.
void WriteFloatValues(const AnimatorValueBindings& bindings, const ValueArray& values)
{
    if (values.m_FloatValues.IsNull())
        return;
    WriteAnimatorRecords(bindings.floats, std::min(bindings.floatCount, values.m_FloatCount), values.m_FloatValues.Get(),
                         [](const BoundProperty& record, float value) { return SetBoundFloat(record, value); }, true);
}

// Object references travel as integers in the value array. Unlike float writes, these do not mark
// rectangle transforms as changed by animation.
void WriteObjectReferenceValues(const AnimatorValueBindings& bindings, const ValueArray& values)
{
    if (values.m_IntValues.IsNull())
        return;
    WriteAnimatorRecords(
        bindings.objectReferences, std::min(bindings.objectReferenceCount, values.m_IntCount), values.m_IntValues.Get(),
        [](const BoundProperty& record, int32_t value) { return SetBoundObjectReference(record, value); }, false);
}

// Walks the records in binding order and gives each the next slot of its channel. Change
// notifications are not sent from here, so SendTransformChanges still has to follow. skip, usually
// the root, may be null.
void WriteTransformValues(const AnimatorValueBindings& bindings, const ValueArray& values, const Transform* skip)
{
    int32_t counters[3] = {0, 0, 0};
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
    {
        const BoundProperty& record = bindings.transforms[i];
        const int32_t channel = CountTransformChannel(static_cast<uint32_t>(record.kind));
        if (channel < 0)
            continue;
        // Advanced before the skip test: a skipped transform uses up its slot, otherwise the next
        // record would receive its value.
        const int32_t index = counters[channel]++;
        Transform* transform = static_cast<Transform*>(record.object);
        if (transform == nullptr || transform == skip)
            continue;
        if (channel == 0)
        {
            if (const float4* p = AnimatorValueAt(values.m_PositionValues, values.m_PositionCount, index))
                WriteAnimatorPosition(*transform, *p, bindings.rectTransform);
        }
        else if (channel == 1)
        {
            if (const float4* q = AnimatorValueAt(values.m_QuaternionValues, values.m_QuaternionCount, index))
                WriteAnimatorRotation(*transform, *q, bindings.rectTransform);
        }
        else if (const float4* s = AnimatorValueAt(values.m_ScaleValues, values.m_ScaleCount, index))
        {
            WriteAnimatorScale(*transform, *s, bindings.rectTransform);
        }
    }
}

// Writes the root from the slots noted at creation and sends its changes at once. Channels without
// a curve have index -1 and leave the root as it is; scaleOnly also holds back position and
// rotation.
void WriteRootTransform(const AnimatorValueBindings& bindings, const ValueArray& values, Transform& root, bool scaleOnly)
{
    if (!scaleOnly)
    {
        if (const float4* p = AnimatorValueAt(values.m_PositionValues, values.m_PositionCount, bindings.rootPositionIndex))
            WriteAnimatorPosition(root, *p, bindings.rectTransform);
        if (const float4* q = AnimatorValueAt(values.m_QuaternionValues, values.m_QuaternionCount, bindings.rootRotationIndex))
            WriteAnimatorRotation(root, *q, bindings.rectTransform);
    }
    if (const float4* s = AnimatorValueAt(values.m_ScaleValues, values.m_ScaleCount, bindings.rootScaleIndex))
        WriteAnimatorScale(root, *s, bindings.rectTransform);
    SendTransformChanges(root);
}

// Tells whether WriteRootTransform would find a bound channel. With a position curve and scaleOnly
// false the answer is true; with scaleOnly true and no scale curve it is false, even if position
// is bound.
bool RootTransformNeedsWrite(const AnimatorValueBindings& bindings, bool scaleOnly)
{
    if (scaleOnly || (bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1))
        return bindings.rootScaleIndex != -1;
    return true;
}

// Writes position and rotation of the bound nodes from firstNode on; scale is left alone. A
// firstNode at or past the smaller count writes nothing. Changes are left pending.
void WriteSkeletonPose(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode)
{
    const uint32_t count = std::min(bindings.nodeCount, pose.m_Count);
    for (uint32_t node = firstNode; node < count; ++node)
    {
        Transform* transform = bindings.nodes[node];
        if (transform == nullptr)
            continue;
        const xform& x = pose.m_X.Get()[node];
        WriteAnimatorPosition(*transform, x.t, false);
        WriteAnimatorRotation(*transform, x.q, false);
    }
}

void WriteExposedTransforms(const AvatarTransformBindings& bindings, const SkeletonMatrixPose& global)
{
    if (global.m_Count == 0 || global.m_X.IsNull())
        return;
    const float4x4* m = global.m_X.Get();
    // The exposed transforms are children of the root, so matrices are made relative to node 0.
    // With translations only, node 0 at (1, 0, 0) and a node at (3, 2, 0) give a local position of
    // (2, 2, 0).
    const float4x4 parent = math::MatrixAffineInverse(m[0]);
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
    {
        const ExposedTransform& entry = bindings.exposed[i];
        // A transform destroyed since creation is null here, and the pose may have fewer nodes
        // than the skeleton the entry was built for.
        if (entry.transform == nullptr || entry.skinRootNode < 0 || static_cast<uint32_t>(entry.skinRootNode) >= global.m_Count)
            continue;
        const xform local = math::XformFromMatrix(math::MatrixMul(parent, m[entry.skinRootNode]));
        // The scale part of the decomposed matrix is not written.
        WriteAnimatorPosition(*entry.transform, local.t, false);
        WriteAnimatorRotation(*entry.transform, local.q, false);
    }
}

// Delivers the changes that the deferred setters above have only recorded, so it belongs after the
// last write of a batch.
void SendTransformChanges(Transform& transform)
{
    transform.SendPendingChanges();
}
} // namespace pelorin
