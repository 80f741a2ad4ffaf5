/*
 * Plays legacy clips on a game object's hierarchy by writing blended curve values into transforms,
 * components and materials. Clips become states on first use; playing, fading and queueing only
 * change the states, and Advance later moves their time and samples them through ApplyStates.
 * Index j means the same target in m_BoundCurves and in the states' curve tables, so both are
 * rebuilt together. Change flags tell ApplyStates when to rebind or sort again. UpdateScheduler
 * advances the components in one of two lists, which components join and leave as they are
 * enabled, shown or given states.
 */
#include "Runtime/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
// A state at or below this weight counts as silent: it is not sampled and takes no share in the
// blend.
constexpr float kWeightEpsilon = 1e-4f;
constexpr float kDegreesToRadians = 0.017453292f;
// Class numbers as the clips' float curves carry them; they choose the binding route in BindKey
// and BindLegacyProperty.
constexpr int32_t kClassGameObject = 1;
constexpr int32_t kClassTransform = 4;
constexpr int32_t kClassMaterial = 21;
constexpr int32_t kClassLight = 108;
constexpr int32_t kClassMonoBehaviour = 114;
constexpr int32_t kClassSkinnedMeshRenderer = 137;

// Which curve list a binding key came from: it decides what kind of curve the states'
// arrays hold for the key, so a key only binds to a target of the matching shape.
enum CurveSource : int32_t
{
    // The four values from 0 to 3 index the expected[] table in BindKey, so the two orders must
    // stay the same.
    kSourceRotation = 0,
    kSourceEuler = 1,
    kSourcePosition = 2,
    kSourceScale = 3,
    kSourceFloat = 4,
};

bool IsOn(float value)
{
    // Blended values rarely land on exactly 0, so a narrow band around it counts as off: 0.0005 is
    // off, while 0.5 and -1 are on.
    return value > 0.001f || value < -0.001f;
}

// Scheduler: the frame list and the fixed-step list.
struct LegacyAnimationScheduler
{
    // List 0 is walked in frame steps and list 1 in fixed steps. A component's m_SchedulerList
    // holds the index of its list, or -1 when it is in neither.
    dynamic_array<Animation*> lists[2]{dynamic_array<Animation*>(kMemAnimation),
                                       dynamic_array<Animation*>(kMemAnimation)};
    uint32_t walkCounter = 0;
};
// Null before InitializeClass and after CleanupClass; components can outlive it, so the code that
// uses it checks first.
LegacyAnimationScheduler* g_Scheduler = nullptr;

// Layouts of the classes whose fields legacy curves animate, one per class (script
// components excepted: their layout depends on the script).
std::map<int32_t, TypeTree*>* g_TypeTrees = nullptr;

// Keyed by the target's own class: a derived class has fields past the end of its base,
// so a layout must never be used for an object of another class.
const TypeTree* LayoutOf(Object& target)
{
    const int32_t classID = target.GetClassID();
    if (g_TypeTrees == nullptr)
        g_TypeTrees = new std::map<int32_t, TypeTree*>();
    auto found = g_TypeTrees->find(classID);
    if (found != g_TypeTrees->end())
        return found->second;
    // The layout is built from the first object of a class that is bound and then reused for later
    // ones, so it costs one build per class. The cache owns the trees until
    // ReleaseLegacyBindingTypeTrees.
    TypeTree* tree = TALVO_NEW(TypeTree, kMemAnimation)(kMemTypeTree);
    BuildObjectTypeTree(target, *tree, 0);
    (*g_TypeTrees)[classID] = tree;
    return tree;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kDegreesToRadians, kEulerZXY);
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    // A sum of almost no length has no usable direction, and dividing by it would give huge or
    // invalid numbers, so identity stands in.
    if (length < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

bool StateCounts(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kWeightEpsilon;
}

bool IsDescendantOrSelf(const Transform* transform, const Transform& root)
{
    // Climbs towards the scene root, so the cost is the depth of the transform. The root itself
    // counts as inside, which lets curves with an empty path through.
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
    {
        if (t == &root)
            return true;
    }
    return false;
}

void CollectTopMostMarked(Transform& transform, const std::vector<Transform*>& marked, dynamic_array<Transform*>& out)
{
    // The search stops at the first marked transform on a branch. If Hips and Hips/Spine are both
    // marked, only Hips is collected, and NotifyAnimatedTransforms sends a single message for the
    // branch.
    if (std::find(marked.begin(), marked.end(), &transform) != marked.end())
    {
        out.push_back(&transform);
        return;
    }
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectTopMostMarked(transform.GetChild(i), marked, out);
}
} // namespace

// Binding ---------------------------------------------------------------------------------

namespace
{
// "[n]." selects material n; the rest is the property's name and an optional component
// letter. False (unbound) for "[" without digits or without ".", an unknown letter, or a
// name whose id does not fit in the kind word.
bool BindLegacyMaterialProperty(const char* attribute, void*& outAddress, int32_t& outKind)
{
    // Without a "[n]." prefix the curve drives material 0. For example "[2]._Color.g" gives
    // material 2, the name _Color and component 1, while "_Glossiness" gives material 0 and a
    // plain float.
    int64_t materialIndex = 0;
    const char* text = attribute;
    if (text[0] == '[')
    {
        const char* cursor = text + 1;
        if (*cursor < '0' || *cursor > '9')
            return false;
        while (*cursor >= '0' && *cursor <= '9')
        {
            // Past any renderer's material count already: keep the value from growing.
            if (materialIndex < 0x7FFFFFFF)
                materialIndex = materialIndex * 10 + (*cursor - '0');
            ++cursor;
        }
        const char* point = std::strchr(cursor, '.');
        if (point == nullptr)
            return false;
        text = point + 1;
        // The last accepted digit can still carry the value past the limit: 2147483646 followed by
        // a 9 becomes 21474836469. That fits the 64-bit variable and is cut here, before the index
        // is stored.
        if (materialIndex > 0x7FFFFFFF)
            materialIndex = 0x7FFFFFFF;
    }
    // The last character is taken from the whole attribute because scale and offset names have two
    // parts after the property: in "_MainTex.offset.y" the letter after the first point is 'o' and
    // the last one is 'y', which gives component 3.
    const size_t attributeLength = std::strlen(attribute);
    const char last = attributeLength > 0 ? attribute[attributeLength - 1] : '\0';
    const char* point = std::strchr(text, '.');
    int32_t kind = kLegacyMaterialFloat;
    int32_t component = 0;
    std::string name;
    if (point == nullptr)
    {
        name = text;
    }
    else
    {
        name.assign(text, static_cast<size_t>(point - text));
        const char letter = point[1];
        // An 'r' counts as red only when it ends the attribute; a longer word that starts with r
        // falls through to the unbound case.
        const bool letterIsLast = letter != '\0' && point + 2 == attribute + attributeLength;
        kind = kLegacyMaterialColorComponent;
        if (letter == 'x' || (letter == 'r' && letterIsLast))
            component = 0;
        else if (letter == 'g' || letter == 'y')
            component = 1;
        else if (letter == 'b' || letter == 'z')
            component = 2;
        else if (letter == 'a' || letter == 'w')
            component = 3;
        else if (letter == 's')
        {
            kind = kLegacyMaterialScaleOffsetComponent;
            component = last == 'x' ? 0 : 1;
        }
        else if (letter == 'o')
        {
            kind = kLegacyMaterialScaleOffsetComponent;
            component = last == 'x' ? 2 : 3;
        }
        else
            return false;
    }
    const FastPropertyName id = GetPropertyNameID(name.c_str());
    // The id travels in 24 bits of the kind word; one that does not fit cannot be told
    // apart from another property, so it stays unbound.
    if (!id.IsValid() || id.index < 0 || id.index > 0xFFFFFF)
        return false;
    outKind = MakeLegacyKindWord(kind, id.index, component);
    // No pointer is stored here: the address field carries the material index, and WriteBoundValue
    // casts it back to a number. Code that handles bound curves must look at the kind before it
    // uses the address.
    outAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(materialIndex));
    return true;
}
} // namespace

