/*
 * Ties the life of a motion asset to whoever holds on to it. Players link to the motion and get
 * messages, legacy states hang on a linked list and hear through a callback, and keepers of muscle
 * constants watch a global counter. Loading and destroying a clip therefore move the counter and
 * inform players and states, and destruction does so before the links are cut. Speeds, length and
 * looping are read from the muscle constant, while the time range is computed from curves and
 * events and cached. Event playback first selects indices for a time step, then hands each event
 * to an installed invoker.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"

#include "Runtime/Animation/Clips/AnimationClipTransfer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Objects/MutualLinkMessages.h"
#include "Runtime/Serialize/RenamedFields.h"

namespace
{
// Null until a module installs it; both places that call it test for that first, so clips load and
// die normally without legacy states.
AnimationClipStateCallback g_StateCallback = nullptr;
// Clips are made and read on loading threads too.
std::atomic<uint32_t> g_ClipConstantsGeneration{0};
AnimationEventInvoker g_EventInvoker = nullptr;

constexpr int32_t kAnimatorClassID = 95;
// Indices 0 to 13 of the animator's curves are root motion, the rest muscles.
constexpr int32_t kLastRootMotionCurve = 13;

// The pair (kInfinity, -kInfinity) is the neutral start: widening it by (0.5, 2) gives (0.5, 2),
// and a further (0, 1) gives (0, 2). A part that is itself neutral changes nothing.
void Widen(std::pair<float, float>& range, std::pair<float, float> part)
{
    range.first = std::min(range.first, part.first);
    range.second = std::max(range.second, part.second);
}
} // namespace

// State list -----------------------------------------------------------------------------

void AnimationStateListNode::Unlink()
{
    // Only a list head or a free node has no previous node, so both are left alone. The first real
    // node has the head as its previous, which is why removal needs no special case for it.
    if (previous == nullptr)
        return;
    previous->next = next;
    if (next != nullptr)
        next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void AnimationStateListNode::InsertAtEnd(AnimationStateListNode& head)
{
    // A node sits in one list at most. Leaving the old place first also matters within the same
    // list: if the node were still last there, the walk below would end on the node itself and
    // link it to itself.
    Unlink();
    AnimationStateListNode* last = &head;
    while (last->next != nullptr)
        last = last->next;
    last->next = this;
    previous = last;
    next = nullptr;
}

void SetAnimationClipStateCallback(AnimationClipStateCallback callback)
{
    g_StateCallback = callback;
}

AnimationClipStateCallback GetAnimationClipStateCallback()
{
    return g_StateCallback;
}

// Motion -----------------------------------------------------------------------------------

Motion::Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemAnimation) {}

void Motion::PrepareForDestroy()
{
    // Must come after the last NotifyUsers call, since messages travel over these links;
    // AnimationClip::PrepareForDestroy calls this base method last for that reason.
    MutualLinkList::Clear(m_Users);
}

void Motion::AddUser(MutualLinkList& userList)
{
    MutualLinkList::Link(userList, m_Users);
}

void Motion::NotifyUsers(const MessageDefinition& message)
{
    SendMessageToPeers(m_Users, message);
}

uint32_t GetClipConstantsGeneration()
{
    return g_ClipConstantsGeneration.load(std::memory_order_acquire);
}

void ChangeClipConstantsGeneration()
{
    // Compare the count for difference, not for order: it is unsigned and wraps to 0 after
    // 0xFFFFFFFF.
    g_ClipConstantsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// AnimationClip ------------------------------------------------------------------------------

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode)
    : Motion(label, mode), m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
    ChangeClipConstantsGeneration();
}

AnimationClip::~AnimationClip()
{
    ClearMuscleClip();
    // A clip destroyed without being prepared still has states that point at it and whose
    // links lead into this object: they drop the clip and their links here.
    if (m_StateList.next != nullptr)
        ReleaseStates();
}

void AnimationClip::AwakeAfterLoad(int32_t mode)
{
    Motion::AwakeAfterLoad(mode);
    ChangeClipConstantsGeneration();
    NotifyUsers(kOnDidModifyMotion);
    // Drops a range cached from earlier data. It is done before the state callback, so a state
    // that asks for the range there gets one computed from the loaded curves.
    ResetRange();
    if (g_StateCallback != nullptr)
        g_StateCallback(this, m_StateList);
}

void AnimationClip::ReleaseStates()
{
    // The callback gets the list while it is still intact, so it can reach each state through the
    // nodes; the links are cut only afterwards. The null clip tells it that the states must let
    // go.
    if (g_StateCallback != nullptr)
        g_StateCallback(nullptr, m_StateList);
    AnimationStateListNode* node = m_StateList.next;
    while (node != nullptr)
    {
        // The successor is read before the node's links are cleared, or the walk would stop after
        // the first node. Unlink is not needed because the whole list is taken apart.
        AnimationStateListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_StateList.next = nullptr;
}

void AnimationClip::PrepareForDestroy()
{
    ChangeClipConstantsGeneration();
    // Empties the state list, so the destructor finds no states and does not run the callback a
    // second time.
    ReleaseStates();
    NotifyUsers(kOnDidDeleteMotion);
    Motion::PrepareForDestroy();
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base call, because GetName answers the new name afterwards. A null name
    // counts as the empty one, and setting the same name again sends no message.
    const bool changed = std::strcmp(name != nullptr ? name : "", GetName()) != 0;
    Motion::SetName(name);
    if (changed)
        NotifyUsers(kOnDidModifyMotion);
}

float AnimationClip::GetClipLength() const
{
    // The length comes from the muscle constant alone: start 0.5 and stop 2 give 1.5 seconds. A
    // clip that has curves but no constant answers 0; GetRange is the one that looks at the
    // curves.
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant != nullptr ? constant->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    if (constant == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(constant->m_AverageSpeed.x, constant->m_AverageSpeed.y, constant->m_AverageSpeed.z);
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    // The length of the average velocity, raised by turning: s * (1 + (a / 2)^2). A velocity of
    // (3, 0, 4) gives s = 5, and with an angular speed of 2 the result is 5 * (1 + 1) = 10. The
    // sign of the angular speed does not matter because it is squared.
    const double s = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double a = GetAverageAngularSpeed();
    return static_cast<float>(s * (1.0 + (a * 0.5) * (a * 0.5)));
}

bool AnimationClip::IsHumanMotion() const
{
    for (const ClipFloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        // Muscle curves have indices from 14 up. Root motion (0 to 13) does not make a motion
        // human, and neither does an unknown name, which answers -1.
        if (FindHumanCurveIndex(ComputeAnimationNameHash(curve.attribute.c_str())) > kLastRootMotionCurve)
            return true;
    }
    if (m_MuscleClip != nullptr)
    {
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        {
            // For the bindings of a muscle constant the class alone decides; the attribute is not
            // looked up as it is for the float curves.
            if (binding.classID == kAnimatorClassID)
                return true;
        }
    }
    return false;
}

bool AnimationClip::IsLooping() const
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant != nullptr && constant->m_LoopTime;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    // A constant counts only with a non-zero size, so callers need just the null test.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::ClearMuscleClip()
{
    // The pointer goes before the blocks are freed, since the constant may live in them. One that
    // was set from outside the allocator is only forgotten here, not freed.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    ChangeClipConstantsGeneration();
    m_Allocator.FreeAllBlocks();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

void AnimationClip::ResetRange()
{
    m_Range = std::make_pair(kInfinity, -kInfinity);
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Anything but the neutral pair is a cached result. Curves edited through the accessors do not
    // clear it; ResetRange does.
    if (!(m_Range.first == kInfinity && m_Range.second == -kInfinity))
        return m_Range;
    std::pair<float, float> range(kInfinity, -kInfinity);
    for (const ClipQuaternionCurve& curve : m_RotationCurves)
        Widen(range, curve.curve.GetRange());
    for (const Vector3Curves* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
    {
        for (const ClipVector3Curve& curve : *list)
            Widen(range, curve.curve.GetRange());
    }
    for (const ClipFloatCurve& curve : m_FloatCurves)
        Widen(range, curve.curve.GetRange());
    for (const ClipPPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        // Takes the first and last key as the earliest and latest, so the keys must be in time
        // order. The last reference is held for one more frame: at 60 samples per second a last
        // key at 2.0 ends the range at about 2.017.
        range.first = std::min(range.first, curve.curve.front().time);
        range.second = std::max(range.second, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // Relies on the events being sorted by time, as SelectAnimationEvents does.
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    if (range.first == kInfinity && range.second == -kInfinity)
        range = std::make_pair(0.0f, 1.0f);
    m_Range = range;
    return m_Range;
}

void AnimationClip::SelectAnimationEvents(bool reverse, float from, float to, dynamic_array<int32_t>& out) const
{
    out.clear();
    const int32_t n = static_cast<int32_t>(m_Events.size());
    // A step of no length crosses nothing, in either direction.
    if (from == to)
        return;
    if (!reverse)
    {
        if (from < to)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                const float t = m_Events[i].time;
                // Forward, `from` is left out and `to` is included, so adjoining steps do not fire
                // an event twice: with an event at 0.5, the step 0.2 to 0.5 selects it and the
                // step 0.5 to 0.9 does not. The early exit needs events sorted by time.
                if (t > to)
                    break;
                if (t > from)
                    out.push_back(i);
            }
        }
        else
        {
            // `to` before `from` means that playback wrapped round the end: first the events after
            // `from`, then those before `to` from the start. With events at 0.05, 0.5 and 0.95, a
            // step from 0.9 to 0.1 gives the indices 2, 0.
            for (int32_t i = 0; i < n; ++i)
            {
                if (m_Events[i].time > from)
                    out.push_back(i);
            }
            for (int32_t i = 0; i < n; ++i)
            {
                if (m_Events[i].time < to)
                    out.push_back(i);
            }
        }
        return;
    }
    if (to < from)
    {
        for (int32_t i = n - 1; i >= 0; --i)
        {
            const float t = m_Events[i].time;
            // The mirror of the forward case: going back from 0.5 to 0.2 selects an event at 0.2
            // but not one at 0.5. The list is walked from its end so that later events fire first.
            if (t < from && t >= to)
                out.push_back(i);
            if (t <= to)
                break;
        }
    }
    else
    {
        // Backward playback that wrapped round the start: events before `from` in falling order,
        // then those after `to` from the end. With events at 0.05, 0.5 and 0.95, a step from 0.1
        // to 0.9 gives the indices 0, 2.
        for (int32_t i = n - 1; i >= 0; --i)
        {
            if (m_Events[i].time < from)
                out.push_back(i);
        }
        for (int32_t i = n - 1; i >= 0; --i)
        {
            if (m_Events[i].time > to)
                out.push_back(i);
        }
    }
}

void AnimationClip::FireAnimationEvents(Object& component, const void* stateInfo, const void* clipInfo, bool reverse,
                                        float from, float to)
{
    dynamic_array<int32_t> selected(kMemTempAlloc);
    SelectAnimationEvents(reverse, from, to, selected);
    for (int32_t index : selected)
    {
        // A callback may change the event list; stop at what is no longer there.
        if (index >= static_cast<int32_t>(m_Events.size()))
            break;
        FireAnimationEvent(m_Events[index], component, nullptr, stateInfo, clipInfo);
    }
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out)
{
    out.resize(m_RotationCurves.size());
    bool logged = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const ClipQuaternionCurve& source = m_RotationCurves[i];
        out[i].CompressQuatCurve(source.path, source.curve);
        // Looks at the first key only, which is the earliest when keys are in time order, and
        // allows for tiny rounding below zero. The curve is compressed all the same, and one
        // message is enough for the whole clip.
        if (!logged && source.curve.GetKeyCount() > 0 && source.curve.GetKey(0).time < -0.00001f)
        {
            LogMessageObject(FormatString("Animation Clip %s contains negative time keys. This may cause your "
                                          "animation to look wrong, as negative time keys are not supported in "
                                          "compressed animation clips!",
                                          GetName()),
                             GetInstanceID());
            logged = true;
        }
    }
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& curves)
{
    m_RotationCurves.resize(curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
    {
        ClipQuaternionCurve& target = m_RotationCurves[i];
        // A record whose counts disagree is refused by the decoder; the curve is left
        // without keys rather than with a half-decoded set.
        if (!curves[i].DecompressQuatCurve(target.path, target.curve))
        {
            target.curve.Clear();
            target.path = curves[i].m_Path;
        }
        // Resizing keeps existing records, so a cache or binding key left from an earlier curve or
        // path must be dropped; a hash of 0 means not computed yet.
        target.curve.InvalidateCache();
        target.hash = 0;
    }
}

void AnimationClip::ConvertOldRootMotionNames()
{
    static const char* const kRenames[][2] = {
        {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
        {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
    };
    for (ClipFloatCurve& curve : m_FloatCurves)
    {
        // Other classes may have a field of the same name, so only curves on the animator are
        // renamed.
        if (curve.classID != kAnimatorClassID)
            continue;
        for (const auto& rename : kRenames)
        {
            if (curve.attribute == rename[0])
            {
                curve.attribute = rename[1];
                // The key was derived from the old attribute name and has to be computed again.
                curve.hash = 0;
                break;
            }
        }
    }
}

void AnimationClip::RegisterClassWithOldNames()
{
    // Registering the class again is skipped, so the function can be called more than once.
    if (FindClassInfo(kClassID) == nullptr)
        RegisterClass<AnimationClip>();
    // The older name comes before the current one: a stored m_UseCompression is read as
    // m_Compressed.
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void RegisterAnimationClipClass()
{
    AnimationClip::RegisterClassWithOldNames();
}

void RegisterMotionClass()
{
    if (FindClassInfo(Motion::kClassID) == nullptr)
        RegisterClass<Motion>();
}

// Bindings derived from older data --------------------------------------------------------

uint32_t GetPositionXTypeID()
{
    // Hashed once, on the first call; C++ guarantees that threads arriving together see a single
    // initialisation.
    static const uint32_t id = ComputeAnimationNameHash("PositionX");
    return id;
}

uint32_t GetQuaternionXTypeID()
{
    static const uint32_t id = ComputeAnimationNameHash("QuaternionX");
    return id;
}

uint32_t GetScaleXTypeID()
{
    static const uint32_t id = ComputeAnimationNameHash("ScaleX");
    return id;
}

void DeriveBindingsFromMuscleClip(const ClipMuscleConstant* constant, dynamic_array<GenericBinding>& bindings)
{
    if (constant == nullptr)
        return;
    const Clip* clip = constant->m_Clip.Get();
    if (clip == nullptr)
        return;
    const ValueArrayConstant* values = clip->m_Binding.Get();
    if (values == nullptr || values->m_ValueArray.count == 0)
        return;
    const ValueConstant* entries = values->m_ValueArray.begin();
    const uint32_t count = values->m_ValueArray.count;
    uint32_t i = 0;
    while (i < count)
    {
        const ValueConstant& entry = entries[i];
        GenericBinding binding;
        // Only the first component of a group is recognised by its type. The step must cover the
        // whole group, or the remaining components would fall into the last branch and become
        // animator values. Three position, four rotation and one other value thus give three
        // bindings from eight entries.
        uint32_t consumed = 1;
        if (entry.m_TypeID == GetPositionXTypeID())
        {
            binding.path = entry.m_ID;
            binding.attribute = kBindTransformPosition;
            binding.classID = 4;
            consumed = 3;
        }
        else if (entry.m_TypeID == GetQuaternionXTypeID())
        {
            binding.path = entry.m_ID;
            binding.attribute = kBindTransformRotation;
            binding.classID = 4;
            consumed = 4;
        }
        else if (entry.m_TypeID == GetScaleXTypeID())
        {
            binding.path = entry.m_ID;
            binding.attribute = kBindTransformScale;
            binding.classID = 4;
            consumed = 3;
        }
        else
        {
            binding.path = 0;
            binding.attribute = static_cast<int32_t>(entry.m_ID);
            binding.classID = kAnimatorClassID;
        }
        // Appends in the order of the value table and does not clear what the caller's array
        // already holds.
        bindings.push_back(binding);
        i += consumed;
    }
}

// Events ------------------------------------------------------------------------------------

void SetAnimationEventInvoker(AnimationEventInvoker invoker)
{
    g_EventInvoker = invoker;
}

AnimationEventInvoker GetAnimationEventInvoker()
{
    return g_EventInvoker;
}

bool FireAnimationEvent(AnimationEvent& event, Object& component, AnimationState* state, const void* stateInfo,
                        const void* clipInfo)
{
    Component* asComponent = ObjectCast<Component>(&component);
    GameObject* gameObject = asComponent != nullptr ? asComponent->GetGameObjectPtr() : nullptr;
    // An object that is no component, or a component without a game object, is treated like an
    // inactive one.
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A missing invoker is not a failure: the event counts as fired although no method was called.
    if (g_EventInvoker == nullptr)
        return true;
    event.state = state;
    event.animatorStateInfo = stateInfo;
    event.animatorClipInfo = clipInfo;
    AnimationEventTarget target;
    target.component = &component;
    target.state = state;
    target.stateInfo = stateInfo;
    target.clipInfo = clipInfo;
    g_EventInvoker(event, target);
    event.state = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
    return true;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
