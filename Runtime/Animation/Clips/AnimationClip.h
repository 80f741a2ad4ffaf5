#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/ChainedAllocator.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class AnimationState;
class AnimationClip;

// Transfer flag of writes that only track what a later unload frees: the compressed
// rotation curves are left out of such writes and reads.
constexpr int32_t kTransferUnloadTracking = 0x2000000;

// A reference stored under the type name of a script reference, without tying the clip
// data to the scripting runtime.
struct ScriptReference
{
    PPtr<Object> reference;
    int32_t GetInstanceID() const { return reference.GetInstanceID(); }
};
template <>
struct FieldTraits<ScriptReference>
{
    static const char* GetTypeName() { return "PPtr<MonoScript>"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 12; }
    template <class TransferFunction>
    static void Transfer(ScriptReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.reference);
    }
};

// One event of a clip: a time and the script method to call there with its argument.
// `state` and the animator records are set only while the event is being fired.
struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    AnimationState* state = nullptr;
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;

    static const char* GetTypeName() { return "AnimationEvent"; }
    static constexpr uint64_t kMinimumStreamSize = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter", kMetaHidden);
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// Key value curves as stored in a clip ("AnimationCurve" nodes of version 2).
template <class T>
struct ClipCurveTraits
{
    static const char* GetTypeName() { return CommonString(kCommonString_AnimationCurve); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 16; }
    template <class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, CommonString(kCommonString_m_Curve), kMetaHidden);
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity", kMetaHidden);
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity", kMetaHidden);
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder", kMetaHidden);
        if constexpr (TransferFunction::IsReading())
            data.InvalidateCache();
    }
};
template <class T>
struct ClipKeyTraits
{
    static const char* GetTypeName() { return "Keyframe"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return sizeof(KeyframeTpl<T>); }
    static constexpr bool IsFieldList() { return true; }
    template <class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};
template <>
struct FieldTraits<QuaternionCurve> : ClipCurveTraits<Quaternionf>
{
};
template <>
struct FieldTraits<Vector3Curve> : ClipCurveTraits<Vector3f>
{
};
template <>
struct FieldTraits<QuaternionKeyframe> : ClipKeyTraits<Quaternionf>
{
};
template <>
struct FieldTraits<Vector3Keyframe> : ClipKeyTraits<Vector3f>
{
};

// The curve records of a clip. `hash` caches the legacy binding key of the record
// (0: not computed yet); it is not stored.
namespace animation_detail
{
inline const char* QuaternionCurveName()
{
    return "QuaternionCurve";
}
inline const char* Vector3CurveName()
{
    return "Vector3Curve";
}
} // namespace animation_detail

// A transform channel's curve and the path of the transform it drives.
template <class Curve, const char* (*kTypeName)()>
struct ClipTransformCurve
{
    Curve curve{kMemAnimation};
    EngineString path;
    int32_t hash = 0;

    static const char* GetTypeName() { return kTypeName(); }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 20;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};
using ClipQuaternionCurve = ClipTransformCurve<QuaternionCurve, &animation_detail::QuaternionCurveName>;
using ClipVector3Curve = ClipTransformCurve<Vector3Curve, &animation_detail::Vector3CurveName>;

struct ClipFloatCurve
{
    AnimationCurve curve{kMemAnimation};
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    ScriptReference script;
    int32_t hash = 0;

    static const char* GetTypeName() { return "FloatCurve"; }
    static constexpr uint64_t kMinimumStreamSize = 40;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeName() { return "PPtrKeyframe"; }
    static constexpr uint64_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct ClipPPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    ScriptReference script;

    static const char* GetTypeName() { return "PPtrCurve"; }
    static constexpr uint64_t kMinimumStreamSize = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// The stored form of one generic binding: 24 bytes.
template <>
struct FieldTraits<GenericBinding>
{
    static const char* GetTypeName() { return "GenericBinding"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 24; }
    template <class TransferFunction>
    static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        uint32_t attribute = static_cast<uint32_t>(data.attribute);
        PPtr<Object> script;
        script.SetInstanceID(data.script);
        uint8_t isPPtrCurve = data.isObjectReference ? 1 : 0;
        transfer.Transfer(data.path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(data.classID, "classID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        bool store = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapping())
            store = transfer.IsWritingBack();
        if (store)
        {
            data.attribute = static_cast<int32_t>(attribute);
            data.script = script.GetInstanceID();
            data.isObjectReference = isPPtrCurve != 0;
        }
    }
};

// The bindings of the values of a clip's muscle constant and the objects its reference
// curves switch between.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeName() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// Identifiers the animator's value-type registry gives to the first component of the
// transform channels (the CRC-32 of the names).
uint32_t GetPositionXTypeID();
uint32_t GetQuaternionXTypeID();
uint32_t GetScaleXTypeID();
// Older data named no bindings: one is derived per group of the muscle clip's value
// table (a position, rotation or scale group on a transform, else one animator value).
void DeriveBindingsFromMuscleClip(const ClipMuscleConstant* constant, dynamic_array<GenericBinding>& bindings);

// The abstract base of whatever an animation player can play. Users (the players) link
// their lists to the motion and are told when it changes or goes away.
class Motion : public NamedObject
{
    TALVO_OBJECT_CLASS(Motion, NamedObject, 207, true)

public:
    Motion(MemoryLabel label, ObjectCreationMode mode);

    void PrepareForDestroy() override;

