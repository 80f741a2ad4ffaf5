/*
 * Keeps each transform's local rotation, position and scale together with its father and child
 * links, and derives world-space values from them. Setters store a local value and call
 * SendTransformChanged, which drops the cached world matrix, notifies the game object and repeats
 * this down the subtree; deferred setters only mark a pending mask for SendPendingChanges. World
 * getters mostly walk up the father chain, while CalculateLocalToWorldMatrix fills a matrix cache
 * per transform. A father link and the father's child list must agree, so code that changes one
 * has to change the other. Loaded data may break this until CheckConsistency has run.
 */
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace
{
// Squared, because it is compared with squared lengths: a deferred write counts as a change from a
// distance of about 1e-5.
constexpr float kDeferredEpsilonSqr = 1e-5f * 1e-5f;
// Limits how deep a path lookup may recurse, so that a path with thousands of parts ends in null
// and not in an exhausted stack.
constexpr int kMaxPathNesting = 2000;
int gPathNesting = 0;

// Below a length of 1e-5 the division would blow up rounding noise or divide by zero, so the
// identity is returned. A NaN length fails the comparison and goes through the division, so
// non-finite input has to be cleaned beforehand.
Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < 1e-5f)
        return Quaternionf::identity;
    return q / length;
}

// Infinity and NaN are the values whose exponent bits are all set. Testing the bits also works
// where the compiler is allowed to assume finite arithmetic.
bool IsFiniteBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

float Sanitize(float value)
{
    return IsFiniteBits(value) ? value : 0.0f;
}

// Treats a collapsed axis as having reciprocal 0, so inverse transforms give 0 along it instead of
// infinity. A factor of 2 gives 0.5, a factor of 0.000001 gives 0.
float SafeReciprocal(float s)
{
    return std::fabs(s) <= 1e-5f ? 0.0f : 1.0f / s;
}

// Accepts null, so callers can pass a father that may not exist.
GameObject* GameObjectOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

// False without a game object, so a bare transform or a missing father does not block a change of
// hierarchy.
bool IsActivating(const Transform* transform)
{
    GameObject* go = GameObjectOf(transform);
    return go != nullptr && go->IsActivating();
}

bool IsDestroying(const Transform* transform)
{
    GameObject* go = GameObjectOf(transform);
    return go != nullptr && go->IsDestroying();
}

// Object-model hooks.
Component* HookGetParent(Component* transform)
{
    return static_cast<Transform*>(transform)->GetParent();
}

int32_t HookGetChildCount(Component* transform)
{
    return static_cast<Transform*>(transform)->GetChildrenCount();
}

Component* HookGetChild(Component* transform, int32_t index)
{
    return &static_cast<Transform*>(transform)->GetChild(index);
}

void HookRemoveFromParent(Component* transform)
{
    // The object model detaches for good: a transform that survives the destruction of
    // its old father must not keep a link to it.
    Transform* t = static_cast<Transform*>(transform);
    // Has to run while the father link is still set, because it uses the link to find the child
    // list and to notify the father.
    t->RemoveFromParent();
    t->SetParentInternal(nullptr);
    // The cached world matrix still contained the old father's part.
    t->InvalidateMatrixCaches();
    // Now a root: keep "every live root is in a scene" true.
    LinkRootTransformToActiveScene(*t);
}

// Puts one transform in the place of another: it takes over the sibling slot and the children and,
// when copy is set, the local values. No message goes out from here; copied values are left as a
// pending change.
void HookMoveHierarchy(Component* fromComponent, Component* toComponent, bool copy)
{
    Transform* from = static_cast<Transform*>(fromComponent);
    Transform* to = static_cast<Transform*>(toComponent);
    to->SetWantsChangeNotification(from->GetWantsChangeNotification());
    if (Transform* parent = from->GetParent())
    {
        from->SetParentInternal(nullptr);
        dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            // Only the slot that holds the replaced transform is of interest.
            if (siblings[i] != from)
                continue;
            // A replacement that already has a father stays there, and the old entry is just
            // dropped.
            if (to->GetParent() != nullptr)
                siblings.erase(siblings.begin() + i);
            else
            {
                // `to` leaves its scene's roots and takes `from`'s place below the parent.
                LoadedScene::UnlinkRootTransform(*to);
                // Reusing the index keeps the order of the siblings.
                siblings[i] = to;
                to->SetParentInternal(parent);
            }
            break;
        }
    }
    dynamic_array<Transform*>& fromChildren = from->GetChildrenInternal();
    dynamic_array<Transform*>& toChildren = to->GetChildrenInternal();
    for (Transform* child : fromChildren)
    {
        // A child the replacement already lists is left alone, so no child is entered twice.
        bool already = false;
        for (Transform* existing : toChildren)
            already = already || existing == child;
        if (already)
            continue;
        child->SetParentInternal(to);
        toChildren.push_back(child);
    }
    // The old transform must not keep pointers to children that now name another father.
    fromChildren.clear_dealloc();
    if (copy)
    {
        // A rectangle transform taking a transform's place keeps its x and y as the
        // anchored position.
        if (UI::RectTransform* rectTransform = UI::AsRectTransform(to))
        {
            const Vector3f& local = from->GetLocalPosition();
            rectTransform->SetAnchoredPositionWithoutUpdate(Vector2f(local.x, local.y));
        }
        // Copies only the values, so the pending mask and the caches are dealt with separately
        // below.
        to->CopyLocalTRS(*from);
        // The listeners learn of the copied values with the next change that is sent for this
        // transform.
        to->OrPendingChangeMask(kPositionChanged | kRotationChanged | kScaleChanged);
        to->RecalculateTransformType();
    }
    // Comes after the children have been moved, so that the adopted subtrees lose their old
    // matrices too.
    to->InvalidateMatrixCaches();
}

