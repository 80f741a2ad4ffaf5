#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class Object;
class Transform;
class GameObject;
class TypeTree;

// Names in animation data are reduced to the standard CRC-32. Paths of transforms below
// an animated root join the names with "/" (the root itself hashes to 0); field paths in
// a layout join them with ".". A register of 0xFFFFFFFF is the empty text.
uint32_t AppendPathCRC32(uint32_t registerValue, const char* name, char separator = '/');
inline uint32_t FinishPathCRC32(uint32_t registerValue)
{
    return ~registerValue;
}
// CRC-32 of the whole text (0 for the empty text).
uint32_t ComputeAnimationNameHash(const char* text);

// Values that bound curves answer besides class IDs of object references.
constexpr int32_t kBoundValueBool = 100001;
constexpr int32_t kBoundValueFloat = 100002;

// Kinds of a BoundProperty. Transform channels use 1 to 4 in the animator's own records
// and never reach the value functions below; custom bindings use their registered type.
enum BoundPropertyKind : int32_t
{
    kBoundUnbound = 0,
    kBoundTransformPosition = 1,
    kBoundTransformRotation = 2,
    kBoundTransformScale = 3,
    kBoundTransformEuler = 4,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundAnimatorCurve = 8,
    kBoundObjectReferenceField = 9,
};

// Custom binding types: 8 is the animator's own human and root-motion curves, 10 and up
// to 13 the Euler rotation orders; registered bindings use 21 and above.
constexpr uint8_t kCustomTypeAnimatorCurve = 8;
constexpr int32_t kCustomBindingSlots = 26;
constexpr int32_t kClassTableSlots = 327;

// Transform channel codes of class 4 bindings.
constexpr uint32_t kBindTransformPosition = 1;
constexpr uint32_t kBindTransformRotation = 2;
constexpr uint32_t kBindTransformScale = 3;
constexpr uint32_t kBindTransformEuler = 4;

// The resolved target of one curve. For custom bindings `word` is what the binding's
// BindValue stored (an attribute hash or an index), and `binding` answers the values.
struct BoundProperty
{
    void* target = nullptr;
    int32_t kind = kBoundUnbound;
    IAnimationBinding* binding = nullptr;
    Object* object = nullptr;
    BoundCurve word;
};

struct FieldBindingEntry
{
    uint32_t attribute;
    int32_t offset;
    int32_t kind;
    int32_t valueClassID;
};

// Animatable float, bool and reference fields of one class, sorted by attribute hash.
struct FieldBindingTable
{
    const void* scriptClass = nullptr;
    int32_t classID = 0;
    dynamic_array<FieldBindingEntry> entries{kMemAnimation};
};

// The animator's lookup of its human and root-motion curve names: index 0..154 of the
// curve whose attribute hash is given, or -1. Installed by the animator; without it no
// binding on class 95 is a human curve.
typedef int32_t (*HumanCurveIndexFunction)(uint32_t attributeHash);
void SetHumanCurveIndexFunction(HumanCurveIndexFunction function);
int32_t FindHumanCurveIndex(uint32_t attributeHash);

// What field bindings on script components need from the scripting side, which this
// library does not link: installed by the animation module at start-up. Without it no
// script component is found and script curves stay unbound.
struct ScriptBindingSupport
{
    // The script component of the game object whose script class is the class of the
    // script asset (an instance ID) or derives from it; null when the reference is no
    // script asset or no component matches.
    Object* (*findComponentWithScript)(GameObject& gameObject, int32_t scriptInstanceID);
    // The component's managed instance and class, null when it has none.
    void* (*getInstance)(Object& component);
    const void* (*getClass)(Object& component);
    // The component's layout with its script's fields. Script fields carry bit 31 in their
    // recorded offsets, relative to the start of the managed instance.
    void (*buildLayout)(Object& component, TypeTree& tree);
    // A field of the class or its bases, by name, that references an engine class: its
    // offset in the managed object and that class's ID. False otherwise.
    bool (*findReferenceField)(const void* scriptClass, const char* name, int32_t& offset, int32_t& classID);
    // The instance ID of the engine object a managed reference field holds (0 for none).
    int32_t (*getReference)(const void* field);
    // Stores the wrapper of the object (none for 0 or a missing object); true when the
    // reference changed.
    bool (*setReference)(void* field, int32_t instanceID);
};
void SetScriptBindingSupport(const ScriptBindingSupport* support);
const ScriptBindingSupport* GetScriptBindingSupport();

// The one registry of custom property bindings and of the field tables built from the
// layouts of the classes met. Owns its tables, not the registered bindings.
class AnimationBindingCache
{
public:
    AnimationBindingCache();
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    struct RegistryEntry
    {
        int32_t classID;
        int32_t customType;
    };

    // A custom type at or above the slot count is refused with an error.
    void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int32_t customType) const;
    const dynamic_array<RegistryEntry>& GetRegistry() const { return m_Registry; }

    // The field table of a native class, built from the component's layout on first use.
    const FieldBindingTable* GetClassTable(int32_t classID, Object& component);
    // The field table of a script class, built from the component's layout (with its
    // managed instance) the first time an instance of that class is met.
    const FieldBindingTable* GetScriptTable(Object& component, void* instance, const void* scriptClass);
    // Script tables are built per script class; dropped when the managed domain goes.
    void ReleaseScriptFieldTables();

    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    dynamic_array<RegistryEntry> m_Registry{kMemDynamicArray};
    IAnimationBinding* m_CustomBindings[kCustomBindingSlots] = {};
    FieldBindingTable* m_ClassTables[kClassTableSlots] = {};
    dynamic_array<FieldBindingTable*> m_ScriptTables{kMemDynamicArray};
    uint32_t m_IsActiveHash;
};

AnimationBindingCache* GetAnimationBindingCache();
void CreateAnimationBindingCache();
void DestroyAnimationBindingCache();
void RegisterAnimationBinding(AnimationBindingCache& cache, int32_t classID, int32_t customType,
                              IAnimationBinding* binding);

void CreateGenericBinding(AnimationBindingCache& cache, const char* path, int32_t classID, int32_t scriptInstanceID,
                          const char* attribute, bool isPPtrCurve, GenericBinding& out);
// The target is the transform at the binding's path; its game object is searched for the
// component. Answers the value class ID, or -1 when nothing binds.
int32_t BindGenericBinding(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                           BoundProperty& out);
int32_t BindObjectReferenceBinding(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                                   BoundProperty& out);
// The script component that the binding's script selects on the target's game object, its
// field bound through the script class's table (floats and bools in the managed instance,
// references to engine objects). -1 and kind 0 when nothing binds.
int32_t BindScriptField(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                        BoundProperty& out);
// The first script component whose script class derives from the script (an instance ID
// of a script asset); null without the scripting side.
Object* FindComponentWithScript(GameObject& gameObject, int32_t scriptInstanceID);

// Unbound records (kind 0) must be skipped by the callers.
float GetBoundFloat(const BoundProperty& bound);
bool SetBoundFloat(const BoundProperty& bound, float value);
int32_t GetBoundObjectReference(const BoundProperty& bound);
bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID);

inline bool IsAnimatorHumanBinding(const GenericBinding& binding)
{
    return binding.classID == 95 && binding.customType == kCustomTypeAnimatorCurve;
}

// Kind of a layout node for field binding: 5 float, 6 bool (or a UInt8 shown as a check
// box), 0 for anything else or a node marked as not animatable.
int32_t GetAnimatableFieldKind(const char* typeName, uint32_t metaFlags);