bool BindLegacyProperty(int32_t classID, Object& target, const char* attribute, void*& outAddress, int32_t& outKind)
{
    // The outputs stay at null and unbound on each path that returns false. On success the kind
    // tells how to write the value and, for field kinds, the address tells where.
    outAddress = nullptr;
    outKind = kLegacyUnbound;
    if (classID == kClassGameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        // There is no address for this kind: activation runs through SetActive on the target
        // object, not through a write to the field.
        outKind = kLegacyGameObjectActive;
        return true;
    }
    // For a material curve the target is the renderer that uses the material. The material itself
    // is looked up at write time, because the renderer's materials can change after binding.
    if (classID == kClassMaterial)
        return ObjectCast<Renderer>(&target) != nullptr && BindLegacyMaterialProperty(attribute, outAddress, outKind);
    if (classID == kClassSkinnedMeshRenderer && StartsWith(attribute, "blendShape."))
    {
        SkinnedMeshRenderer* renderer = ObjectCast<SkinnedMeshRenderer>(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        // The 11 skips "blendShape.", leaving the channel's name. Without a mesh, or with an
        // unknown name, the attribute goes on to the plain field lookup below.
        const int channel = mesh != nullptr ? mesh->GetBlendShapeData().GetChannelIndex(attribute + 11) : -1;
        if (channel >= 0 && channel <= 0xFFFFFF)
        {
            outKind = MakeLegacyKindWord(kLegacyBlendShape, channel, 0);
            return true;
        }
    }
    // Whole-vector transform curves are recognised by name, because their kind follows from the
    // curve and not from the field's type. Euler curves have no field of their own: they are
    // converted to a quaternion and land in m_LocalRotation.
    int32_t transformKind = kLegacyUnbound;
    const char* field = attribute;
    if (classID == kClassTransform)
    {
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
            transformKind = kLegacyPosition;
        else if (std::strcmp(attribute, "m_LocalRotation") == 0)
            transformKind = kLegacyRotation;
        else if (std::strcmp(attribute, "m_LocalScale") == 0)
            transformKind = kLegacyScale;
        else if (std::strcmp(attribute, "m_LocalEuler") == 0)
        {
            transformKind = kLegacyEuler;
            field = "m_LocalRotation";
        }
    }
    // A script component's layout depends on its script: built for this one binding and
    // freed; its fields lie in the managed instance.
    const bool script = classID == kClassMonoBehaviour;
    // Without script support, or without a managed instance, a script field has no base address
    // and the curve stays unbound.
    const ScriptBindingSupport* support = script ? GetScriptBindingSupport() : nullptr;
    char* scriptBase = support != nullptr ? static_cast<char*>(support->getInstance(target)) : nullptr;
    if (script && scriptBase == nullptr)
        return false;
    TypeTree scriptLayout(kMemTypeTree);
    const TypeTree* layout = nullptr;
    if (script)
    {
        support->buildLayout(target, scriptLayout);
        layout = &scriptLayout;
    }
    else
    {
        layout = LayoutOf(target);
    }
    if (layout->Root().IsNull())
        return false;
    const TypeTreeIterator node = FindByPath(layout->Root(), field);
    if (node.IsNull())
        return false;
    const int32_t offset = node.ByteOffset();
    // Has to come before the sign test, since -1 also has bit 31 set and would otherwise pass for
    // a script field at a huge offset.
    if (offset == -1)
        return false;
    // Bit 31: a script field, relative to the start of the managed instance.
    if (offset < 0 && scriptBase == nullptr)
        return false;
    if (transformKind != kLegacyUnbound)
    {
        outKind = transformKind;
    }
    else
    {
        const char* type = node.Type();
        const uint32_t flags = node.GetNode().m_MetaFlag;
        // The stored type name decides how the value is written. A UInt8 counts as a switch only
        // when its metadata marks it as a check box; types not named here leave the kind unbound,
        // and the binding is refused below.
        if (std::strcmp(type, "float") == 0)
            outKind = kLegacyFloat;
        else if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (flags & kMetaCheckBox) != 0))
            outKind = kLegacyBool;
        else if (std::strcmp(type, "PPtr<Material>") == 0)
            outKind = kLegacyMaterialReference;
        else if (std::strcmp(type, "PPtr<Sprite>") == 0)
            outKind = kLegacySpriteReference;
    }
    if (outKind == kLegacyUnbound)
        return false;
    // For example, offset 0x80000018 means byte 24 of the managed instance; a plain 24 means byte
    // 24 of the native object.
    if (offset < 0)
        outAddress = scriptBase + (offset & 0x7FFFFFFF);
    else
        outAddress = reinterpret_cast<char*>(&target) + offset;
    return true;
}

bool WriteBoundValue(const LegacyBoundCurve& bound, float value)
{
    // Writes one blended number and answers false when nothing was written. Position, rotation,
    // Euler and scale do not come through here: BlendBoundCurve stores those as whole vectors or
    // quaternions.
    switch (bound.Kind())
    {
    case kLegacyFloat:
        *static_cast<float*>(bound.targetAddress) = value;
        return true;
    case kLegacyBool:
        *static_cast<uint8_t*>(bound.targetAddress) = IsOn(value) ? 1 : 0;
        return true;
    case kLegacyBlendShape:
        static_cast<SkinnedMeshRenderer*>(bound.targetObject)
            ->SetBlendShapeWeight(static_cast<uint32_t>(LegacyIndexOf(bound.kindWord)), value);
        return true;
    case kLegacyGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetActive(IsOn(value));
        return true;
    case kLegacyGeneric:
        SetBoundFloat(bound.customBinding, value);
        return true;
    case kLegacyMaterialFloat:
    case kLegacyMaterialColorComponent:
    case kLegacyMaterialScaleOffsetComponent:
    {
        Renderer* renderer = static_cast<Renderer*>(bound.targetObject);
        const uintptr_t index = reinterpret_cast<uintptr_t>(bound.targetAddress);
        // Checked at each write and not at binding, as the renderer may have fewer materials by
        // now. The comparison is unsigned, and an index cut to the limit by the parser fails here
        // too.
        if (index >= static_cast<uintptr_t>(renderer->GetMaterialCount()))
            return false;
        // Animating a property gives the renderer its own copy of the material.
        Material* material = renderer->GetInstantiatedMaterial(static_cast<int32_t>(index), true);
        if (material == nullptr)
            return false;
        // The kind word gives back what the binder packed into it: the property id in its 24 bits,
        // and the component for colours and for scale and offset.
        const FastPropertyName name(LegacyIndexOf(bound.kindWord));
        const int component = LegacyComponentOf(bound.kindWord);
        if (bound.Kind() == kLegacyMaterialFloat)
            material->SetFloat(name, value);
        else if (bound.Kind() == kLegacyMaterialColorComponent)
            material->SetColorComponent(name, component, value);
        else
            material->SetTextureScaleOffsetComponent(name, component, value);
        return true;
    }
    default:
        return false;
    }
}

void ReleaseLegacyBindingTypeTrees()
{
    // Pointers handed out by LayoutOf are dead after this. The map is set back to null, so a later
    // binding starts a new cache.
    if (g_TypeTrees == nullptr)
        return;
    for (auto& entry : *g_TypeTrees)
        TALVO_DELETE(entry.second, kMemAnimation);
    delete g_TypeTrees;
    g_TypeTrees = nullptr;
}

void NormalizeWeights(AnimationState* const* states, int32_t count, const bool* contributes, float* weights)
{
    // Group the contributing states by layer in sort order.
    float remaining = 1.0f;
    int32_t i = 0;
    float total = 0.0f;
    for (int32_t k = 0; k < count; ++k)
        weights[k] = 0.0f;
    while (i < count)
    {
        if (!contributes[i])
        {
            ++i;
            continue;
        }
        const int32_t layer = states[i]->GetLayer();
        float sum = 0.0f;
        int32_t end = i;
        // States that do not contribute are stepped over, whatever their layer; only a
        // contributing state of another layer ends the group, and the next group starts there.
        for (; end < count; ++end)
        {
            if (!contributes[end])
                continue;
            if (states[end]->GetLayer() != layer)
                break;
            sum += states[end]->GetWeight();
        }
        // A layer whose weights sum to less than 1 is not stretched here, so the rest passes down
        // to the next layer. A sum above 1 is scaled to fit what remains.
        const float factor = remaining / std::max(sum, 1.0f);
        for (int32_t k = i; k < end; ++k)
        {
            if (contributes[k])
            {
                weights[k] = factor * states[k]->GetWeight();
                total += weights[k];
            }
        }
        remaining = remaining - sum * remaining;
        // A layer with a sum above 1 makes the remainder negative; it becomes 0, so lower layers
        // get nothing. The negated test also turns an invalid number into 0.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
        i = end;
    }
    // Brings the total to 1: a single state of weight 0.5 ends up at full strength. When almost
    // nothing contributes the weights become 0 and not a division by a tiny number.
    const float scale = total > kWeightEpsilon ? 1.0f / total : 0.0f;
    for (int32_t k = 0; k < count; ++k)
        weights[k] *= scale;
}

