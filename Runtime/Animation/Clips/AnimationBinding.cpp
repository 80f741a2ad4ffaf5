/*
 * Resolves animated properties from hashed names to places in live objects, and then reads or
 * writes values there. CreateGenericBinding turns a path, class and attribute name into a
 * GenericBinding; the Bind functions match that against a component and fill a BoundProperty; the
 * Get and Set functions at the end switch on its kind. Plain fields are found through tables of
 * name hash, offset and kind, built on first use from a type tree and held in the cache, one set
 * per native class and one per script class. Properties that are not plain fields go through
 * IAnimationBinding objects registered under a custom type. The Bind functions return the value's
 * type or class ID, or -1 when nothing matches. Script tables depend on the installed
 * ScriptBindingSupport and are dropped whenever it is replaced or the engine event fires.
 */
#include "Runtime/Animation/Clips/AnimationBinding.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Null before CreateAnimationBindingCache and after DestroyAnimationBindingCache, so the release
// paths that can run outside that span test it first.
AnimationBindingCache* g_Cache = nullptr;
HumanCurveIndexFunction g_HumanCurveIndex = nullptr;

constexpr int32_t kClassGameObject = 1;
constexpr int32_t kClassAnimator = 95;
constexpr int32_t kClassMonoBehaviour = 114;

// Maps a float curve onto a switch with a small dead zone around zero: 0.0005 is off, 0.5 and -1
// are on. NaN fails both comparisons and so counts as off.
bool IsOn(float value)
{
    return value > 0.001f || value < -0.001f;
}

// Only the pointer is kept, so the support object has to stay alive until another one, or null, is
// installed.
const ScriptBindingSupport* g_AnimationScriptSupport = nullptr;

// Without a script class only native fields count (offset bit 31 clear); with one only
// script fields (bit 31 set, relative to the managed instance; -1 also has the bit).
void CollectAnimatableFields(TypeTreeIterator node, const void* scriptClass, bool topLevel, uint32_t parentRegister,
                             dynamic_array<FieldBindingEntry>& entries)
{
    // The unfinished register is handed down to the children, and only a recorded entry gets the
    // finished hash. A child x under m_A is therefore hashed as "m_A.x", and the root's own name
    // never takes part.
    const uint32_t reg = AppendPathCRC32(parentRegister, node.Name(), '.');
    const int32_t offset = node.ByteOffset();
    const int32_t kind = GetAnimatableFieldKind(node.Type(), node.GetNode().m_MetaFlag);
    if (scriptClass == nullptr)
    {
        if (offset >= 0 && kind != kBoundUnbound)
            entries.push_back(FieldBindingEntry{FinishPathCRC32(reg), offset, kind, -1});
    }
    else if (offset < 0)
    {
        if (kind != kBoundUnbound)
        {
            // Clearing bit 31 leaves the distance from the start of the managed instance:
            // 0x80000010 becomes 16. An offset of -1 is skipped, as masking it would give a huge
            // bogus distance.
            if (offset != -1)
                entries.push_back(FieldBindingEntry{FinishPathCRC32(reg), offset & 0x7FFFFFFF, kind, -1});
        }
        else if (topLevel && g_AnimationScriptSupport != nullptr && g_AnimationScriptSupport->findReferenceField != nullptr)
        {
            // Both results start at -1, so a callback that reports success without filling them
            // still adds no entry. The offset it returns is stored as it is, without the masking
            // used above.
            int32_t fieldOffset = -1;
            int32_t classID = -1;
            if (g_AnimationScriptSupport->findReferenceField(scriptClass, node.Name(), fieldOffset, classID) &&
                fieldOffset != -1 && classID != -1 && classID != 0 && classID != kClassMonoBehaviour)
                entries.push_back(FieldBindingEntry{FinishPathCRC32(reg), fieldOffset, kBoundObjectReferenceField, classID});
        }
    }
    // Children are visited even when the node itself was not recorded, since a struct has no
    // animatable kind of its own but may hold floats and bools.
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        CollectAnimatableFields(child, scriptClass, false, reg, entries);
}