// The entries are matched by position, so their order must follow the struct. The object stays
// alive for the whole run because its address is handed out in RegisterClassAndHooks.
const TransformHierarchyHooks kHooks = {&HookGetParent, &HookGetChildCount, &HookGetChild, &HookRemoveFromParent,
                                        &HookMoveHierarchy};

// The name is a piece of a longer path and has no terminator of its own, hence the length.
// Comparing lengths first keeps "Ca" from matching "Car".
bool NameMatches(const Transform& transform, const char* name, size_t length)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr)
        return false;
    const char* own = go->GetName();
    return std::strlen(own) == length && std::strncmp(own, name, length) == 0;
}
} // namespace

// Sorts a scale into none, uniform or nonuniform, with a flag for mirroring. (1, 1, 1) is none,
// (2, 2, 2) uniform, (1, 3, 1) nonuniform. (2, -2, 2) has the product -8 and gets the flag, while
// two negative axes cancel and do not.
uint8_t ComputeTransformType(const Vector3f& s)
{
    if (std::fabs(s.x - s.y) <= 1e-4f && std::fabs(s.y - s.z) <= 1e-4f)
    {
        if (std::fabs(s.x - 1.0f) <= 1e-4f)
            return kNoScaleTransform;
        // Three equal negative factors also mirror, so (-2, -2, -2) is not reported as uniform.
        return s.x < 0.0f ? (kNonUniformScaleTransform | kOddNegativeScaleTransform) : kUniformScaleTransform;
    }
    return s.x * s.y * s.z < 0.0f ? (kNonUniformScaleTransform | kOddNegativeScaleTransform)
                                  : kNonUniformScaleTransform;
}

// Merges the type of everything above with a local type. Scale bits add up, but mirroring is a
// matter of parity: two mirrored levels, 6 and 6, give 2.
uint8_t CombineTransformType(uint8_t parentChain, uint8_t local)
{
    uint8_t type = static_cast<uint8_t>((parentChain | local) & ~kOddNegativeScaleTransform);
    type |= static_cast<uint8_t>((parentChain ^ local) & kOddNegativeScaleTransform);
    // Uniform and nonuniform exclude each other in the result, and nonuniform wins: 2 | 1 = 3
    // becomes 2.
    if (type & kNonUniformScaleTransform)
        type &= static_cast<uint8_t>(~kUniformScaleTransform);
    return type;
}

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalRotation(Quaternionf::identity), m_LocalPosition(Vector3f::zero),
      m_LocalScale(Vector3f::one), m_Children(label)
{
}

Transform::~Transform() = default;

// Can be called again: the class is registered only if it is not known yet, and the hooks are
// simply set once more.
void Transform::RegisterClassAndHooks()
{
    RegisterGameObjectClasses();
    if (FindClassInfo(kClassID) == nullptr)
        RegisterClass<Transform>();
    SetTransformHierarchyHooks(&kHooks);
}

void Transform::PrepareForDestroy()
{
    // Has to be asked before the father link is cleared below, or a child would be taken for a
    // scene root.
    if (m_Father == nullptr)
        LoadedScene::UnlinkRootTransform(*this);
    // Whatever order a hierarchy is freed in, no father or child keeps a link to a
    // freed transform: leave the father's list and make the remaining children roots.
    if (m_Father != nullptr)
    {
        dynamic_array<Transform*>& siblings = m_Father->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] == this)
            {
                siblings.erase(siblings.begin() + i);
                break;
            }
        }
        m_Father = nullptr;
    }
    for (Transform* child : m_Children)
    {
        // A child that names another father belongs there and keeps its link.
        if (child != nullptr && child->m_Father == this)
        {
            child->m_Father = nullptr;
            // The child's cached matrix contained this transform and all of its ancestors.
            child->InvalidateMatrixCaches();
        }
    }
    m_Children.clear_dealloc();
    Super::PrepareForDestroy();
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateTransformType();
    // Without a game object no change is sent below, so the flag is cleared here as well.
    m_CacheValid = 0;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Only mode 0 recomputes derived data and reports a change; the linking of roots below happens
    // in every mode.
    if (mode == 0)
    {
        InvalidateMatrixCaches();
        RecalculateTransformType();
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kChangedFromLoadOrLayout);
    }
    // A root joins the scene being loaded, else the active scene.
    if (m_Father == nullptr)
        LinkRootTransformToCurrentScene(*this);
}

