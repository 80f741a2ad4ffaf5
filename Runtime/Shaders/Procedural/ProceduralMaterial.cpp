/*
 * Drives a material whose textures the SubstanceSystem generates, from reading its stored data to
 * rebuilding and releasing its outputs. A read runs Transfer and CheckStoredData; AwakeAfterLoad
 * then calls FinishAwake, or has the system defer it while the package or a texture cannot be
 * found. FinishAwake binds the textures and queues a first generation if the loading behaviour
 * asks for one at start. Later, SetInputValue changes the inputs in m_Data, RebuildTextures hands
 * the material to the system, and ApplyData takes the processed copy back. The flags in m_Data
 * carry the state between these steps: a broken material ignores new input values, and a clone
 * shares its source's textures until its first rebuild.
 */
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

namespace
{
// A referenced object, also when it is one the loading thread read with this material and
// has not handed over yet (its fields are read; it wakes later in the same integration, and
// until then its class is not cached, hence the cast of the language).
template <class T>
T* Resolve(const PPtr<T>& reference)
{
    // The lookup by ID is told never to load. When it finds nothing, or an object of another type
    // for which the cast gives null, the reference's own conversion decides.
    if (T* pending = dynamic_cast<T*>(LookupObjectByInstanceID(reference.GetInstanceID(), kLookupNeverLoad)))
        return pending;
    return reference;
}

// Tells whether the field transferred last was present. Only a read with a type tree can find a
// field missing; any other transfer counts it as read, so the caller's default is not applied
// there.
template <class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        return transfer.DidReadLastField();
    else
        return true;
}
} // namespace

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode)
{
}

ProceduralMaterial::~ProceduralMaterial() = default;

template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    bool oldSize = false;
    // Only a read with a type tree can ask for the stored version; other transfers use the current
    // layout.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersionAtMost(2))
        {
            // Version 2 and older stored one size for both sides: a stored 10 gives m_Width 10 and
            // m_Height 10. The local starts at 9, the default both members have.
            oldSize = true;
            int32_t maximumSize = 9;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            m_Width = maximumSize;
            m_Height = maximumSize;
        }
    }
    if (!oldSize)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    // A file without the field turns mipmaps on, whatever the member held before the read.
    if constexpr (TransferFunction::IsReading())
        if (!FieldWasRead(transfer))
            m_GenerateMipmaps = true;
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    m_Data.m_Flags &= ~uint32_t(kProceduralFlagCacheStale);
    if constexpr (TransferFunction::IsReading())
    {
        // The generate-at-load flag gives loading behaviour 1, its absence 0. This must come
        // before the transfer of m_LoadingBehavior below, which brings the stored value where
        // there is one. The flag itself is then dropped, and a loaded material starts out asking
        // for all its outputs.
        m_Data.m_LoadingBehavior = (m_Data.m_Flags & kProceduralFlagGenerateAtLoad) != 0 ? 1 : 0;
        m_Data.m_Flags = (m_Data.m_Flags & ~uint32_t(kProceduralFlagGenerateAtLoad | kProceduralFlagCacheStale)) |
                         kProceduralFlagGenerateAll;
    }
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
    // A material without a prototype name goes by its own name, which SetupTextures passes to the
    // package to find the outputs.
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
    // Has to follow the transfer of the flags and inputs: it judges the inputs and adds the broken
    // flag, which reading m_Flags afterwards would overwrite.
    if constexpr (TransferFunction::IsReading())
        CheckStoredData();
}