    virtual float GetClipLength() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    void AddUser(MutualLinkList& userList);
    // Tells the owner of every linked user list, from the last link to the first.
    void NotifyUsers(const MessageDefinition& message);
    MutualLinkList& GetUsers() { return m_Users; }

private:
    MutualLinkList m_Users;
};

// Told about a clip's list of legacy states when the clip was loaded (clip given) or is
// being destroyed (clip null). The legacy animation module installs it.
struct AnimationStateListNode
{
    AnimationStateListNode* previous = nullptr;
    AnimationStateListNode* next = nullptr;
    AnimationState* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
    // Links this node at the end of the list whose head is `head`.
    void InsertAtEnd(AnimationStateListNode& head);
};
typedef void (*AnimationClipStateCallback)(AnimationClip* clip, AnimationStateListNode& states);

// A count that moves whenever what a clip reference leads to may have changed: a clip
// made, loaded or destroyed, a clip's muscle constant set, cleared or read, a controller's
// clip list changed. Whoever keeps the muscle constants of clips it reaches by reference
// (the controller playable does, for its state machines) looks them up again when it moved.
uint32_t GetClipConstantsGeneration();
void ChangeClipConstantsGeneration();
void SetAnimationClipStateCallback(AnimationClipStateCallback callback);
AnimationClipStateCallback GetAnimationClipStateCallback();

// The motion asset: transform, float and reference curves, events, the muscle constant
// the animator evaluates and the bindings of its values.
//
// Stored form "AnimationClip" (version 6): m_Name, m_Legacy, m_Compressed,
// m_UseHighQualityCurve, padding, m_RotationCurves, m_CompressedRotationCurves (only one
// of the two holds curves), m_EulerCurves, m_PositionCurves, m_ScaleCurves,
// m_FloatCurves, m_PPtrCurves, m_SampleRate, m_WrapMode, m_Bounds, m_MuscleClipSize,
// m_MuscleClip, m_ClipBindingConstant, m_Events.
class AnimationClip : public Motion
{
    TALVO_OBJECT_CLASS(AnimationClip, Motion, 74, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void SetName(const char* name) override;

    float GetClipLength() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // A new array holding this clip alone.
    dynamic_array<PPtr<AnimationClip>> CollectClips();

    // (start, stop) in seconds, computed from the curves and events after each load.
    std::pair<float, float> GetRange();
    ClipMuscleConstant* GetMuscleClip() const;
    // What the animator reads of the clip: its muscle constant, null without one.
    const ClipMuscleConstant* GetClipMuscleConstant() const { return GetMuscleClip(); }
    void ClearMuscleClip();
    // A constant built in code (size 0 counts as none); it stays its maker's unless it
    // lives in GetAllocator().
    void SetMuscleClip(ClipMuscleConstant* constant, uint32_t size)
    {
        m_MuscleClip = constant;
        m_MuscleClipSize = constant != nullptr ? size : 0;
        ChangeClipConstantsGeneration();
    }

    // Fires the events that play-back from `from` to `to` crossed, for the animator.
    void FireAnimationEvents(Object& component, const void* stateInfo, const void* clipInfo, bool reverse, float from,
                             float to);
    // Which events a step from `from` to `to` crosses, in firing order (indices).
    void SelectAnimationEvents(bool reverse, float from, float to, dynamic_array<int32_t>& out) const;

    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out);
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& curves);

    typedef dynamic_array<ClipQuaternionCurve> QuaternionCurves;
    typedef dynamic_array<ClipVector3Curve> Vector3Curves;
    typedef dynamic_array<ClipFloatCurve> FloatCurves;
    typedef dynamic_array<ClipPPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    const Events& GetEvents() const { return m_Events; }
    bool HasEvents() const { return !m_Events.empty(); }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    const AABB& GetBounds() const { return m_Bounds; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    dynamic_array<GenericBinding>& GetGenericBindings() { return m_ClipBindingConstant.genericBindings; }
    dynamic_array<PPtr<Object>>& GetPPtrCurveMapping() { return m_ClipBindingConstant.pptrCurveMapping; }
    pelorin::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    AnimationStateListNode& GetStateList() { return m_StateList; }

    // Registers the class (Motion and NamedObject first) and its older field names.
    static void RegisterClassWithOldNames();

private:
    template <class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    void ConvertOldRootMotionNames();
    // The states drop the clip (through the state callback) and their links to it.
    void ReleaseStates();
    // After a read: the range is found again from the curves and events.
    void ResetRange();

    pelorin::memory::ChainedAllocator m_Allocator;
    AnimationStateListNode m_StateList;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    bool m_Legacy = false;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves{kMemAnimation};
    Vector3Curves m_EulerCurves{kMemAnimation};
    Vector3Curves m_PositionCurves{kMemAnimation};
    Vector3Curves m_ScaleCurves{kMemAnimation};
    FloatCurves m_FloatCurves{kMemAnimation};
    PPtrCurves m_PPtrCurves{kMemAnimation};
    Events m_Events{kMemAnimation};
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AABB m_Bounds;
};

// Fires one event into the script methods of the component's game object: the legacy
// state passes its component and itself; the animator its own records. False only when
// the game object is not active. The scripting side installs the method call.
struct AnimationEventTarget
{
    Object* component = nullptr;
    AnimationState* state = nullptr;
    const void* stateInfo = nullptr;
    const void* clipInfo = nullptr;
};
typedef void (*AnimationEventInvoker)(AnimationEvent& event, const AnimationEventTarget& target);
void SetAnimationEventInvoker(AnimationEventInvoker invoker);
AnimationEventInvoker GetAnimationEventInvoker();
bool FireAnimationEvent(AnimationEvent& event, Object& component, AnimationState* state, const void* stateInfo,
                        const void* clipInfo);

void RegisterAnimationClipClass();
void RegisterMotionClass();