// Repairs loaded data in an order that matters: values first, then a looping father chain, then
// the entry in the father's list, and last the own child list. The closing cache walk relies on
// the links already being sound.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                         &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                         &m_LocalScale.y,    &m_LocalScale.z};
    // Must come before the normalization, which would spread a single NaN to the whole rotation. A
    // rotation of (NaN, 0, 0, 1) becomes the identity here.
    for (float* value : values)
        *value = Sanitize(*value);
    m_LocalRotation = NormalizeOrIdentity(m_LocalRotation);
    RecalculateTransformType();

    // A loaded father chain that leads back to this transform would make every upward
    // walk endless: break the loop here, making this transform a root.
    if (m_Father != nullptr)
    {
        bool cycle = false;
        // One pointer climbs one step at a time and the other two. They can only meet on a loop,
        // so the search ends even when the loop lies further up and does not include this
        // transform.
        const Transform* slow = m_Father;
        const Transform* fast = m_Father;
        while (fast != nullptr && fast->m_Father != nullptr)
        {
            // Looks at both links of the double step, so that this transform is not jumped over.
            if (fast == this || fast->m_Father == this)
            {
                cycle = true;
                break;
            }
            slow = slow->m_Father;
            fast = fast->m_Father->m_Father;
            if (slow == fast)
            {
                cycle = true;
                break;
            }
        }
        if (fast == this)
            cycle = true;
        if (cycle)
        {
            LogString("CheckConsistency: Transform parent chain forms a loop; detaching the transform from its parent",
                      0, "", 0, 1, GetInstanceID());
            dynamic_array<Transform*>& siblings = m_Father->m_Children;
            // Goes through the whole list, since damaged data may hold the entry more than once.
            // The index stays put after an erase because the next entry has moved into that place.
            for (size_t i = 0; i < siblings.size();)
            {
                if (siblings[i] == this)
                    siblings.erase(siblings.begin() + i);
                else
                    ++i;
            }
            m_Father = nullptr;
        }
    }

    // Asked again because the loop repair may have cleared the link. A father that does not list
    // this transform would leave it out of messages and cache invalidation, so it is appended as
    // the last child.
    if (m_Father != nullptr)
    {
        bool listed = false;
        for (Transform* sibling : m_Father->m_Children)
            listed = listed || sibling == this;
        if (!listed)
            m_Father->m_Children.push_back(this);
    }

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            LogString("CheckConsistency: Transform child can't be loaded", 0, "", 0, 1, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The child's own father link decides; a list that disagrees with it loses the entry.
        if (child->m_Father != this)
        {
            LogString("CheckConsistency: Transform child has another parent", 0, "", 0, 1, child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        // Keeps the first entry and drops later ones, so the sibling order stays: B, C, B becomes
        // B, C.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogString("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                      "from parent",
                      0, "", 0, 1, child->GetInstanceID());
        // Reached only for an entry that was kept.
        ++i;
    }
    InvalidateMatrixCaches();
}

// Bit 8 stands for interest in the change message; SupportedMessagesChanged reads the same bit
// back.
int32_t Transform::GetSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->WillHandleMessage(kOnTransformChanged) ? 8 : 0;
}

// Stores the interest as a flag, so that SendTransformChanged can skip the game object for
// transforms nobody listens to.
void Transform::SupportedMessagesChanged(int32_t mask)
{
    m_WantsChangeNotification = (mask & 8) != 0 ? 1 : 0;
}

// Needed after a write to the scale: CalculateLocalMatrix and InverseTransformPoint leave the
// scale out when the stored type says there is none.
void Transform::RecalculateTransformType()
{
    m_InternalTransformType = ComputeTransformType(m_LocalScale);
}

// Serialized form: rotation, position, scale (the ten floats back to back in a stream),
// then the children and the father unless cloning. A loaded father chain may be
// corrupt; CheckConsistency, run after the read, repairs it.
template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The same code reads and writes, so the order and names of these fields are the stored
    // format.
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);
    // The type is not stored, so a read has to derive it from the new scale.
    if constexpr (TransferFunction::IsReading())
        RecalculateTransformType();
    // A clone must not point into the hierarchy of its original.
    if ((transfer.GetFlags() & kTransferCloning) == 0)
    {
        transfer.Transfer(m_Children, "m_Children", 0x10041);
        transfer.Transfer(m_Father, "m_Father", 0x10001);
    }
    // A matrix cached before the read belongs to the old values.
    if constexpr (TransferFunction::IsReading())
        m_CacheValid = 0;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Transform)