// Keeps the first fault found, the loading behaviour before the inputs in their order, and starts
// afresh on every read. It adds the broken flag but does not clear it, so a material stored as
// broken stays so even when no fault is found.
void ProceduralMaterial::CheckStoredData()
{
    m_StoredDataFault.clear();
    m_StoredDataFaultReported = false;
    // Behaviours 0 to 5 are known; -1 or 6 is a fault.
    if (m_Data.m_LoadingBehavior < 0 || m_Data.m_LoadingBehavior > 5)
        m_StoredDataFault = FormatString("loading behaviour %d is unknown", m_Data.m_LoadingBehavior);
    for (const SubstanceInput& input : m_Data.m_Inputs)
    {
        if (!m_StoredDataFault.empty())
            break;
        // An enumeration without items is refused because SetInput would have no list to check a
        // value against and no first item to fall back to.
        if (!IsSupportedSubstanceInternalType(input.internalType))
            m_StoredDataFault =
                FormatString("input '%s' has kit type %d, which is not supported", input.name.c_str(), input.internalType);
        else if (input.type == kSubstanceTypeEnumeration && input.enumValues.empty())
            m_StoredDataFault = FormatString("enumeration input '%s' has no items", input.name.c_str());
    }
    if (m_StoredDataFault.empty())
        return;
    // Broken materials are skipped by the queue, the linker and input setting.
    m_Data.m_Flags |= kProceduralFlagBroken;
    m_StoredDataFaultReported = true;
    ErrorString(FormatString("ProceduralMaterial '%s' is broken: %s", GetName(), m_StoredDataFault.c_str()));
}

// Takes this object's ID out of the system while the object still exists: first the registration
// under its linked handle, then the entry in the animated list.
void ProceduralMaterial::PrepareForDestroy()
{
    Super::PrepareForDestroy();
    ReleaseSubstance();
    if ((m_Data.m_Flags & kProceduralFlagAnimated) != 0)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveAnimated(GetInstanceID());
}

void ProceduralMaterial::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // The ID is kept unsigned, so a negative one wraps: -2 is held as 4294967294.
    m_Data.instanceID = uint32_t(GetInstanceID());
    SubstanceSystem* system = GetSubstanceSystem();
    // Objects of the same file may wake after this one: a package or texture not there yet
    // is waited for until the system's next update.
    if (system != nullptr && !m_SetupDeferred && !AreReferencesReady())
    {
        m_SetupDeferred = true;
        system->DeferSetup(GetInstanceID());
        return;
    }
    m_SetupDeferred = false;
    FinishAwake();
}

// A null reference counts as ready; only one that names an object which cannot be found holds the
// setup back.
bool ProceduralMaterial::AreReferencesReady() const
{
    if (!m_SubstancePackage.IsNull() && Resolve(m_SubstancePackage) == nullptr)
        return false;
    for (const PPtr<ProceduralTexture>& texture : m_Textures)
        if (!texture.IsNull() && Resolve(texture) == nullptr)
            return false;
    return true;
}

void ProceduralMaterial::FinishAwake()
{
    // Comes first because it fills m_Data.outputs, which ResolveAlphaSourceUIDs works on, and may
    // mark the material broken, which keeps it out of the queue below.
    SetupTextures();
    // The runtime properties were built when this material woke; textures of the same file
    // that woke later are bound now.
    std::vector<std::pair<FastPropertyName, ProceduralTexture*>> bound;
    // Slots and textures are matched by instance ID, so the slot's own object need not resolve.
    // The pairs are collected first and set afterwards, as SetTexture changes the material's
    // properties while this loop walks the saved ones.
    for (const auto& [name, slot] : GetSavedProperties().m_TexEnvs)
        for (const PPtr<ProceduralTexture>& texture : m_Textures)
            if (slot.m_Texture.GetInstanceID() == texture.GetInstanceID() && !texture.IsNull())
                if (ProceduralTexture* resolved = Resolve(texture))
                    bound.emplace_back(name, resolved);
    for (const auto& [name, texture] : bound)
        SetTexture(name, texture);
    ResolveAlphaSourceUIDs();
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr && IsAtStartBehavior(m_Data.m_LoadingBehavior) && !IsBroken())
    {
        // Set rather than raised: a material that wakes again starts over with one generation
        // outstanding.
        m_PendingGenerations = 1;
        system->QueueSubstance(*this, false);
    }
    // Separate from the test above: an animated material joins the list whether or not it
    // generates at start.
    if (system != nullptr && (m_Data.m_Flags & kProceduralFlagAnimated) != 0)
        system->AddAnimated(*this);
}

// Passes null on when the package does not resolve, so earlier package data does not stay
// attached. SetInput needs it after ReleaseSubstance, which drops that data.
SubstanceArchive* ProceduralMaterial::AttachPackageData()
{
    SubstanceArchive* package = Resolve(m_SubstancePackage);
    m_Data.SetPackageData(package != nullptr ? package->GetPackageData() : nullptr);
    return package;
}