// Animation --------------------------------------------------------------------------------

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_BoundCurves(label) {}

Animation::~Animation()
{
    // Leaves the list first, so the scheduler holds no pointer to a component that is being taken
    // apart.
    LeaveScheduler();
    DestroyAllStates();
    ReleaseBindings();
}

void Animation::DestroyAllStates()
{
    // The renderers hold this component as callback data, so they are unsubscribed along with the
    // states whose playback they gate.
    StopWatchingRenderers();
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear_dealloc();
    m_Queue.clear_dealloc();
    // m_ActiveStates still holds pointers to the deleted states, and a new state may get the
    // address of an old one. A count of 0 makes the next non-empty collection differ and so
    // recompute the masks.
    m_ActiveStateCount = 0;
}

void Animation::AwakeAfterLoad(int32_t mode)
{
    Behaviour::AwakeAfterLoad(mode);
    StopWatchingRenderers();
    if (m_CullingType == 1 && !m_States.empty())
        RebuildCullingRenderers();
    GameObject* go = GetGameObjectPtr();
    // Automatic play needs one of these mode bits. BlendBoundCurve calls AwakeAfterLoad(0) on
    // objects whose fields it changed, and mode 0 has none of them, so a field write does not
    // start the default clip.
    if ((mode & 0xD) != 0 && m_PlayAutomatically && go != nullptr && go->IsActive() && IsGameRunning())
        PlayDefaultClip(kStopAllLayers);
}

void Animation::PrepareForDestroy()
{
    LeaveScheduler();
    Behaviour::PrepareForDestroy();
}

void Animation::Deactivate(int32_t mode)
{
    // Stops playback and drops the bindings, whose raw target pointers are not kept while the
    // component is inactive. Dropping them raises the rebuild flag, so the next sampling binds
    // again.
    StopAllStates();
    ReleaseBindings();
    Behaviour::Deactivate(mode);
}

void Animation::JoinScheduler(int32_t list)
{
    if (g_Scheduler == nullptr)
        return;
    // Does not look whether the component is already listed, so callers leave first, as
    // AddToManager does; otherwise it would be advanced twice in a walk.
    g_Scheduler->lists[list].push_back(this);
    m_SchedulerList = list;
}

void Animation::LeaveScheduler()
{
    // Clearing the token makes a walk in progress skip this component, even if it joins a list
    // again before its turn comes.
    m_WalkToken = 0;
    if (m_SchedulerList < 0 || g_Scheduler == nullptr)
    {
        m_SchedulerList = -1;
        return;
    }
    dynamic_array<Animation*>& list = g_Scheduler->lists[m_SchedulerList];
    auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
    m_SchedulerList = -1;
}

void Animation::AddToManager()
{
    // Leaving first makes this a full re-evaluation: it can be called after any change of enabled
    // state, visibility, states or list, and the component ends up in one list at most, or in
    // none.
    LeaveScheduler();
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActive();
    if (IsGameRunning())
    {
        // A culled component waits outside the lists while nothing below it is visible.
        if (GetEnabled() && (m_Visible || m_CullingType == 0) && active && !m_States.empty())
            JoinScheduler(m_AnimatePhysics ? 1 : 0);
    }
    else if (active)
    {
        // Outside a running game neither enabled state, visibility nor states matter: an active
        // object joins the frame list.
        JoinScheduler(0);
    }
}

void Animation::RemoveFromManager()
{
    LeaveScheduler();
}

void Animation::SetAnimatePhysics(bool physics)
{
    m_AnimatePhysics = physics;
    // Moves a listed component to the other list. One that is waiting outside picks the right list
    // when it next joins.
    if (m_SchedulerList >= 0)
        AddToManager();
}

void Animation::SetClips(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    m_Animations.assign(clips.begin(), clips.end());
    // The states, queued clones included, are deleted at once, so AnimationState pointers obtained
    // earlier are dead. New states come from BuildStates on the next lookup.
    DestroyAllStates();
    ReleaseBindings();
}

bool Animation::ComputeVisibility() const
{
    for (const Renderer* renderer : m_CullingRenderers)
    {
        if (renderer->IsVisible())
            return true;
    }
    return false;
}

void Animation::StopWatchingRenderers()
{
    // The stored pointers can be used here because a renderer that is destroyed takes itself out
    // of the list through OnCullingRendererEvent.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animation::OnCullingRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::RebuildCullingRenderers()
{
    StopWatchingRenderers();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->GetTransform() != nullptr)
    {
        // Depth first in child order: the first renderer of each game object.
        dynamic_array<Transform*> stack(kMemTempAlloc);
        stack.push_back(static_cast<Transform*>(go->GetTransform()));
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            if (Renderer* renderer = t->GetGameObject().QueryComponent<Renderer>())
            {
                m_CullingRenderers.push_back(renderer);
                renderer->AddEvent(&Animation::OnCullingRendererEvent, this);
            }
            // Pushed last to first, so that child 0 lies on top of the stack and is visited next.
            for (int32_t i = t->GetChildrenCount() - 1; i >= 0; --i)
                stack.push_back(&t->GetChild(i));
        }
    }
    // Has effects beyond the list: it may join or leave the scheduler and advance the states at
    // once. Without a single renderer below, the component counts as invisible.
    SetVisible(ComputeVisibility());
}

void Animation::OnCullingRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    // Kind 0 comes from a renderer that turned visible, and one is enough. Kind 1 asks the others
    // too, because a second renderer may still be in view.
    if (kind == 0)
    {
        animation.SetVisible(true);
    }
    else if (kind == 1)
    {
        animation.SetVisible(animation.ComputeVisibility());
    }
    else if (kind == kObjectWillBeDestroyed)
    {
        dynamic_array<Renderer*>& renderers = animation.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            if (renderers[i] == sender)
            {
                // The last entry fills the gap, as the order of the list does not matter. No
                // unsubscribing is done here, since the sender is going away itself.
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        }
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsGameRunning())
        return;
    // AddToManager leaves and joins again even when nothing changed, so the earlier index is kept
    // to tell a real return from a plain re-entry. Only a return advances the states here.
    const int32_t before = m_SchedulerList;
    AddToManager();
    // Joining again: the states catch up on the whole time spent invisible at once.
    if (before < 0 && m_SchedulerList >= 0)
        Advance(GetAnimationCurrentTime());
}

void Animation::SetCullingType(int32_t type)
{
    m_CullingType = type;
    StopWatchingRenderers();
    // Type 1 needs the renderer list, and rebuilding it ends in SetVisible, which already
    // re-evaluates the scheduler while the game runs. The other types do so directly.
    if (m_CullingType == 1 && !m_States.empty())
        RebuildCullingRenderers();
    else if (m_SchedulerList >= 0 || !m_States.empty())
        AddToManager();
}

void Animation::BuildStates()
{
    // Does nothing once states exist, so lookups call it freely. If no clip gave a state, the list
    // stays empty and the next lookup goes through the clips again, with the same warnings.
    if (!m_States.empty() || m_Animations.empty())
        return;
    const double now = GetAnimationCurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            GameObject* go = GetGameObjectPtr();
            WarningStringObject(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be "
                                             "marked as Legacy.",
                                             clip->GetName(), go != nullptr ? go->GetName() : ""),
                                clip->GetInstanceID());
            continue;
        }
        AnimationState* state = new AnimationState();
        m_States.push_back(state);
        // The clip's own wrap mode wins; 0 means it has none and the component's m_WrapMode
        // applies.
        const int32_t wrap = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
        state->Init(clip->GetName(), clip, wrap, now);
    }
    if (m_States.empty())
        return;
    m_ChangeFlags |= AnimationState::kRebuildBindings;
    if (m_CullingType == 1)
        RebuildCullingRenderers();
    // AddToManager keeps a component without states out of the lists in a running game, so it has
    // to be asked again now that there are some.
    AddToManager();
}

AnimationState* Animation::FindStateByName(const char* name)
{
    BuildStates();
    const size_t length = std::strlen(name);
    for (AnimationState* state : m_States)
    {
        // Lengths are compared first, so "Walk" does not match "Walk - Queued Clone". When two
        // states share a name, the first in the current order is returned.
        if (state->GetName().size() == length && std::memcmp(state->GetName().c_str(), name, length) == 0)
            return state;
    }
    return nullptr;
}

AnimationState* Animation::FindStateByClip(const AnimationClip* clip)
{
    BuildStates();
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == clip)
            return state;
    }
    return nullptr;
}