// Local values -------------------------------------------------------------------------

void Transform::SetLocalPosition(const Vector3f& position)
{
    // An equal value ends here: no message is sent and the cached matrices below stay valid.
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// Stores the value as given; callers without a unit quaternion use SetLocalRotationNormalized. A
// quaternion and its negation turn the same way but count as different here.
void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationNormalized(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeOrIdentity(rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // Done before the message, since a handler may ask for a matrix and the type decides how it is
    // built.
    RecalculateTransformType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Writes all three values with a single message. The comparison uses the normalized rotation, so
// passing a scaled copy of the current one need not count as a change.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Quaternionf normalized = NormalizeOrIdentity(rotation);
    bool scaleChanged = scale != m_LocalScale;
    if (normalized == m_LocalRotation && position == m_LocalPosition && !scaleChanged)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    if (scaleChanged)
        m_LocalScale = scale;
    RecalculateTransformType();
    SendTransformChanged(scaleChanged ? (kPositionChanged | kRotationChanged | kScaleChanged)
                                      : (kPositionChanged | kRotationChanged));
}

// The deferred setters only store the value and mark it. No one is told and the cached matrix
// keeps its old value until the change is sent, so a batch of writes has to end with
// SendPendingChanges.
void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) > kDeferredEpsilonSqr)
    {
        m_LocalPosition = position;
        m_PendingChangeMask |= kPositionChanged;
    }
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    // q and -q are the same rotation, so the new value must differ from both. Going from (0, 0, 0,
    // 1) to (0, 0, 0, -1) has a sum of 0 and is ignored.
    if (SqrMagnitude(rotation - m_LocalRotation) > kDeferredEpsilonSqr &&
        SqrMagnitude(rotation + m_LocalRotation) > kDeferredEpsilonSqr)
    {
        m_LocalRotation = rotation;
        m_PendingChangeMask |= kRotationChanged;
    }
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) > kDeferredEpsilonSqr)
    {
        m_LocalScale = scale;
        m_PendingChangeMask |= kScaleChanged;
        // The type cannot wait for the message, because uncached queries use it at once.
        RecalculateTransformType();
    }
}

// Searches down for the topmost transforms with a pending mask. Sending from such a transform
// already covers its whole subtree and merges the pending masks found there, so the walk does not
// go on below it.
void Transform::SendPendingChanges()
{
    if (m_PendingChangeMask != 0)
    {
        SendTransformChanged(m_PendingChangeMask);
        return;
    }
    // Each child's record is somewhere else in memory, and after a write on other threads
    // none is at hand: ask for the change masks of the children a few places on while
    // this one is told, rather than wait for each in turn.
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (i + kAhead < m_Children.size())
            __builtin_prefetch(&m_Children[i + kAhead]->m_PendingChangeMask);
        m_Children[i]->SendPendingChanges();
    }
}

// Takes the type along with the scale, but leaves the pending mask and cache alone; the caller has
// to see to them.
void Transform::CopyLocalTRS(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    m_InternalTransformType = source.m_InternalTransformType;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    const float kDegToRad = 0.017453294f;
    // The axis order must be the one used in GetLocalEulerAngles, or angles would not survive a
    // round trip.
    Quaternionf q = EulerToQuaternion(degrees * kDegToRad, kEulerZXY);
    SetLocalRotationNormalized(q);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    const float kTwoPi = 6.2831855f;
    Vector3f euler = QuaternionToEuler(NormalizeOrIdentity(m_LocalRotation), kEulerZXY);
    for (int i = 0; i < 3; ++i)
    {
        // Moves negative angles up by a full turn: -1.5707964 + 6.2831855 = 4.712389, which is 270
        // degrees. The small margin keeps rounding noise just below 0 from turning into 360.
        if (euler[i] < -1e-4f)
            euler[i] += kTwoPi;
        else if (euler[i] > 6.2830853f)
            euler[i] -= kTwoPi;
    }
    return euler * 57.295776f;
}

// Hierarchy -----------------------------------------------------------------------------