// Changes the reference only; m_Data keeps its package data until SetupTextures or
// AttachPackageData runs.
void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    m_SubstancePackage = package;
}

// Attaches the package's data, records the textures of the image inputs and describes each output
// at the index of its texture in m_Textures. It stops at the first missing texture or unknown
// output and marks the material broken, leaving the later outputs unfilled. With no textures it
// returns before touching the package data.
void ProceduralMaterial::SetupTextures()
{
    if (m_Textures.empty())
        return;
    SubstanceArchive* package = Resolve(m_SubstancePackage);
    SubstancePackageData* packageData = package != nullptr ? package->GetPackageData() : nullptr;
    if (package == nullptr || packageData == nullptr)
    {
        // The ID is read before the reference is cleared, so the message can still name it.
        const int32_t packageID = m_SubstancePackage.GetInstanceID();
        m_SubstancePackage = nullptr;
        // A bake-and-discard material shows its baked textures and generates nothing in the
        // running game, so a missing package does not break it.
        if (!IsBakeAndDiscard(m_Data.m_LoadingBehavior))
        {
            // A refused assembly was reported by its package.
            if (package == nullptr)
                ErrorStringObject(FormatString("ProceduralMaterial '%s' finds no package (%d); it is broken", GetName(), packageID),
                                  GetInstanceID());
            MarkBroken();
        }
        return;
    }
    m_Data.SetPackageData(packageData);
    // Counts image inputs only: for the inputs number, image, number, image, the textures of
    // inputs 1 and 3 go to inputImages 0 and 1. An image input without a texture still takes its
    // place, with ID 0, so the later ones do not shift.
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        Texture2D* texture = Resolve(input.value.texture);
        if (texture == nullptr)
            input.value.texture = nullptr;
        if (imageIndex >= m_Data.inputImages.size())
            m_Data.inputImages.resize(imageIndex + 1);
        m_Data.inputImages[imageIndex].textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        ++imageIndex;
    }
    m_Data.outputs.resize(m_Textures.size());
    const std::set<uint32_t> known = package->GetOutputUIDs(m_Data.m_PrototypeName);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = Resolve(m_Textures[i]);
        if (texture == nullptr)
        {
            m_Textures[i] = nullptr;
            m_Data.outputs[i] = ProceduralOutputDesc();
            MarkBroken();
            return;
        }
        m_Data.outputs[i] = texture->GetOutputForMaterial();
        // The first material to claim a texture keeps it. A clone that still shares its source's
        // textures passes here without taking them over.
        if (texture->GetCachedMaterial() == nullptr)
            texture->SetSubstanceMaterial(this);
        // An output the package does not make would never be produced.
        if (known.count(m_Data.outputs[i].PackageUID()) == 0)
        {
            ErrorString(FormatString("ProceduralMaterial '%s' names output %u, which its package's prototype '%s' "
                                     "does not have",
                                     GetName(), m_Data.outputs[i].PackageUID(), m_Data.m_PrototypeName.c_str()));
            MarkBroken();
            return;
        }
    }
}

// Used where earlier results no longer count: after a release, new textures, a stale cache or a
// changed texture limit.
void ProceduralMaterial::MarkInputsDirty()
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputDirty;
}

// Takes one of two ways: a clone that still shares textures first gets its own and is queued for
// linking, any other material is queued for generation directly. In a running game
// bake-and-discard stops both.
void ProceduralMaterial::RebuildTextures()
{
    SubstanceSystem* system = GetSubstanceSystem();
    const bool frozenByMode = IsGameRunning() && IsBakeAndDiscard(m_Data.m_LoadingBehavior);
    if ((m_Data.m_Flags & kProceduralFlagCloneTextures) != 0)
    {
        // Cleared before the mode is tested, so a clone stopped by its mode goes on showing its
        // source's textures and later calls take the ordinary way.
        m_Data.m_Flags &= ~uint32_t(kProceduralFlagCloneTextures);
        if (frozenByMode)
            return;
        // Each copy belongs to this material from the start. A null entry stays null, and
        // SetupTextures below then marks the material broken.
        for (PPtr<ProceduralTexture>& entry : m_Textures)
            if (ProceduralTexture* source = entry)
                entry = ProceduralTexture::Clone(*source, *this);
        MarkInputsDirty();
        m_Data.m_Flags |= kProceduralFlagGenerateAll;
        // The outputs still describe the source's textures, so they are filled again from the
        // copies, with the copies' instance IDs.
        SetupTextures();
        // The rebuild itself counts as the request such a material waits for.
        if (IsOnRequestBehavior(m_Data.m_LoadingBehavior))
            m_Data.m_Flags |= kProceduralFlagRequested;
        if (system != nullptr && !system->QueueLink(*this))
            ++m_PendingGenerations;
        return;
    }
    if (frozenByMode)
        return;
    // Raised before the material is queued, so the count already includes this generation when the
    // system takes it up.
    ++m_PendingGenerations;
    if (system != nullptr)
        system->QueueSubstance(*this, false);
}