bool Animation::IsStateInList(const AnimationState* state) const
{
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

void Animation::LogStateNotFound(const char* name) const
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it couldn't be found!\n"
                                   "Please attach an animation clip with the name '%s' or call this function only "
                                   "for existing animations.",
                                   name, name),
                      GetInstanceID());
}

void Animation::LogStateNotAttached(const AnimationState& state) const
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it is not attached to the "
                                   "animation component!\nYou have to provide an animation state that is attached "
                                   "to the same animation component.",
                                   state.GetName().c_str()),
                      GetInstanceID());
}

bool Animation::Play(const char* name, int32_t mode)
{
    // Queued play starts a clone later and leaves the running states alone. The other modes act at
    // once, without a fade.
    if (mode == kPlayAfterOthers)
    {
        PlayQueuedByName(name);
        return true;
    }
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        LogStateNotFound(name);
        return true;
    }
    PlayState(*state, mode, true, 0.0f);
    return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int32_t mode)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        LogStateNotFound(name);
        return;
    }
    PlayState(*state, mode, true, fadeLength);
}

void Animation::PlayQueuedByName(const char* name)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        LogStateNotFound(name);
        return;
    }
    EnqueueState(*state, false, kStopSameLayer, 0.0f);
}

void Animation::PlayState(AnimationState& target, int32_t mode, bool dropQueued, float fadeLength)
{
    // Without kStopAllLayers only states in the target's layer are touched: playing a state in
    // layer 2 leaves a walk in layer 0 running.
    const bool allLayers = (mode & kStopAllLayers) != 0;
    auto inScope = [&](const AnimationState& state) { return allLayers || state.GetLayer() == target.GetLayer(); };
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!inScope(*state))
            continue;
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            // A fade of 0.001 or less is a hard cut: the target jumps to weight 1 and the others
            // in scope are stopped at weight 0. A longer one moves the target to 1 and the others
            // to 0 over the same length, so they overlap.
            if (fadeLength > 0.001f)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeight(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
        {
            state->FadeTo(0.0f, fadeLength, true);
        }
        else
        {
            state->Stop();
            state->SetWeight(0.0f, false);
        }
    }
    // A direct play replaces what was waiting in its scope. ProcessQueue passes false, because an
    // entry that starts must not throw out the ones behind it.
    if (dropQueued)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* queued = m_Queue[i].state;
            if (inScope(*queued))
            {
                m_Queue.erase(m_Queue.begin() + i);
                queued->Stop();
                // The clone is only marked here and deleted by the next Advance, so pointers held
                // during this call stay usable.
                queued->AddFlags(AnimationState::kDestroyWhenStopped | AnimationState::kPendingDestruction);
            }
            else
            {
                ++i;
            }
        }
    }
    if (!found)
    {
        LogStateNotAttached(target);
    }
}

AnimationState* Animation::EnqueueState(AnimationState& state, bool playNow, int32_t mode, float fadeLength)
{
    // A foreign state is refused before anything is allocated, and the caller gets null.
    if (!IsStateInList(&state))
    {
        LogStateNotAttached(state);
        return nullptr;
    }
    // Queueing works on a copy so that the original can go on playing while the copy waits, and a
    // clip can be queued behind itself.
    AnimationState* clone = new AnimationState();
    EngineString name(state.GetName());
    name += " - Queued Clone";
    clone->Init(name.c_str(), state.GetClip(), state.GetWrapMode(), GetAnimationCurrentTime());
    // Throws away the change flags left by Init. The clone uses the curves of the original and
    // brings no new targets, so only a new sort is requested below.
    clone->TakeChangeFlags();
    clone->SetLayer(state.GetLayer());
    clone->ShareCurvesOf(state);
    clone->AddFlags(AnimationState::kDestroyWhenStopped);
    // m_States owns the clone and the queue entry only refers to it, so whoever deletes a state
    // must also take it out of the queue, as Advance does.
    m_States.push_back(clone);
    m_ChangeFlags |= AnimationState::kResort;
    if (playNow)
    {
        PlayState(*clone, mode, true, fadeLength);
    }
    else
    {
        AnimationQueueEntry entry;
        entry.mode = mode;
        entry.fadeLength = fadeLength;
        entry.state = clone;
        m_Queue.push_back(entry);
    }
    return clone;
}

bool Animation::PlayDefaultClip(int32_t mode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    // Searches by clip and not by name, as the default clip has to be among the attached ones.
    // This also builds the states if they do not exist yet.
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        LogMessageObject("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    if (mode == kPlayAfterOthers)
        EnqueueState(*state, false, kStopSameLayer, 0.0f);
    else
        PlayState(*state, mode, true, 0.0f);
    return true;
}

void Animation::StopAllStates()
{
    for (AnimationState* state : m_States)
        state->Stop();
    for (AnimationQueueEntry& entry : m_Queue)
        entry.state->AddFlags(AnimationState::kPendingDestruction);
    m_Queue.clear();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
    {
        if (state->IsEnabled())
            return true;
    }
    return false;
}

int32_t Animation::GetStateCount()
{
    BuildStates();
    return static_cast<int32_t>(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    BuildStates();
    if (index < 0 || index >= static_cast<int32_t>(m_States.size()))
        return nullptr;
    return m_States[index];
}

float Animation::LongestRemainingTime(const AnimationState& entryState, int32_t mode) const
{
    // Starting from 0 means that nothing playing, or a state already past its end, gives 0, so an
    // entry without a fade can start at once.
    float longest = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        if ((mode & kStopAllLayers) == 0 && state->GetLayer() != entryState.GetLayer())
            continue;
        float remaining;
        if (state->GetWrapMode() == kAnimationWrapDefault || state->GetWrapMode() == kAnimationWrapOnce)
            remaining = static_cast<float>(state->GetRange().second - state->GetTime());
        else
            remaining = std::numeric_limits<float>::infinity();
        longest = std::max(longest, remaining);
    }
    return longest;
}

void Animation::ProcessQueue(bool& needsSampling)
{
    for (size_t i = 0; i < m_Queue.size();)
    {
        // Copied by value, because the erase below would leave a reference pointing at another
        // entry or past the end.
        const AnimationQueueEntry entry = m_Queue[i];
        // Starts the entry early enough for its fade to fit: with 0.2 seconds left and a fade of
        // 0.3 it starts now, with 0.5 left it waits. Once started, its clone is enabled and counts
        // for the entries that follow.
        if (entry.fadeLength >= LongestRemainingTime(*entry.state, entry.mode))
        {
            m_Queue.erase(m_Queue.begin() + i);
            PlayState(*entry.state, entry.mode, false, entry.fadeLength);
            needsSampling = true;
            continue;
        }
        ++i;
    }
}

void Animation::Advance(double time)
{
    bool needsSampling = false;
    // States whose AdvanceTime reported an end in this step. They are collected because they still
    // need one last sample, so that the pose at the end of the clip is written.
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled())
        {
            if (state->AdvanceTime(this, time) && !state->HasFlag(AnimationState::kPendingDestruction))
                stopped.push_back(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kWeightEpsilon)
            needsSampling = true;
        // Taken before the state can be deleted below, so a change it reported is not lost with
        // it.
        m_ChangeFlags |= static_cast<uint32_t>(state->TakeChangeFlags());
        if (state->HasFlag(AnimationState::kPendingDestruction))
        {
            // A queued clone that finished: nothing else refers to it once it leaves.
            for (size_t q = 0; q < m_Queue.size();)
            {
                if (m_Queue[q].state == state)
                    m_Queue.erase(m_Queue.begin() + q);
                else
                    ++q;
            }
            auto was = std::find(stopped.begin(), stopped.end(), state);
            if (was != stopped.end())
                stopped.erase(was);
            delete state;
            m_States.erase(m_States.begin() + i);
            m_ChangeFlags |= AnimationState::kResort;
            // The table of active states may still name the deleted one; a count of 0 makes the
            // next collection work out its masks afresh.
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }
    // Runs after time has moved, so remaining times are up to date, and before sampling, so that
    // an entry started now is already part of this step's pose.
    ProcessQueue(needsSampling);
    if (!stopped.empty())
    {
        // The ended states are brought back for the length of one ApplyStates and released right
        // after it. That call samples the other states too, so the function returns without a
        // second one.
        for (AnimationState* state : stopped)
            state->BeginFinalSample();
        ApplyStates();
        for (AnimationState* state : stopped)
            state->EndFinalSample();
        return;
    }
    if (needsSampling)
        ApplyStates();
}

// Sampling ------------------------------------------------------------------------------------

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        // Highest layer first, which is the order NormalizeWeights relies on to hand out the
        // remaining weight.
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        const EngineString& x = a->GetName();
        const EngineString& y = b->GetName();
        const size_t shorter = std::min(x.size(), y.size());
        const int order = std::memcmp(x.c_str(), y.c_str(), shorter);
        if (order != 0)
            return order > 0;
        // Names run in descending byte order, and when one is the start of the other the longer
        // comes first: "Walk - Queued Clone" stands before "Walk". The order then does not depend
        // on when states were added, unless layer and name are both equal.
        return x.size() > y.size();
    });
}