bool Transform::SetParent(Transform* newParent, bool keepWorldPose)
{
    // Also covers null for a transform that is already a root; it succeeds and sends nothing.
    if (newParent == m_Father)
        return true;
    // Refused without a log entry, unlike the activation case below.
    if (IsDestroying(this) || IsDestroying(newParent))
        return false;
    // Activation walks the child lists, and a move made from a callback would change those lists
    // during the walk.
    if (IsActivating(m_Father) || IsActivating(newParent))
    {
        LogString("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, "", 0, 1,
                  GetInstanceID());
        return false;
    }
    // The walk starts at the new parent itself, so both a transform below itself and one below its
    // own descendant are refused. Accepting either would make the father chain endless.
    for (const Transform* t = newParent; t != nullptr; t = t->m_Father)
    {
        if (t == this)
            return false;
    }

    // Sent after the last check and before any link changes, so listeners still see the old
    // father.
    SendBeforeParentChangedToHierarchy();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorldPose)
    {
        // The world pose has to be read while the old chain is in place.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    // A rectangle transform keeps its size and its pivot's world position.
    UI::RectTransform* rectTransform = keepWorldPose ? UI::AsRectTransform(this) : nullptr;
    Vector3f rectWorldPosition;
    Rectf rect;
    if (rectTransform != nullptr)
        rectTransform->GetRectAndWorldPosition(rectWorldPosition, rect);

    Transform* oldFather = m_Father;
    LinkBelow(newParent);
    // Keeps the scene's list of roots in step. A move from one father to another needs nothing, as
    // the transform is a root neither before nor after.
    if (oldFather == nullptr && newParent != nullptr)
        LoadedScene::UnlinkRootTransform(*this);
    else if (oldFather != nullptr && newParent == nullptr)
        LinkRootTransformToActiveScene(*this);

    int32_t mask = kParentingChanged;
    if (keepWorldPose)
    {
        // The rotation is set before the scale, because SetWorldRotationAndScale works from the
        // new local rotation. Both are silent, so the move gives one change message.
        SetPositionAndRotationSilently(worldPosition, NormalizeOrIdentity(worldRotation));
        SetWorldRotationAndScale(worldRotationAndScale);
        if (rectTransform != nullptr)
            rectTransform->RestoreRectAndWorldPosition(rectWorldPosition, rect);
    }
    else
        mask |= kPositionChanged | kRotationChanged | kScaleChanged;

    // The moved subtree hears first, then the old father and the new one, when the links are
    // already final.
    SendTransformChanged(mask);
    if (GameObject* go = GameObjectOf(oldFather))
        go->SendMessage(kOnTransformChildrenChanged);
    if (GameObject* go = GameObjectOf(newParent))
        go->SendMessage(kOnTransformChildrenChanged);
    InvalidateMatrixCaches();
    return true;
}

// Changes only the two sides of the link; messages, scene roots and caches are up to the caller.
// The transform becomes the last child of the new father, and null leaves it without one.
void Transform::LinkBelow(Transform* newParent)
{
    if (m_Father != nullptr)
    {
        dynamic_array<Transform*>& siblings = m_Father->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] == this)
            {
                siblings.erase(siblings.begin() + i);
                break;
            }
        }
    }
    if (newParent != nullptr)
        newParent->m_Children.push_back(this);
    // Written last, since the old link is needed above to find the old list.
    m_Father = newParent;
}

// Takes this transform out of the father's list and tells the listeners, but leaves the father
// link set. The caller clears or replaces it.
void Transform::RemoveFromParent()
{
    if (m_Father == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    // Without a game object the links are changed quietly.
    if (go != nullptr)
        SendBeforeParentChangedToHierarchy();
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (siblings[i] == this)
        {
            siblings.erase(siblings.begin() + i);
            break;
        }
    }
    if (go != nullptr)
    {
        SendTransformChanged(kParentingChanged);
        // Uses the father link, which is why it is still set at this point.
        if (GameObject* fatherGO = GameObjectOf(m_Father))
            fatherGO->SendMessage(kOnTransformChildrenChanged);
    }
}

void Transform::SetSiblingIndex(int32_t index)
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    size_t count = siblings.size();
    // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison rules
    // out both ends before the list is read.
    if (static_cast<uint32_t>(index) < count && siblings[index] == this)
        return;
    // Out-of-range indexes mean the last place. The target counts after removal: with 3 siblings,
    // -1 gives 2, which is the end of the 2 that remain.
    size_t target = (index >= 0 && static_cast<size_t>(index) <= count - 1) ? static_cast<size_t>(index) : count - 1;
    for (size_t i = 0; i < count; ++i)
    {
        if (siblings[i] == this)
        {
            siblings.erase(siblings.begin() + i);
            break;
        }
    }
    siblings.insert(siblings.begin() + target, this);
    SendTransformChanged(kSiblingOrderChanged);
}

// Gives 0 for a root, and -1 when the father does not list this transform, as after
// RemoveFromParent or in loaded data that was not yet checked.
int32_t Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    for (size_t i = 0; i < m_Father->m_Children.size(); ++i)
    {
        if (m_Father->m_Children[i] == this)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A transform counts as a child of itself, and null is nobody's ancestor.
bool Transform::IsChildOf(const Transform* other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == other)
            return true;
    }
    return false;
}

// Counts the ancestors, so a root has depth 0.
int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