// Builds the table from one sample component; the offsets then serve every object of that class.
// The caller owns the result and must free it under kMemAnimation. With a script class, the
// support and its buildLayout must be set, which GetScriptTable checks beforehand.
FieldBindingTable* BuildFieldBindingTable(int32_t classID, Object& component, const void* scriptClass)
{
    TypeTree tree(kMemTypeTree);
    if (scriptClass != nullptr)
        g_AnimationScriptSupport->buildLayout(component, tree);
    else
        BuildObjectTypeTree(component, tree, 0);
    FieldBindingTable* table = TALVO_NEW(FieldBindingTable, kMemAnimation)();
    table->classID = classID;
    table->scriptClass = scriptClass;
    if (!tree.Root().IsNull())
    {
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            CollectAnimatableFields(child, scriptClass, true, CRC32Begin(), table->entries);
    }
    // BindFromFieldTable does a binary search by hash, so the entries must stay in ascending order
    // and nothing may be appended after this point.
    std::sort(table->entries.begin(), table->entries.end(),
              [](const FieldBindingEntry& a, const FieldBindingEntry& b) { return a.attribute < b.attribute; });
    return table;
}

// Base is the address the table's offsets count from: the component itself for native fields, the
// managed instance for script fields. The target written to out is a raw address, so it is valid
// only while that memory stays in place.
int32_t BindFromFieldTable(const FieldBindingTable& table, const GenericBinding& binding, Object& object, void* base,
                           BoundProperty& out)
{
    const uint32_t attribute = static_cast<uint32_t>(binding.attribute);
    const FieldBindingEntry* found =
        std::lower_bound(table.entries.begin(), table.entries.end(), attribute,
                         [](const FieldBindingEntry& entry, uint32_t value) { return entry.attribute < value; });
    // lower_bound gives the first entry not below the hash, which may be a different field or the
    // end, hence both tests.
    if (found == table.entries.end() || found->attribute != attribute)
    {
        out.kind = kBoundUnbound;
        return -1;
    }
    out.object = &object;
    out.target = static_cast<char*>(base) + found->offset;
    out.kind = found->kind;
    if (!binding.isObjectReference)
    {
        if (found->kind == kBoundBoolField)
            return kBoundValueBool;
        if (found->kind == kBoundFloatField)
            return kBoundValueFloat;
    }
    else if (found->kind == kBoundObjectReferenceField)
    {
        return found->valueClassID;
    }
    // The name matched but the kind does not suit the curve, for example an object reference curve
    // on a float field. The values set above are taken back so that out does not look bound.
    out.target = nullptr;
    out.object = nullptr;
    out.kind = kBoundUnbound;
    return -1;
}

Object* FindBindingComponent(const GenericBinding& binding, GameObject& gameObject)
{
    // Script components are told apart by their script.
    if (binding.classID == kClassMonoBehaviour)
        return FindComponentWithScript(gameObject, binding.script);
    return gameObject.FindComponentOfClass(binding.classID);
}

int32_t BindCustomProperty(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                           BoundProperty& out)
{
    Object* component = FindBindingComponent(binding, target.GetGameObject());
    IAnimationBinding* custom = cache.GetCustomBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return -1;
    // Filled in a local record, so out stays untouched if the binding refuses the component.
    BoundProperty record;
    // The getters and setters test kind against the built-in field kinds before they fall back to
    // the binding, so a custom type must not share a number with one of those kinds.
    record.kind = binding.customType;
    record.binding = custom;
    record.object = component;
    record.word.targetObject = component;
    const int32_t valueClass = custom->BindValue(*component, binding, record.word);
    if (valueClass == -1)
        return -1;
    out = record;
    return valueClass;
}

int32_t BindComponentField(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                           BoundProperty& out)
{
    Object* component = target.GetGameObject().FindComponentOfClass(binding.classID);
    if (component == nullptr)
        return -1;
    // The table of the component's own class: one built from a derived object would name
    // fields past the end of a base-class object.
    const FieldBindingTable* table = cache.GetClassTable(component->GetClassID(), *component);
    if (table == nullptr)
        return -1;
    return BindFromFieldTable(*table, binding, *component, component, out);
}
} // namespace

uint32_t AppendPathCRC32(uint32_t registerValue, const char* name, char separator)
{
    // The start value marks an empty path, so the first name gets no leading separator: a, then b,
    // hashes as "a.b".
    if (registerValue != CRC32Begin())
        registerValue = UpdateCRC32(registerValue, &separator, 1);
    return UpdateCRC32(registerValue, name, std::strlen(name));
}