// Names win over labels: the second pass runs only when no input has the name, and the first match
// is returned. The pointer leads into m_Inputs and does not outlast a change of that list, such as
// the one ApplyData makes.
SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.name == name)
            return &input;
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

// Only the bake-and-discard case warns. An unknown name or a broken material is passed over in
// silence.
void ProceduralMaterial::SetInputValue(const char* name, const SubstanceValue& value)
{
    if (IsGameRunning() && IsBakeAndDiscard(m_Data.m_LoadingBehavior))
    {
        WarningStringObject(
            FormatString("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()),
            GetInstanceID());
        return;
    }
    SubstanceInput* input = FindInput(name);
    if (input != nullptr && !IsBroken())
        SetInput(*input, value);
}

// Brings the value into the form the input allows, stores it and marks a change. It generates
// nothing itself; that takes a RebuildTextures call.
void ProceduralMaterial::SetInput(SubstanceInput& input, const SubstanceValue& value)
{
    SubstanceValue next = value;
    // At most the four a value holds (the count's table says so; the compiler cannot see it).
    const int32_t count = std::min(SubstanceComponentCount(input.internalType), int32_t(std::size(next.scalar)));
    // Stays false for a texture input, so assigning a texture counts as a change even when it is
    // the one already set.
    bool same = false;
    if (input.type == kSubstanceTypeEnumeration && !input.enumValues.empty())
    {
        const int32_t wanted = SubstanceIntegerValue(next.scalar[0]);
        bool found = false;
        for (const SubstanceEnumItem& item : input.enumValues)
            found = found || item.value == wanted;
        // A value that is not in the list becomes the first item's: with items 1, 2 and 5, a
        // request for 3 stores 1.
        if (!found)
            next.scalar[0] = float(input.enumValues[0].value);
    }
    else
    {
        const bool integer = IsSubstanceIntegerType(input.internalType);
        for (int32_t i = 0; i < count; ++i)
        {
            float& x = next.scalar[i];
            // For positive values this rounds to the nearest whole number: 2.4 becomes 2 and 2.5
            // becomes 3.
            if (integer)
                x = std::trunc(x + 0.5f);
            if ((input.flags & kSubstanceInputClamp) != 0)
            {
                // The limits of an integer input are cut to whole numbers too, so clamping cannot
                // bring a fraction back: with a maximum of 7.9, a value of 7.6 rounds to 8 and is
                // clamped to 7.
                const float low = integer ? std::trunc(input.minimum) : input.minimum;
                const float high = integer ? std::trunc(input.maximum) : input.maximum;
                if (x < low)
                    x = low;
                else if (x > high)
                    x = high;
            }
        }
    }
    if (input.type == kSubstanceTypeTexture)
    {
        input.value.texture = next.texture;
    }
    else
    {
        same = true;
        for (int32_t i = 0; i < count; ++i)
            same = same && input.value.scalar[i] == next.scalar[i];
        // An enumeration may have a kit type with no components, yet its item value sits in
        // scalar[0]. That one is compared here, and max(count, 1) below makes sure it is stored.
        if (input.type == kSubstanceTypeEnumeration && count == 0)
            same = input.value.scalar[0] == next.scalar[0];
        if (!same)
            for (int32_t i = 0; i < std::max(count, 1); ++i)
                input.value.scalar[i] = next.scalar[i];
    }
    if (!same)
    {
        input.flags |= kSubstanceInputChanged;
        // With a caching behaviour one changed value makes the whole cached result stale, so all
        // inputs and outputs are marked, not just this input.
        if (IsCachedBehavior(m_Data.m_LoadingBehavior))
        {
            m_Data.m_Flags |= kProceduralFlagCacheStale | kProceduralFlagGenerateAll;
            MarkInputsDirty();
        }
    }
    if ((m_Data.m_Flags & kProceduralFlagConstantSizeAndSeed) != 0 && IsSizeOrSeedInput(input))
    {
        // Setting a size or seed input ends the state in which both are constant, so the existing
        // link is given up. ReleaseSubstance also drops the package data, which must be attached
        // again before the new link is queued. An on-request material is left unlinked here.
        m_Data.m_Flags &= ~uint32_t(kProceduralFlagConstantSizeAndSeed);
        ReleaseSubstance();
        AttachPackageData();
        if (!IsOnRequestBehavior(m_Data.m_LoadingBehavior))
            if (SubstanceSystem* system = GetSubstanceSystem())
                system->QueueLink(*this);
    }
}

// Rebuilds when more than the update rate, in milliseconds, has passed. At the default of 42 and a
// last update at 1.0 s, 1.03 s does nothing and 1.05 s rebuilds. A time before the last one, as
// after a restarted clock, updates at once; a rate of 0 or less turns this off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
    {
        // Takes the current time instead of adding one interval, so a long gap leads to one
        // rebuild and not to a series of them.
        m_LastAnimationTime = time;
        SubstanceValue value;
        value.scalar[0] = time;
        SetInputValue("$time", value);
        RebuildTextures();
    }
}