// Resolves a path one part at a time by recursion. ".." climbs, a leading slash restarts from the
// active objects, and other parts name children. activeOnly applies only to the first part, as the
// recursive calls pass false.
Transform* Transform::FindRelativeTransformWithPath(const char* path, bool activeOnly)
{
    // The destructor lowers the counter on every way out, including the many early returns.
    struct Nesting
    {
        Nesting() { ++gPathNesting; }
        ~Nesting() { --gPathNesting; }
    } nesting;
    if (gPathNesting > kMaxPathNesting || path == nullptr)
        return nullptr;
    // The end of the path. A trailing slash is therefore harmless: "A/" finds the same transform
    // as "A".
    if (path[0] == '\0')
        return this;
    if (path[0] == '.' && path[1] == '.')
    {
        // Climbing above a root gives null.
        if (path[2] == '\0')
            return m_Father;
        if (path[2] == '/')
            return m_Father != nullptr ? m_Father->FindRelativeTransformWithPath(path + 3, false) : nullptr;
    }
    // Also reached in the middle of a path: the second slash in "A//X" restarts the search with
    // "/X".
    if (path[0] == '/')
        return FindTransformWithAbsolutePath(path);

    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (activeOnly && (child->GetGameObjectPtr() == nullptr || !child->GetGameObjectPtr()->IsActive()))
            continue;
        // Siblings may share a name, so a match whose subtree lacks the rest of the path does not
        // end the search; the loop goes on to the next one.
        if (!NameMatches(*child, path, length))
            continue;
        if (slash == nullptr)
            return child;
        if (Transform* found = child->FindRelativeTransformWithPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

// Looks through the active game objects only, tagged ones first, and follows the rest of the path
// from each match. Without a leading slash the first part may name an object at any depth; with it
// only a root will do.
Transform* Transform::FindTransformWithAbsolutePath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    bool rootOnly = path[0] == '/';
    if (rootOnly)
        ++path;
    // Covers both an empty path and a lone slash.
    if (path[0] == '\0')
        return nullptr;
    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    GameObjectList* lists[2] = {&GetTaggedActiveGameObjects(), &GetUntaggedActiveGameObjects()};
    for (GameObjectList* list : lists)
    {
        for (GameObject* go = list->first; go != nullptr; go = go->GetNextInActiveList())
        {
            const char* name = go->GetName();
            if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
                continue;
            Transform* transform = go->QueryComponent<Transform>();
            // A child with the same name as a root is passed over here when the path began with a
            // slash.
            if (transform == nullptr || (rootOnly && transform->m_Father != nullptr))
                continue;
            if (slash == nullptr)
                return transform;
            // The object directly below the match must be active too; parts further down are not
            // checked for it.
            if (Transform* found = transform->FindRelativeTransformWithPath(slash + 1, true))
                return found;
        }
    }
    return nullptr;
}

// Builds the names from just below root down to this transform, joined by slashes. If root is null
// or no ancestor, the path starts with the topmost name. For root itself it is empty.
EngineString Transform::CalculateTransformPath(const Transform* root) const
{
    EngineString path;
    if (this == root)
        return path;
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = this; t != nullptr && t != root; t = t->m_Father)
        chain.push_back(t);
    // The chain was gathered from the bottom up, so it is read backwards: X, A becomes "A/X".
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i != 0)
            path += "/";
    }
    return path;
}

// Messages -------------------------------------------------------------------------------

void Transform::SendTransformChanged(int32_t mask)
{
    // Merges what was deferred here with what arrives, so a transform hears once about both.
    int32_t merged = m_PendingChangeMask | mask;
    // A transform with a change of its own does not report it as inherited: pending 2 with an
    // incoming 0x101 merges to 0x103 and is delivered as 3.
    int32_t delivered = m_PendingChangeMask != 0 ? (merged & ~kInheritedFromAncestor) : merged;
    // Cleared before any handler runs, so a deferred write made by a handler is kept for the next
    // round instead of being wiped.
    m_PendingChangeMask = 0;
    // Also before the messages, so that a handler asking for the world matrix gets a new one.
    m_CacheValid = 0;

    // The game object only when there is something to tell it: most transforms want no
    // message, and this runs for every transform an animation wrote.
    GameObject* go = m_WantsChangeNotification || (delivered & kParentingChanged) ? GetGameObjectPtr() : nullptr;
    if (go != nullptr)
    {
        if (m_WantsChangeNotification)
        {
            MessagePayload payload = MessagePayload::FromInt(delivered);
            go->SendMessage(kOnTransformChanged, payload);
        }
        // The active state is brought in line before listeners hear of the new parent, so a child
        // placed below an inactive one is deactivated first.
        if (delivered & (kParentingChanged | kSiblingOrderChanged))
        {
            if (go->GetActiveCacheInternal() != 255)
                go->ActivateHierarchy(0);
            go->SendMessage(kOnTransformParentChanged);
        }
    }

    // Children move whenever an ancestor does, so they get the position bit in addition: a
    // parenting change of 0x20 reaches them as 0x121. The merged mask is passed on, not the
    // delivered one. The loop needs a child list without null entries.
    int32_t childMask = merged | kPositionChanged | kInheritedFromAncestor;
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendTransformChanged(childMask);
}