uint32_t ComputeAnimationNameHash(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

void SetHumanCurveIndexFunction(HumanCurveIndexFunction function)
{
    g_HumanCurveIndex = function;
}

int32_t FindHumanCurveIndex(uint32_t attributeHash)
{
    return g_HumanCurveIndex != nullptr ? g_HumanCurveIndex(attributeHash) : -1;
}

// Decides which type tree nodes can be animated as values. Object references never come from here,
// so tables of native classes hold only float and bool fields.
int32_t GetAnimatableFieldKind(const char* typeName, uint32_t metaFlags)
{
    if ((metaFlags & kMetaBit23) != 0)
        return kBoundUnbound;
    if (std::strcmp(typeName, "float") == 0)
        return kBoundFloatField;
    if (std::strcmp(typeName, "bool") == 0)
        return kBoundBoolField;
    // A UInt8 may also be a plain small number; only the check box flag marks it as a bool.
    if (std::strcmp(typeName, "UInt8") == 0 && (metaFlags & kMetaCheckBox) != 0)
        return kBoundBoolField;
    return kBoundUnbound;
}

// AnimationBindingCache -------------------------------------------------------------------

AnimationBindingCache::AnimationBindingCache() : m_IsActiveHash(ComputeAnimationNameHash("m_IsActive")) {}

// Frees the tables of both sets, but not the registered IAnimationBinding objects, which must be
// released by whoever registered them.
AnimationBindingCache::~AnimationBindingCache()
{
    for (FieldBindingTable*& table : m_ClassTables)
    {
        TALVO_DELETE(table, kMemAnimation);
        table = nullptr;
    }
    ReleaseScriptFieldTables();
}

void AnimationBindingCache::RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingSlots)
    {
        ErrorString(FormatString("Animation binding type %d is outside the %d custom binding slots", customType,
                                 kCustomBindingSlots));
        return;
    }
    // One custom type may be registered for several classes: each call adds a registry entry,
    // while the slot keeps the binding passed last. Registry order matters, as
    // CreateGenericBinding takes the first entry that accepts.
    m_Registry.push_back(RegistryEntry{classID, customType});
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int32_t customType) const
{
    if (customType < 0 || customType >= kCustomBindingSlots)
        return nullptr;
    return m_CustomBindings[customType];
}

// The sample component must be of exactly this class, because its layout is cached for the ID
// until the cache is destroyed. IDs outside the slots yield null, which callers treat as unbound.
const FieldBindingTable* AnimationBindingCache::GetClassTable(int32_t classID, Object& component)
{
    if (classID < 0 || classID >= kClassTableSlots)
        return nullptr;
    if (m_ClassTables[classID] == nullptr)
        m_ClassTables[classID] = BuildFieldBindingTable(classID, component, nullptr);
    return m_ClassTables[classID];
}

const FieldBindingTable* AnimationBindingCache::GetScriptTable(Object& component, void* instance, const void* scriptClass)
{
    if (instance == nullptr || scriptClass == nullptr || g_AnimationScriptSupport == nullptr || g_AnimationScriptSupport->buildLayout == nullptr)
        return nullptr;
    // Tables are matched by class address alone. If they outlived the managed classes, a new class
    // at a reused address would pick up the old offsets, so they have to be released together with
    // the classes.
    for (const FieldBindingTable* table : m_ScriptTables)
    {
        if (table->scriptClass == scriptClass)
            return table;
    }
    FieldBindingTable* table = BuildFieldBindingTable(kClassMonoBehaviour, component, scriptClass);
    m_ScriptTables.push_back(table);
    return table;
}

// Any pointer obtained from GetScriptTable dangles after this call. The emptied list makes the
// next lookup build afresh.
void AnimationBindingCache::ReleaseScriptFieldTables()
{
    for (FieldBindingTable* table : m_ScriptTables)
        TALVO_DELETE(table, kMemAnimation);
    m_ScriptTables.clear_dealloc();
}

void SetScriptBindingSupport(const ScriptBindingSupport* support)
{
    g_AnimationScriptSupport = support;
    // Tables of the previous scripting side name its classes.
    if (g_Cache != nullptr)
        g_Cache->ReleaseScriptFieldTables();
}