void ProceduralMaterial::ApplyData(ProceduralMaterialData& data)
{
    // Copied before m_Data is replaced, as the values are written back from it by position. Both
    // lists must therefore have the same order; where their lengths differ, only the shared front
    // keeps its values.
    const std::vector<SubstanceInput> previous = m_Data.m_Inputs;
    m_Data = data;
    for (size_t i = 0; i < previous.size() && i < m_Data.m_Inputs.size(); ++i)
    {
        for (int32_t c = 0; c < 4; ++c)
            m_Data.m_Inputs[i].value.scalar[c] = previous[i].value.scalar[c];
        m_Data.m_Inputs[i].value.texture = previous[i].value.texture;
    }
    for (ProceduralOutputDesc& output : m_Data.outputs)
    {
        // The lookup does not load, so an output whose texture has gone in the meantime is
        // skipped.
        ProceduralTexture* texture =
            ObjectCast<ProceduralTexture>(LookupObjectByInstanceID(output.textureInstanceID, kLookupNeverLoad));
        if (texture == nullptr)
            continue;
        texture->ApplyOutput(output);
        // Asked of the texture itself, as the processed copy may be older than what the device
        // holds now.
        output.hasData = texture->HasUploadedContent();
    }
}

ProceduralMaterial* ProceduralMaterial::Clone()
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(ProceduralMaterial), 16);
    // The label given to the constructor is the one the memory was taken from; the two have to
    // match.
    ProceduralMaterial* copy = new (memory) ProceduralMaterial(kMemBaseObject, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(copy);
    copy->Reset();
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Data.m_PrototypeName = m_Data.m_PrototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Data.m_Inputs = m_Data.m_Inputs;
    copy->m_Data.m_LoadingBehavior = m_Data.m_LoadingBehavior;
    copy->m_Data.m_Hash = m_Data.m_Hash;
    // Every other flag goes along, including broken and frozen. The constant size and seed state
    // is not inherited, and the two flags for sharing are set whatever the source had.
    copy->m_Data.m_Flags = (m_Data.m_Flags & ~uint32_t(kProceduralFlagCloneTextures | kProceduralFlagConstantSizeAndSeed |
                                                       kProceduralFlagShareLinkedData)) |
                           kProceduralFlagCloneTextures | kProceduralFlagShareLinkedData;
    copy->m_Data.SetPackageData(m_Data.packageData);
    copy->m_Data.instanceID = uint32_t(copy->GetInstanceID());
    // A copy of a frozen material keeps its texture references but gets no outputs here;
    // SetupTextures could mark it broken for want of a package.
    if ((m_Data.m_Flags & kProceduralFlagFrozen) == 0)
        copy->SetupTextures();
    return copy;
}