// Tells this game object first and then the children, depth first, all with the same payload
// object.
void Transform::SendMessageToHierarchy(const MessageDefinition& definition, MessagePayload& payload)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SendMessage(definition, payload);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // Only children that name this transform as father: a damaged list never leads
        // back up or into a missing object.
        if (m_Children[i] != nullptr && m_Children[i]->m_Father == this)
            m_Children[i]->SendMessageToHierarchy(definition, payload);
    }
}

// Called while the old father is still linked, so handlers can look at the hierarchy that is about
// to change.
void Transform::SendBeforeParentChangedToHierarchy()
{
    MessagePayload payload;
    SendMessageToHierarchy(kOnBeforeTransformParentChanged, payload);
}

// World space ----------------------------------------------------------------------------

Vector3f Transform::GetPosition() const
{
    // Starts in the father's space and applies each ancestor's scale, rotation and offset in turn.
    // The local point (1, 0, 0) below a father with scale 2 at (5, 0, 0) ends at (7, 0, 0). The
    // matrix cache is not used, so deferred writes show at once.
    Vector3f position = m_LocalPosition;
    for (const Transform* parent = m_Father; parent != nullptr; parent = parent->m_Father)
        position = RotateVectorByQuat(parent->m_LocalRotation, Scale(position, parent->m_LocalScale)) +
                   parent->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    // Ancestors are multiplied on the left, as their rotation applies last. Scale is ignored, so
    // mirroring by a negative scale does not show in the result.
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* parent = m_Father; parent != nullptr; parent = parent->m_Father)
        rotation = parent->m_LocalRotation * rotation;
    return rotation;
}

// Gives the same results as GetPosition and GetRotation with a single walk up the chain.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* parent = m_Father; parent != nullptr; parent = parent->m_Father)
    {
        position = RotateVectorByQuat(parent->m_LocalRotation, Scale(position, parent->m_LocalScale)) +
                   parent->m_LocalPosition;
        rotation = parent->m_LocalRotation * rotation;
    }
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = point;
    // Begins with this transform and not its father, since the point is given in this transform's
    // own space. The point (0, 0, 0) gives GetPosition.
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        result = RotateVectorByQuat(t->m_LocalRotation, Scale(result, t->m_LocalScale)) + t->m_LocalPosition;
    return result;
}

// Turns the direction by the world rotation only; scale and position have no effect on it.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The topmost ancestor has to be undone first, so the recursion climbs before this level does
    // its part.
    Vector3f local = m_Father != nullptr ? m_Father->InverseTransformPoint(point) : point;
    // Undoes offset, rotation and scale in the reverse of the order they are applied. With an
    // offset of 5 and a scale of 2, x = 7 becomes (7 - 5) / 2 = 1. The conjugate is an inverse
    // only for a unit quaternion.
    local = RotateVectorByQuat(Conjugate(m_LocalRotation), local - m_LocalPosition);
    if (m_InternalTransformType != kNoScaleTransform)
        local = Scale(local, Vector3f(SafeReciprocal(m_LocalScale.x), SafeReciprocal(m_LocalScale.y),
                                      SafeReciprocal(m_LocalScale.z)));
    return local;
}

// Multiplies full matrices along the chain and so keeps the shear that arises when a rotated child
// sits below a nonuniformly scaled father.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f scale;
    scale.SetScale(m_LocalScale);
    Matrix3x3f local = QuaternionToMatrix3x3(m_LocalRotation) * scale;
    if (m_Father != nullptr)
        return m_Father->GetWorldRotationAndScale() * local;
    return local;
}

// Takes the world rotation out of the combined matrix, which leaves the scale and any shear.
Matrix3x3f Transform::GetWorldScaleMatrix() const
{
    return QuaternionToMatrix3x3(Conjugate(GetRotation())) * GetWorldRotationAndScale();
}

Vector3f Transform::GetWorldScale() const
{
    Matrix3x3f m = GetWorldScaleMatrix();
    // Reads only the diagonal, so shear is dropped and the result is then an approximation.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

// Converts to the father's space and leaves the comparison and the message to SetLocalPosition.
// Along an axis where an ancestor's scale is 0 the local value becomes 0, so the wanted place may
// not be reached.
void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position);
}

// Neither sends a message nor drops the cache, so the caller has to do both afterwards.
void Transform::SetPositionSilently(const Vector3f& position)
{
    m_LocalPosition = m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position;
}

// The world rotation is the father's times the local one, so the local one is the father's
// conjugate times the wanted rotation.
void Transform::SetRotation(const Quaternionf& rotation)
{
    if (m_Father != nullptr)
        SetLocalRotation(NormalizeOrIdentity(Conjugate(m_Father->GetRotation()) * rotation));
    else
        SetLocalRotation(NormalizeOrIdentity(rotation));
}

// For callers that pass unit quaternions; rounding errors are not normalized away here.
void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    SetLocalRotation(m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
}