void Animation::ValidateBindings()
{
    for (const LegacyBoundCurve& bound : m_BoundCurves)
    {
        if (bound.Kind() == kLegacyUnbound)
            continue;
        // Looks the object up by its id and compares pointers, so a destroyed target is noticed
        // without touching its memory. A single lost target drops all bindings, and the rebuild
        // flag this raises is served later in the same ApplyStates.
        if (FindObjectInMap(bound.targetInstanceID) != bound.targetObject)
        {
            ReleaseBindings();
            return;
        }
    }
}

void Animation::ReleaseBindings()
{
    // Nothing was ever bound or all was already given back: the flags are left as they are.
    if (m_BoundCurves.empty() && m_BoundCurves.capacity() == 0)
        return;
    m_BoundCurves.clear_dealloc();
    m_AnimatedTransforms.clear_dealloc();
    m_Segments.clear_dealloc();
    m_SegmentOffsets.clear_dealloc();
    // The segment copies and their offsets were laid out for the bindings that just went away.
    m_SegmentsValid = false;
    m_ChannelMask = 0;
    m_ChangeFlags |= AnimationState::kRebuildBindings;
}

// Resolves one key into m_BoundCurves[index]. A key that cannot be bound leaves an unbound entry
// and does not shift the others, because the index is also the slot in the states' curve tables.
void Animation::BindKey(size_t index, const char* path, int32_t classID, const char* attribute,
                        int32_t scriptInstanceID, int32_t source, Transform& root)
{
    LegacyBoundCurve& bound = m_BoundCurves[index];
    bound = LegacyBoundCurve();
    Transform* target = path[0] == '\0' ? &root : root.FindRelativeTransformWithPath(path);
    // A path may climb with ".." but the sampler only writes below its own root.
    if (target == nullptr || !IsDescendantOrSelf(target, root))
        return;
    GameObject& go = target->GetGameObject();
    // Light properties go through the shared binding cache and are written by SetBoundFloat, not
    // through a field address. Only float curves can drive them.
    if (classID == kClassLight)
    {
        AnimationBindingCache* cache = GetAnimationBindingCache();
        if (cache == nullptr || source != kSourceFloat)
            return;
        GenericBinding generic;
        CreateGenericBinding(*cache, path, classID, scriptInstanceID, attribute, false, generic);
        BoundProperty property;
        if (BindGenericBinding(*cache, generic, *target, property) == -1 || property.kind == kBoundUnbound)
            return;
        bound.customBinding = property;
        bound.targetObject = property.object;
        bound.targetInstanceID = property.object != nullptr ? property.object->GetInstanceID() : 0;
        bound.kindWord = kLegacyGeneric;
        return;
    }
    Object* object = nullptr;
    if (classID == kClassGameObject)
        object = &go;
    else if (classID == kClassMaterial)
        object = go.FindComponentOfClass(Renderer::kClassID);
    else if (classID == kClassMonoBehaviour)
        object = FindComponentWithScript(go, scriptInstanceID);
    else
        object = go.FindComponentOfClass(classID);
    if (object == nullptr)
        return;
    void* address = nullptr;
    int32_t kind = kLegacyUnbound;
    if (!BindLegacyProperty(classID, *object, attribute, address, kind))
        return;
    // The kind must agree with the curve list, because the sampler casts the curve pointer by
    // kind. A float curve naming "m_LocalPosition" would resolve to a vector target and have its
    // AnimationCurve read as a Vector3Curve; it is refused here. The float test relies on the
    // transform kinds being numbered below kLegacyFloat.
    const int32_t expected[] = {kLegacyRotation, kLegacyEuler, kLegacyPosition, kLegacyScale};
    if (source == kSourceFloat ? LegacyKindOf(kind) < kLegacyFloat : kind != expected[source])
        return;
    bound.kindWord = kind;
    bound.targetAddress = address;
    bound.targetObject = object;
    bound.targetInstanceID = object->GetInstanceID();
}

void Animation::RebuildBindings()
{
    // Works in two passes: the first gathers the distinct keys of all clips and binds each once,
    // the second fills a table per state that maps key index to curve. Two clips that move the
    // same bone thus share one target and can be blended.
    m_BoundCurves.clear();
    m_AnimatedTransforms.clear();
    m_ChannelMask = 0;
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    struct Key
    {
        std::string path;
        int32_t classID;
        std::string attribute;
        int32_t script;
        int32_t source;
    };
    std::vector<Key> keys;
    std::unordered_map<std::string, int32_t> table;
    // The zero bytes keep the parts apart, so that path "ab" with attribute "c" differs from "a"
    // with "bc". The source is part of the key, so a rotation and an Euler curve on one transform
    // get separate entries.
    auto keyText = [](const char* path, int32_t classID, const char* attribute, int32_t script, int32_t source) {
        std::string text(path);
        text += '\0';
        text += std::to_string(classID);
        text += '\0';
        text += attribute;
        text += '\0';
        text += std::to_string(script);
        text += '\0';
        text += std::to_string(source);
        return text;
    };
    // Visits the keyed curves of a clip in binding order: rotation, Euler, position, scale
    // and float curves.
    auto forEachCurve = [](AnimationClip& clip, auto&& visit) {
        // The order matters where two lists of a clip reach the same field: Euler keys come after
        // rotation keys, so they are blended later and their result stays.
        for (ClipQuaternionCurve& c : clip.GetRotationCurves())
            visit(c.path.c_str(), kClassTransform, "m_LocalRotation", 0, kSourceRotation, &c.curve,
                  c.curve.GetKeyCount());
        for (ClipVector3Curve& c : clip.GetEulerCurves())
            visit(c.path.c_str(), kClassTransform, "m_LocalEuler", 0, kSourceEuler, &c.curve, c.curve.GetKeyCount());
        for (ClipVector3Curve& c : clip.GetPositionCurves())
            visit(c.path.c_str(), kClassTransform, "m_LocalPosition", 0, kSourcePosition, &c.curve,
                  c.curve.GetKeyCount());
        for (ClipVector3Curve& c : clip.GetScaleCurves())
            visit(c.path.c_str(), kClassTransform, "m_LocalScale", 0, kSourceScale, &c.curve, c.curve.GetKeyCount());
        for (ClipFloatCurve& c : clip.GetFloatCurves())
            visit(c.path.c_str(), c.classID, c.attribute.c_str(), c.script.GetInstanceID(), kSourceFloat, &c.curve,
                  c.curve.GetKeyCount());
    };
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
        {
            if (state->GetClip() == nullptr)
                continue;
            forEachCurve(*state->GetClip(), [&](const char* path, int32_t classID, const char* attribute, int32_t script,
                                                int32_t source, void*, int) {
                const std::string text = keyText(path, classID, attribute, script, source);
                // The index stored with a new key is the position it is about to take in keys. A
                // key already seen in another clip is not inserted and keeps its first index.
                if (table.emplace(text, static_cast<int32_t>(keys.size())).second)
                    keys.push_back(Key{path, classID, attribute, script, source});
            });
        }
        m_BoundCurves.resize(keys.size());
        std::vector<Transform*> marked;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const Key& key = keys[i];
            BindKey(i, key.path.c_str(), key.classID, key.attribute.c_str(), key.script, key.source, *root);
            const LegacyBoundCurve& bound = m_BoundCurves[i];
            if (bound.Kind() != kLegacyUnbound && key.classID == kClassTransform)
            {
                Transform* transform = static_cast<Transform*>(bound.targetObject);
                if (std::find(marked.begin(), marked.end(), transform) == marked.end())
                    marked.push_back(transform);
                const char* attribute = key.attribute.c_str();
                // Compares prefixes, so float curves on a single component, such as
                // "m_LocalPosition.x", raise the same change bit as the whole vector.
                if (StartsWith(attribute, "m_LocalPosition"))
                    m_ChannelMask |= 1;
                if (StartsWith(attribute, "m_LocalRotation") || StartsWith(attribute, "m_LocalEuler"))
                    m_ChannelMask |= 2;
                if (StartsWith(attribute, "m_LocalScale"))
                    m_ChannelMask |= 8;
            }
        }
        CollectTopMostMarked(*root, marked, m_AnimatedTransforms);
        for (AnimationState* state : m_States)
        {
            // Sized by the number of keys even for a state without a clip, so that slot j can be
            // read for any bound curve.
            state->AllocateCurves(keys.size());
            if (state->GetClip() == nullptr)
                continue;
            void** curves = state->GetCurves();
            forEachCurve(*state->GetClip(), [&](const char* path, int32_t classID, const char* attribute,
                                                int32_t script, int32_t source, void* curve, int keyCount) {
                // A curve without keys has no value to give, so its slot is left unset and the
                // state does not count as feeding that target.
                if (keyCount == 0)
                    return;
                auto found = table.find(keyText(path, classID, attribute, script, source));
                if (found != table.end())
                    curves[found->second] = curve;
            });
        }
    }
    // The masks and segment copies follow the old key order, so both are declared stale and the
    // next collection makes them again.
    m_ActiveStateCount = 0;
    m_SegmentsValid = false;
    m_ChangeFlags &= ~static_cast<uint32_t>(AnimationState::kRebuildBindings);
}