void ProceduralMaterial::OnMasterTextureLimitChanged(bool unload, bool reload)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindLoadedObjectsOfClass(ProceduralMaterial::kClassID, materials, false);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // Work in progress has to end before textures are unloaded underneath it.
    if (system != nullptr)
        system->WaitForProcessing();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        bool reloadThis = reload;
        if (unload)
        {
            for (PPtr<ProceduralTexture>& entry : material.m_Textures)
            {
                ProceduralTexture* texture = entry;
                if (texture == nullptr)
                    continue;
                // Only baked or generated content is unloaded. A single texture in another state,
                // such as one showing its placeholder, keeps the whole material from being
                // reloaded.
                const int32_t state = texture->GetOutputForMaterial().uploadState;
                if (state == kProceduralUploadBaked || state == kProceduralUploadGenerated)
                {
                    texture->ResetUploadedDescription();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                {
                    reloadThis = false;
                }
            }
        }
        // Set on each material, also on those that are not reloaded below.
        material.m_Data.m_Flags |= kProceduralFlagTextureLimitChanged;
        if (!(reloadThis && reload))
            continue;
        // Such a material cannot generate in the running game, so its baked data is uploaded again
        // instead.
        if (IsBakeAndDiscard(material.m_Data.m_LoadingBehavior))
        {
            for (PPtr<ProceduralTexture>& entry : material.m_Textures)
                if (ProceduralTexture* texture = entry)
                    texture->UploadToGfxDevice();
        }
        else
        {
            material.MarkInputsDirty();
            material.m_Data.m_Flags |= kProceduralFlagGenerateAll;
            material.RebuildTextures();
        }
    }
    if (system != nullptr)
        system->WaitForProcessing();
}

// A frozen material leaves through the raise, which must not return, as no value follows it. A
// caller therefore only goes on with true.
bool ProceduralMaterial::CheckNotFrozen(const char* operation) const
{
    if ((m_Data.m_Flags & kProceduralFlagFrozen) == 0)
        return true;
    RaiseInvalidOperationException(
        "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
        GetName(), operation);
}

// Unregisters before the linked data is dropped, because the handle is read from it. Nothing of
// the old link can be used again, so all inputs and outputs are marked. A second call finds no
// linked data and skips the system.
void ProceduralMaterial::ReleaseSubstance()
{
    if (m_Data.linkedData != nullptr && m_Data.linkedData->handle != nullptr)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->UnregisterMaterial(m_Data.linkedData->handle, GetInstanceID());
    m_Data.SetLinkedData(nullptr);
    m_Data.SetPackageData(nullptr);
    MarkInputsDirty();
    m_Data.m_Flags |= kProceduralFlagGenerateAll;
}

void ProceduralMaterial::ResolveAlphaSourceUIDs()
{
    for (ProceduralOutputDesc& output : m_Data.outputs)
    {
        // Nothing to do for an output without an alpha source or with one that already names its
        // package output.
        if (output.alphaSource == 0 || output.AlphaPackageUID() != 0)
            continue;
        for (const ProceduralOutputDesc& source : m_Data.outputs)
        {
            if (source.type == output.alphaSource)
            {
                // The package UID goes into the upper 32 bits and the linker UID stays in the
                // lower: 5 and 7 give 21474836487. The first output of the wanted type wins;
                // without one the value is left as it is.
                output.alphaSourceUID = (uint64_t(source.PackageUID()) << 32) | output.AlphaLinkerUID();
                break;
            }
        }
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

void RegisterProceduralMaterialClass()
{
    RegisterClass<ProceduralMaterial>();
}

// The upload argument is passed on as reload, which for materials that are not bake-and-discard
// means generating again.
void ReloadProceduralMaterials(bool unload, bool upload)
{
    ProceduralMaterial::OnMasterTextureLimitChanged(unload, upload);
}

// Gives null for a material that is not procedural, which the caller has to expect.
Talvo::Material* CloneProceduralMaterial(Talvo::Material& material)
{
    ProceduralMaterial* procedural = ObjectCast<ProceduralMaterial>(&material);
    return procedural != nullptr ? procedural->Clone() : nullptr;
}