void Transform::SetRotationSilently(const Quaternionf& rotation)
{
    m_LocalRotation = m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

// Sends one message for both values, even when neither has changed.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationSilently(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// SetParent uses this to restore the pose and sends its own change afterwards.
void Transform::SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Father != nullptr)
    {
        m_LocalPosition = m_Father->InverseTransformPoint(position);
        m_LocalRotation = NormalizeOrIdentity(Conjugate(m_Father->GetRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeOrIdentity(rotation);
    }
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& target)
{
    // With a local scale of 1 the matrix below holds only the ancestors and the local rotation.
    // The target is that matrix times the wanted scale, so its inverse times the target leaves the
    // scale. Below a father scaled by 2, a target of 1 gives 0.5.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    Matrix3x3f scale = inverse * target;
    // Shear cannot be expressed as a local scale, so only the diagonal is kept.
    m_LocalScale = Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    RecalculateTransformType();
}

// Leaves the scale out when the type says there is none, so a scale within 1e-4 of 1 is treated as
// exactly 1.
Matrix4x4f Transform::CalculateLocalMatrix() const
{
    Matrix4x4f m;
    if (m_InternalTransformType != kNoScaleTransform)
        m.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        m.SetTR(m_LocalPosition, m_LocalRotation);
    return m;
}

// Computes this transform's world matrix with a plain loop and caches it here only; the ancestors
// passed on the way stay uncached.
void Transform::ComputeAndCacheWorldMatrixUpward()
{
    Matrix4x4f world = CalculateLocalMatrix();
    uint8_t type = CombineTransformType(0, m_InternalTransformType);
    for (const Transform* parent = m_Father; parent != nullptr; parent = parent->m_Father)
    {
        // A valid cache already contains everything above it, so the climb can stop.
        if (parent->m_CacheValid)
        {
            world = parent->m_CachedLocalToWorld * world;
            type = CombineTransformType(parent->m_CachedTransformType, type);
            break;
        }
        world = parent->CalculateLocalMatrix() * world;
        type = CombineTransformType(parent->m_InternalTransformType, type);
    }
    m_CachedLocalToWorld = world;
    m_CachedTransformType = type;
    m_CacheValid = 1;
}

// Fills the caches between this transform and the nearest ancestor with a valid one. This relies
// on a valid cache being current for the whole chain above it, which holds because a change drops
// the caches of the entire subtree.
uint8_t Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out)
{
    if (!m_CacheValid)
    {
        Transform* stack[kMaxCacheStack];
        int count = 0;
        Transform* next = this;
        // Stops at a valid cache, at the root or when the fixed stack is full.
        while (next != nullptr && !next->m_CacheValid && count < kMaxCacheStack)
        {
            stack[count++] = next;
            next = next->m_Father;
        }
        // The stack was too small for the chain: the next ancestor is computed by the loop
        // version, so the rest has a valid matrix to build on.
        if (next != nullptr && !next->m_CacheValid)
            next->ComputeAndCacheWorldMatrixUpward();
        // From the top down, since each step reads the father's matrix that was just made valid.
        for (int i = count - 1; i >= 0; --i)
        {
            Transform* t = stack[i];
            Matrix4x4f local = t->CalculateLocalMatrix();
            if (t->m_Father != nullptr)
            {
                MultiplyMatrices4x4(t->m_Father->m_CachedLocalToWorld, local, t->m_CachedLocalToWorld);
                t->m_CachedTransformType = CombineTransformType(t->m_Father->m_CachedTransformType,
                                                                t->m_InternalTransformType);
            }
            else
            {
                t->m_CachedLocalToWorld = local;
                t->m_CachedTransformType = CombineTransformType(0, t->m_InternalTransformType);
            }
            t->m_CacheValid = 1;
        }
    }
    out = m_CachedLocalToWorld;
    return m_CachedTransformType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    CalculateLocalToWorldMatrix(m);
    return m;
}

// Composes the inverses: the ancestors' inverse applies first, then this level's offset and
// rotation, then its scale. Nothing is cached, so each call walks the whole chain.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    m.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_InternalTransformType != kNoScaleTransform)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(SafeReciprocal(m_LocalScale.x), SafeReciprocal(m_LocalScale.y),
                                SafeReciprocal(m_LocalScale.z)));
        m = scale * m;
    }
    if (m_Father != nullptr)
        m = m * m_Father->GetWorldToLocalMatrix();
    return m;
}

// The axes have unit length, but the position still includes the ancestors' scale, since
// GetPositionAndRotation applies it.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

// Inverse of the unscaled matrix, so lengths measured in world space are kept.
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

// Goes through the whole subtree even if this cache is already invalid, because a descendant may
// hold a valid one: a long chain caches its lower links and leaves the upper ones uncached.
void Transform::InvalidateMatrixCaches()
{
    m_CacheValid = 0;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // A list not yet checked after a load may hold a missing child or lead back up.
        if (m_Children[i] != nullptr && m_Children[i]->m_Father == this)
            m_Children[i]->InvalidateMatrixCaches();
    }
}