void Animation::ApplyStates()
{
    // The order of the steps matters. Validation may ask for a rebuild, so it comes first; sorting
    // must precede the collection, whose bits follow state order; additive states build on the
    // blended result; listeners are told once the values are final.
    ValidateBindings();
    if ((m_ChangeFlags & AnimationState::kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_ChangeFlags & AnimationState::kResort) != 0)
    {
        SortStates();
        m_ChangeFlags &= ~static_cast<uint32_t>(AnimationState::kResort);
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // False means more states than the table holds, and the general path reads m_States itself.
    // With no blending state active the fields keep their values, and only the additive pass may
    // change them.
    if (!CollectActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    ApplyAdditiveStates();
    NotifyAnimatedTransforms();
}

bool Animation::CollectActiveStates()
{
    // Fills the table in state order and compares it with the previous one. While the same states
    // stay active, masks, offsets and segment copies are all kept, which spares the loop over the
    // targets below.
    bool changed = false;
    int32_t count = 0;
    for (AnimationState* state : m_States)
    {
        // The table is full and states remain: the general path blends them all. The
        // entries were overwritten, so the masks are stale until the next collection.
        if (count == kMaxActiveStates)
        {
            m_ActiveStateCount = 0;
            return false;
        }
        if (!StateCounts(*state) || state->GetBlendMode() != 0)
            continue;
        if (m_ActiveStates[count] != state)
        {
            m_ActiveStates[count] = state;
            changed = true;
        }
        ++count;
    }
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    ++m_MaskRecomputations;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        int32_t mask = 0;
        for (int32_t k = 0; k < count; ++k)
        {
            void** curves = m_ActiveStates[k]->GetCurves();
            // Bit k stands for entry k of the table: if entries 0 and 2 have a curve for this
            // target, the mask is 1 + 4 = 5.
            if (curves != nullptr && curves[j] != nullptr)
                mask |= 1 << k;
        }
        m_BoundCurves[j].contributionMask = mask;
    }
    // The copies are packed by the number of bits in each mask, so a new set of masks needs a new
    // layout.
    ResetSegments();
    return true;
}

namespace
{
// A state's value for one target, evaluated where it is read (the general path).
struct CurveSample
{
    // Untyped: the kind of the bound target tells which accessor fits, and BindKey has made sure
    // that kind and curve agree.
    void* curve;
    float time;

    Vector3f Vector3() const { return static_cast<Vector3Curve*>(curve)->EvaluateClamp(time); }
    Quaternionf Rotation(bool euler) const
    {
        return euler ? EulerDegreesToQuaternion(static_cast<Vector3Curve*>(curve)->EvaluateClamp(time))
                     : static_cast<QuaternionCurve*>(curve)->EvaluateClamp(time);
    }
    float Float() const { return static_cast<AnimationCurve*>(curve)->EvaluateClamp(time); }
};

// Keys whose times strictly increase give every time one segment, whatever the curve's
// cache held before: only such a curve's segments may be kept outside it.
template <class T>
bool KeysStrictlyIncrease(const AnimationCurveTpl<T>& curve)
{
    const int n = curve.GetKeyCount();
    // One key or none gives no span between two keys, so there is nothing to keep.
    if (n < 2)
        return false;
    for (int i = 1; i < n; ++i)
    {
        if (!(curve.GetKey(i - 1).time < curve.GetKey(i).time))
            return false;
    }
    return true;
}

// The value of a state's curve at t through the state's own copy of the segment that held
// its last time, so that a hit reads the copy alone. A miss evaluates the curve (which
// updates its own cache) and copies the segment that cache then holds. The copy's index
// says what is known of the curve: kSegmentUnchecked before the first miss,
// kSegmentNever for a curve whose value may depend on its cache's history (its copy is
// never used), else the segment's first key.
constexpr int32_t kSegmentUnchecked = -1;
constexpr int32_t kSegmentNever = -2;

template <class T>
T EvaluateThroughSegment(void* curvePointer, float t, AnimationCurveCache<T>& segment)
{
    if (segment.Contains(t))
        return segment.Evaluate(t);
    AnimationCurveTpl<T>& curve = *static_cast<AnimationCurveTpl<T>*>(curvePointer);
    // On a miss the curve does the work and leaves the segment it used in its clamp cache, which
    // is read below.
    const T value = curve.EvaluateClampInline(t);
    if (segment.index == kSegmentNever)
        return value;
    if (segment.index == kSegmentUnchecked && !KeysStrictlyIncrease(curve))
    {
        segment.index = kSegmentNever;
        return value;
    }
    // Only a segment between two keys: the held ends outside the range are left to the
    // curve.
    const AnimationCurveCache<T>& held = curve.GetClampCache();
    // The curve's cache is copied only if it lies exactly between two neighbouring keys. In the
    // other case index 0 merely records that the keys were checked, so the scan over them is not
    // repeated on the next miss.
    const int n = curve.GetKeyCount();
    if (held.Contains(t) && held.index >= 0 && held.index < n - 1 && held.time == curve.GetKey(held.index).time &&
        held.timeEnd == curve.GetKey(held.index + 1).time)
        segment = held;
    else
        segment.index = 0;
    return value;
}

// A state's value for one target in the fast path, through its segment copy.
struct SegmentSample
{
    void* const* curve;
    float time;
    void* segment;

    Vector3f Vector3() const
    {
        return EvaluateThroughSegment(*curve, time, *static_cast<AnimationCurveCache<Vector3f>*>(segment));
    }
    Quaternionf Rotation(bool euler) const
    {
        return euler ? EulerDegreesToQuaternion(Vector3())
                     : EvaluateThroughSegment(*curve, time, *static_cast<AnimationCurveCache<Quaternionf>*>(segment));
    }
    float Float() const
    {
        return EvaluateThroughSegment(*curve, time, *static_cast<AnimationCurveCache<float>*>(segment));
    }
};

// The states that feed bound curve j, for the general path: every state with its flag
// set and a normalised weight above the threshold, in state order.
struct FlaggedStates
{
    AnimationState* const* states;
    int32_t count;
    const bool* takes;
    const float* weights;

    template <class Visit>
    void ForEach(size_t j, Visit&& visit) const
    {
        for (int32_t k = 0; k < count; ++k)
        {
            // The threshold is tested again on the normalised weight, which can be far smaller
            // than the state's own when higher layers take most of the share.
            if (!takes[k] || !(weights[k] > kWeightEpsilon))
                continue;
            visit(CurveSample{states[k]->GetCurves()[j], states[k]->GetWrappedTime()}, weights[k]);
        }
    }
};

// The same for the fast path: the bits of the target's contribution mask, in state
// order, over the active states' curve tables and times read once for the pass. The
// target's segment copies follow each other, one for each bit of its mask.
struct MaskedStates
{
    void* const* const* curves;
    const float* times;
    const float* weights;
    uint32_t mask;
    uint8_t* segments;
    size_t segmentBytes;

    template <class Visit>
    void ForEach(size_t j, Visit&& visit) const
    {
        uint8_t* segment = segments;
        // Clearing the lowest set bit goes through the states in order. The segment pointer moves
        // in the loop header, so a state skipped for its weight still uses up its place: with mask
        // 10 (bits 1 and 3), state 1 has the first copy and state 3 the second.
        for (uint32_t bits = mask; bits != 0; bits &= bits - 1, segment += segmentBytes)
        {
            const int k = __builtin_ctz(bits);
            if (!(weights[k] > kWeightEpsilon))
                continue;
            visit(SegmentSample{curves[k] + j, times[k], segment}, weights[k]);
        }
    }
};

// Blends bound curve j from the states that feed it and stores the result.
template <class Feeding>
void BlendBoundCurve(LegacyBoundCurve& bound, size_t j, const Feeding& feeding, Object*& lastFieldOwner)
{
    switch (bound.Kind())
    {
    case kLegacyPosition:
    case kLegacyScale:
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        // Tells an empty blend from a blend that came to zero; when no state was heard the field
        // keeps its old value.
        bool took = false;
        feeding.ForEach(j, [&](const auto& sample, float weight) {
            sum += sample.Vector3() * weight;
            took = true;
        });
        if (!took)
            break;
        *static_cast<Vector3f*>(bound.targetAddress) = sum;
        // A scale written straight into the field bypasses the transform, so its type is worked
        // out again here.
        if (bound.Kind() == kLegacyScale)
            static_cast<Transform*>(bound.targetObject)->RecalculateTransformType();
        break;
    }
    case kLegacyRotation:
    case kLegacyEuler:
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        bool took = false;
        const bool euler = bound.Kind() == kLegacyEuler;
        feeding.ForEach(j, [&](const auto& sample, float weight) {
            const Quaternionf value = sample.Rotation(euler);
            // A quaternion and its negative are the same rotation but cancel in a sum. With (0, 0,
            // 0, 0.5) summed so far and (0, 0, 0, -1) arriving at weight 0.5, the negative dot
            // product flips the weight, and w becomes 1 and not 0.
            const float w = Dot(sum, value) < 0.0f ? -weight : weight;
            sum = Quaternionf(sum.x + value.x * w, sum.y + value.y * w, sum.z + value.z * w, sum.w + value.w * w);
            took = true;
        });
        if (took)
            *static_cast<Quaternionf*>(bound.targetAddress) = NormalizeOrIdentity(sum);
        break;
    }
    default:
    {
        float sum = 0.0f;
        bool took = false;
        feeding.ForEach(j, [&](const auto& sample, float weight) {
            sum += sample.Float() * weight;
            took = true;
        });
        if (!took)
            break;
        const int32_t kind = bound.Kind();
        const bool field = kind == kLegacyFloat || kind == kLegacyBool || kind == kLegacyGeneric;
        // An object whose fields changed takes them up through its awake, once per run of
        // targets in it.
        if (field && lastFieldOwner != nullptr && lastFieldOwner != bound.targetObject)
            lastFieldOwner->AwakeAfterLoad(0);
        WriteBoundValue(bound, sum);
        // Generic bindings are written through SetBoundFloat and do not become the pending owner,
        // so no awake is sent on their behalf. The last pending owner is left for the caller to
        // wake after its loop.
        if (field && kind != kLegacyGeneric)
            lastFieldOwner = bound.targetObject;
        break;
    }
    }
}
} // namespace