const ScriptBindingSupport* GetScriptBindingSupport()
{
    return g_AnimationScriptSupport;
}

Object* FindComponentWithScript(GameObject& gameObject, int32_t scriptInstanceID)
{
    if (g_AnimationScriptSupport == nullptr || g_AnimationScriptSupport->findComponentWithScript == nullptr)
        return nullptr;
    return g_AnimationScriptSupport->findComponentWithScript(gameObject, scriptInstanceID);
}

int32_t BindScriptField(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                        BoundProperty& out)
{
    Object* component = FindComponentWithScript(target.GetGameObject(), binding.script);
    // A component can only have been found through the installed support, so a non-null one also
    // shows that the support pointer is set.
    void* instance = component != nullptr ? g_AnimationScriptSupport->getInstance(*component) : nullptr;
    const void* scriptClass = component != nullptr ? g_AnimationScriptSupport->getClass(*component) : nullptr;
    const FieldBindingTable* table =
        instance != nullptr ? cache.GetScriptTable(*component, instance, scriptClass) : nullptr;
    if (table == nullptr)
    {
        out.kind = kBoundUnbound;
        return -1;
    }
    return BindFromFieldTable(*table, binding, *component, instance, out);
}

AnimationBindingCache* GetAnimationBindingCache()
{
    return g_Cache;
}

namespace
{
// Script tables name managed classes: the engine event that drops the managed classes
// drops them too; they are rebuilt on demand.
void ReleaseCachedScriptFieldTables()
{
    if (g_Cache != nullptr)
        g_Cache->ReleaseScriptFieldTables();
}
} // namespace

void CreateAnimationBindingCache()
{
    if (g_Cache == nullptr)
        g_Cache = TALVO_NEW(AnimationBindingCache, kMemAnimation)();
    // Repeated calls are harmless: an existing cache is kept and the callback is registered once.
    if (!GetEngineEventCallbacks().event01.IsRegistered(&ReleaseCachedScriptFieldTables))
        GetEngineEventCallbacks().event01.Register(&ReleaseCachedScriptFieldTables);
}

void DestroyAnimationBindingCache()
{
    // Unregistered before the delete, because g_Cache stays non-null until the last line and the
    // callback would otherwise trust it.
    GetEngineEventCallbacks().event01.Unregister(&ReleaseCachedScriptFieldTables);
    TALVO_DELETE(g_Cache, kMemAnimation);
    g_Cache = nullptr;
}

void RegisterAnimationBinding(AnimationBindingCache& cache, int32_t classID, int32_t customType,
                              IAnimationBinding* binding)
{
    cache.RegisterBinding(classID, customType, binding);
}

// Creating and binding ------------------------------------------------------------------

void CreateGenericBinding(AnimationBindingCache& cache, const char* path, int32_t classID, int32_t scriptInstanceID,
                          const char* attribute, bool isPPtrCurve, GenericBinding& out)
{
    out = GenericBinding();
    out.path = ComputeAnimationNameHash(path);
    const uint32_t attributeHash = ComputeAnimationNameHash(attribute);
    // The field holds the hash as a signed number, so hashes from 0x80000000 up turn negative. The
    // binding code casts back to unsigned before it compares.
    out.attribute = static_cast<int32_t>(attributeHash);
    out.classID = static_cast<uint16_t>(classID);
    out.script = scriptInstanceID;
    out.isObjectReference = isPPtrCurve;
    out.customType = 0;

    if (classID == kClassAnimator && !isPPtrCurve)
    {
        // Human curves are tried before the registry. On a match the attribute holds the curve
        // index in place of the name hash.
        const int32_t humanIndex = FindHumanCurveIndex(attributeHash);
        if (humanIndex >= 0)
        {
            out.attribute = humanIndex;
            out.customType = kCustomTypeAnimatorCurve;
            return;
        }
    }

    for (const AnimationBindingCache::RegistryEntry& entry : cache.GetRegistry())
    {
        if (!IsDerivedFromClassID(classID, entry.classID))
            continue;
        IAnimationBinding* binding = cache.GetCustomBinding(entry.customType);
        if (binding == nullptr)
            continue;
        // Each binding works on its own copy, so one that changes fields and then declines leaves
        // nothing behind for the next. If none accepts, out keeps the plain name hash and custom
        // type 0, which sends it to the field tables when bound.
        GenericBinding candidate = out;
        if (binding->GenerateBinding(attribute, isPPtrCurve, candidate))
        {
            out = candidate;
            out.customType = static_cast<uint8_t>(entry.customType);
            return;
        }
    }
}