void Animation::ResetSegments()
{
    const int32_t count = m_ActiveStateCount;
    // Shifting a 32-bit value by 32 is undefined, so a full table gets its mask directly.
    const uint32_t activeBits = count >= 32 ? ~0u : (1u << count) - 1u;
    m_SegmentOffsets.resize_uninitialized(m_BoundCurves.size());
    size_t bytes = 0;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        // An unbound curve gets an offset too but adds no bytes, so the offsets can be indexed by
        // j without a test.
        m_SegmentOffsets[j] = bytes;
        const LegacyBoundCurve& bound = m_BoundCurves[j];
        if (bound.Kind() != kLegacyUnbound)
            bytes += SegmentBytes(bound.Kind()) * static_cast<size_t>(__builtin_popcount(
                                                       static_cast<uint32_t>(bound.contributionMask) & activeBits));
    }
    // The size is settled before any copy is constructed, because growing later could move the
    // storage. The second loop must count bits exactly as the first did, or it would run past the
    // end.
    m_Segments.resize_uninitialized(bytes);
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[j];
        if (bound.Kind() == kLegacyUnbound)
            continue;
        const int bits = __builtin_popcount(static_cast<uint32_t>(bound.contributionMask) & activeBits);
        uint8_t* at = m_Segments.data() + m_SegmentOffsets[j];
        for (int b = 0; b < bits; ++b)
        {
            switch (bound.Kind())
            {
            case kLegacyPosition:
            case kLegacyScale:
            case kLegacyEuler:
                new (at) AnimationCurveCache<Vector3f>();
                // The fresh copy holds no segment yet; this mark makes the first miss check the
                // keys of the curve.
                reinterpret_cast<AnimationCurveCache<Vector3f>*>(at)->index = kSegmentUnchecked;
                break;
            case kLegacyRotation:
                new (at) AnimationCurveCache<Quaternionf>();
                reinterpret_cast<AnimationCurveCache<Quaternionf>*>(at)->index = kSegmentUnchecked;
                break;
            default:
                new (at) AnimationCurveCache<float>();
                reinterpret_cast<AnimationCurveCache<float>*>(at)->index = kSegmentUnchecked;
                break;
            }
            at += SegmentBytes(bound.Kind());
        }
    }
    m_SegmentsValid = true;
}

size_t Animation::SegmentBytes(int32_t kind)
{
    // The sizes must match the types that ResetSegments constructs and SegmentSample casts to.
    // Euler targets store a quaternion, but their curves are vectors, so they use the vector
    // cache.
    switch (kind)
    {
    case kLegacyPosition:
    case kLegacyScale:
    case kLegacyEuler:
        return sizeof(AnimationCurveCache<Vector3f>);
    case kLegacyRotation:
        return sizeof(AnimationCurveCache<Quaternionf>);
    default:
        return sizeof(AnimationCurveCache<float>);
    }
}

void Animation::BlendActiveStates()
{
    const int32_t count = m_ActiveStateCount;
    float weights[kMaxActiveStates];
    bool takes[kMaxActiveStates];
    // Every target reads the same states: their curve tables and times once.
    void* const* curves[kMaxActiveStates];
    float times[kMaxActiveStates];
    for (int32_t k = 0; k < count; ++k)
    {
        curves[k] = m_ActiveStates[k]->GetCurves();
        times[k] = m_ActiveStates[k]->GetWrappedTime();
    }
    // The segment copies belong to this active set and these masks (laid out with them).
    if (!m_SegmentsValid || m_SegmentOffsets.size() != m_BoundCurves.size())
        ResetSegments();
    // All 32 bits set is -1: whether any mask was normalised yet is kept apart.
    bool normalised = false;
    int32_t normalisedMask = 0;
    Object* lastFieldOwner = nullptr;
    // Only the bits of active states: the tables above hold nothing for the others.
    const uint32_t activeBits = count >= 32 ? ~0u : (1u << count) - 1u;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[j];
        const int32_t mask = bound.contributionMask;
        // A zero mask means that no active state has a curve for this target, so its field is left
        // alone.
        if (mask == 0 || bound.Kind() == kLegacyUnbound)
            continue;
        // Neighbouring targets are mostly fed by the same states.
        if (!normalised || mask != normalisedMask)
        {
            normalised = true;
            for (int32_t k = 0; k < count; ++k)
                takes[k] = (mask & (1 << k)) != 0;
            // Weights depend only on which states take part, so they are computed once for a run
            // of targets with equal masks. Forty bones in a row fed by states 0 and 1 cost one
            // call, not forty.
            NormalizeWeights(m_ActiveStates, count, takes, weights);
            normalisedMask = mask;
            ++m_Normalisations;
        }
        BlendBoundCurve(m_BoundCurves[j], j,
                        MaskedStates{curves, times, weights, static_cast<uint32_t>(mask) & activeBits,
                                     m_Segments.data() + m_SegmentOffsets[j], SegmentBytes(bound.Kind())},
                        lastFieldOwner);
    }
    // Inside the loop an owner is woken when a field of another object follows; nothing follows
    // the last one.
    if (lastFieldOwner != nullptr)
        lastFieldOwner->AwakeAfterLoad(0);
}

void Animation::BlendAllStates()
{
    // Slower than the fast path but without a limit on states: contributors and weights are worked
    // out anew for each bound target, and curves are evaluated through their own cache.
    const int32_t count = static_cast<int32_t>(m_States.size());
    dynamic_array<float> weights(kMemTempAlloc);
    weights.resize_uninitialized(static_cast<size_t>(count));
    dynamic_array<bool> takesStorage(kMemTempAlloc);
    takesStorage.resize(static_cast<size_t>(count > 0 ? count : 1), false);
    bool* takes = takesStorage.data();
    Object* lastFieldOwner = nullptr;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        if (m_BoundCurves[j].Kind() == kLegacyUnbound)
            continue;
        bool any = false;
        for (int32_t k = 0; k < count; ++k)
        {
            AnimationState& state = *m_States[k];
            // Blend mode 0 only; additive states are laid on top afterwards and must not take a
            // share of the weights here.
            takes[k] = StateCounts(state) && state.GetBlendMode() == 0 && state.GetCurves() != nullptr &&
                       state.GetCurves()[j] != nullptr;
            any = any || takes[k];
        }
        if (!any)
            continue;
        NormalizeWeights(m_States.data(), count, takes, weights.data());
        BlendBoundCurve(m_BoundCurves[j], j, FlaggedStates{m_States.data(), count, takes, weights.data()}, lastFieldOwner);
    }
    if (lastFieldOwner != nullptr)
        lastFieldOwner->AwakeAfterLoad(0);
}

void Animation::ApplyAdditiveStates()
{
    dynamic_array<AnimationState*> additive(kMemTempAlloc);
    for (AnimationState* state : m_States)
    {
        // Additive states are not normalised against others: each adds its own offset at its own
        // weight.
        if (state->GetBlendMode() == 1 && StateCounts(*state) && state->GetCurves() != nullptr)
            additive.push_back(state);
    }
    if (additive.empty())
        return;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        LegacyBoundCurve& bound = m_BoundCurves[j];
        // Relies on the four transform kinds being numbered without a gap from kLegacyPosition to
        // kLegacyEuler. Other targets take no additive input.
        if (bound.Kind() < kLegacyPosition || bound.Kind() > kLegacyEuler)
            continue;
        bool took = false;
        if (bound.Kind() == kLegacyPosition || bound.Kind() == kLegacyScale)
        {
            Vector3f& target = *static_cast<Vector3f*>(bound.targetAddress);
            Vector3f value = target;
            for (AnimationState* state : additive)
            {
                Vector3Curve* curve = static_cast<Vector3Curve*>(state->GetCurves()[j]);
                if (curve == nullptr || curve->GetKeyCount() == 0)
                    continue;
                const float a = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                // Adds how far the curve has moved from its first key, not its value: with 1.0 at
                // the first key, 1.5 now, weight 0.5 and a blended 2.0, the result is 2.0 + 0.5 *
                // 0.5 = 2.25.
                value += (curve->EvaluateClamp(state->GetWrappedTime()) - curve->GetKey(0).value) * a;
                took = true;
            }
            if (took)
            {
                target = value;
                if (bound.Kind() == kLegacyScale)
                    static_cast<Transform*>(bound.targetObject)->RecalculateTransformType();
            }
            continue;
        }
        Quaternionf& target = *static_cast<Quaternionf*>(bound.targetAddress);
        Quaternionf c = target;
        for (AnimationState* state : additive)
        {
            void* curve = state->GetCurves()[j];
            if (curve == nullptr)
                continue;
            Quaternionf v;
            Quaternionf r;
            if (bound.Kind() == kLegacyRotation)
            {
                QuaternionCurve& q = *static_cast<QuaternionCurve*>(curve);
                if (q.GetKeyCount() == 0)
                    continue;
                v = q.EvaluateClamp(state->GetWrappedTime());
                r = q.GetKey(0).value;
            }
            else
            {
                Vector3Curve& e = *static_cast<Vector3Curve*>(curve);
                if (e.GetKeyCount() == 0)
                    continue;
                v = EulerDegreesToQuaternion(e.EvaluateClamp(state->GetWrappedTime()));
                r = EulerDegreesToQuaternion(e.GetKey(0).value);
            }
            // The rotation from the first key to the present one. Choosing the sign with w at 0 or
            // above takes the shorter way round, so a partial weight does not turn the long way.
            Quaternionf d = Conjugate(r) * v;
            if (d.w < 0.0f)
                d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
            const float a = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            // Moves from identity towards d by the weight. A half turn about x, (1, 0, 0, 0), at
            // weight 0.5 gives (0.5, 0, 0, 0.5), which normalises to a quarter turn.
            const Quaternionf da =
                NormalizeOrIdentity(Quaternionf(a * d.x, a * d.y, a * d.z, 1.0f + a * (d.w - 1.0f)));
            // Multiplied on the right, so the offset turns within the blended rotation. The order
            // of the additive states therefore matters, and it is the sorted one.
            c = c * da;
            took = true;
        }
        if (took)
            target = NormalizeOrIdentity(c);
    }
}

void Animation::NotifyAnimatedTransforms()
{
    // The blend wrote the fields directly, so the transforms learn of it here. The mask names the
    // channels that have bindings, with one more bit for components animated in fixed steps.
    const int32_t mask = m_ChannelMask | (m_AnimatePhysics ? 0x10 : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(mask);
}

// Scheduler -------------------------------------------------------------------------------------

void Animation::InitializeClass()
{
    SetAnimationClipStateCallback(&AnimationState::OnClipChanged);
    // Created once and kept if the call is repeated, so components already listed stay in their
    // lists.
    if (g_Scheduler == nullptr)
        g_Scheduler = new LegacyAnimationScheduler();
    GetPlayerLoopHooks().animationStep = &Animation::UpdateScheduler;
    CreateAnimationStateNetworkProvider();
    // Legacy clips hash their curve names too; the table may already be built by the Animator's
    // registration.
    if (!pelorin::IsCrcTableBuilt())
        pelorin::BuildCrcTable();
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    // Transfer still asks for m_AnimateOnlyIfVisible when it reads data of version 2 or below, so
    // this rename leads data with the other name there.
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    // The callback and the loop hook are cleared only if they still point here, so another owner's
    // registration survives.
    if (GetAnimationClipStateCallback() == &AnimationState::OnClipChanged)
        SetAnimationClipStateCallback(nullptr);
    if (GetPlayerLoopHooks().animationStep == &Animation::UpdateScheduler)
        GetPlayerLoopHooks().animationStep = nullptr;
    delete g_Scheduler;
    // Components that are destroyed later find null here, and LeaveScheduler then merely resets
    // their own index.
    g_Scheduler = nullptr;
    ReleaseAnimationStateNetworkProvider();
    ReleaseLegacyBindingTypeTrees();
}

void Animation::UpdateScheduler()
{
    if (g_Scheduler == nullptr)
        return;
    TimeManager* timeManager = GetTimeManagerPtr();
    const double time = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    const int32_t listIndex = timeManager != nullptr && timeManager->IsUsingFixedTimeStep() ? 1 : 0;
    // Walk a copy by instance ID: members may leave, be destroyed or join while earlier
    // members advance. Leaving clears the token, so a member that left is skipped; one
    // that joins has no token and waits for the next walk.
    const uint32_t token = ++g_Scheduler->walkCounter == 0 ? ++g_Scheduler->walkCounter : g_Scheduler->walkCounter;
    dynamic_array<int32_t> members(kMemTempAlloc);
    for (Animation* animation : g_Scheduler->lists[listIndex])
    {
        // The counter skips 0 when it wraps, because a token of 0 means not part of this walk.
        animation->m_WalkToken = token;
        members.push_back(animation->GetInstanceID());
    }
    for (int32_t id : members)
    {
        Animation* animation = ObjectCast<Animation>(FindObjectInMap(id));
        // Covers three cases in one test: the member was destroyed, it left or left and joined
        // again, or it now sits in the other list. For example, when the first member disables the
        // second, leaving clears the second's token and it is passed over.
        if (animation == nullptr || animation->m_WalkToken != token || animation->m_SchedulerList != listIndex)
            continue;
        // Cleared before the call, so a component is advanced at most once per walk by this loop.
        animation->m_WalkToken = 0;
        animation->Advance(time);
    }
}

// Stored form ------------------------------------------------------------------------------------

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", kMetaIntegerAsBool);
    transfer.Transfer(m_Animations, "m_Animations", kMetaIntegerAsBool);
    // Remapping is about references to other objects, and the two fields above are the only ones
    // in this function that hold any.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kMetaIntegerAsBool);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Data up to version 2 held a yes or no where there is now a culling type. True becomes 1,
        // cull by renderers, and false becomes 0, always animate.
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? 1 : 0;
        }
    }
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
    {
        // Stored values 2 and 3 are folded into 1, the one type besides 0 that the code above
        // treats specially.
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = 1;
        // A new clip list means new states.
        DestroyAllStates();
        // The bound entries refer to targets gathered from the former clips, so they go together
        // with the states.
        ReleaseBindings();
    }
}

void RegisterAnimationClass()
{
    // The check makes a repeated call harmless: the class is registered once.
    if (FindClassInfo(Animation::kClassID) == nullptr)
        RegisterClass<Animation>();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Animation)