int32_t BindGenericBinding(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                           BoundProperty& out)
{
    // Custom types go first because their attribute may have been rewritten by the binding and
    // need not be a name hash.
    if (binding.customType != 0)
        return BindCustomProperty(cache, binding, target, out);
    if (binding.classID == kClassMonoBehaviour)
        return BindScriptField(cache, binding, target, out);
    if (binding.classID == kClassAnimator)
        return kBoundValueFloat;
    if (binding.classID == kClassGameObject)
    {
        // The active flag is the one GameObject property bound here, and only under a nonzero path
        // hash; other attributes give -1.
        if (static_cast<uint32_t>(binding.attribute) == cache.GetIsActiveHash() && binding.path != 0)
        {
            out.target = nullptr;
            out.kind = kBoundGameObjectActive;
            out.object = &target.GetGameObject();
            return kBoundValueBool;
        }
        return -1;
    }
    return BindComponentField(cache, binding, target, out);
}

int32_t BindObjectReferenceBinding(AnimationBindingCache& cache, const GenericBinding& binding, Transform& target,
                                   BoundProperty& out)
{
    if (binding.customType != 0)
        return BindCustomProperty(cache, binding, target, out);
    if (binding.classID == kClassMonoBehaviour)
        return BindScriptField(cache, binding, target, out);
    // Native fields have no object reference entries in their tables, so on built-in classes such
    // curves work only through a custom binding.
    return -1;
}

// Values ---------------------------------------------------------------------------------

float GetBoundFloat(const BoundProperty& bound)
{
    switch (bound.kind)
    {
    case kBoundFloatField:
        return *static_cast<const float*>(bound.target);
    case kBoundBoolField:
        return *static_cast<const uint8_t*>(bound.target) != 0 ? 1.0f : 0.0f;
    case kBoundGameObjectActive:
        return static_cast<GameObject*>(bound.object)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return bound.binding != nullptr ? bound.binding->GetFloatValue(bound.word) : 0.0f;
    }
}

// Returns true only when a direct write to field memory altered the stored value. Changes made
// through SetActive or a custom binding report false.
bool SetBoundFloat(const BoundProperty& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundGameObjectActive:
        static_cast<GameObject*>(bound.object)->SetActive(IsOn(value));
        return false;
    case kBoundBoolField:
    {
        uint8_t& field = *static_cast<uint8_t*>(bound.target);
        const uint8_t on = IsOn(value) ? 1 : 0;
        // Compared after conversion, so moving a curve from 0.4 to 0.9 on a set field reports no
        // change.
        const bool changed = field != on;
        field = on;
        return changed;
    }
    case kBoundFloatField:
    {
        float& field = *static_cast<float*>(bound.target);
        const bool changed = field != value;
        field = value;
        return changed;
    }
    default:
        if (bound.binding != nullptr)
            bound.binding->SetFloatValue(bound.word, value);
        return false;
    }
}

int32_t GetBoundObjectReference(const BoundProperty& bound)
{
    // The support is tested again here because it may have been replaced or cleared since the
    // property was bound; without it the reference reads as 0.
    if (bound.kind == kBoundObjectReferenceField)
        return g_AnimationScriptSupport != nullptr && g_AnimationScriptSupport->getReference != nullptr
                   ? g_AnimationScriptSupport->getReference(bound.target)
                   : 0;
    return bound.binding != nullptr ? bound.binding->GetObjectReferenceValue(bound.word) : 0;
}

// For script fields the result is whatever setReference reports, or false without support; custom
// bindings return false even though the value was passed on.
bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID)
{
    if (bound.kind == kBoundObjectReferenceField)
        return g_AnimationScriptSupport != nullptr && g_AnimationScriptSupport->setReference != nullptr &&
               g_AnimationScriptSupport->setReference(bound.target, instanceID);
    if (bound.binding != nullptr)
        bound.binding->SetObjectReferenceValue(bound.word, instanceID);
    return false;
}
