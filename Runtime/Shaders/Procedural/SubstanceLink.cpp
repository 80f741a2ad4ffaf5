/*
 * Links the assemblies behind a batch of materials into one block, opens a kit handle on it and
 * gives that handle to the materials that linked. PackSubstances runs the pass: it pushes
 * assemblies, has ShuffleOutputs build each output's channels, selects outputs, links, and then
 * finds each input's index in the new handle. While assemblies are pushed, the linker reports
 * renamed UIDs through OnLinkerUIDCollision, which writes them to the request held in
 * s_CurrentRequest. Packages carry marks for the length of a pass, and these must be cleared
 * before the next one. A material that fails is marked broken and left out, while a failure of the
 * shared steps breaks those still in the link.
 */
#include "Runtime/Shaders/Procedural/SubstanceLink.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

namespace
{
// Valid only during a pass; passes never overlap (they run on the one worker).
ProceduralMaterialData* s_CurrentRequest = nullptr;

void MarkBroken(ProceduralMaterialData& request)
{
    request.m_Flags |= kProceduralFlagBroken;
}

void MarkAllBroken(std::vector<ProceduralMaterialData*>& requests)
{
    for (ProceduralMaterialData* request : requests)
        MarkBroken(*request);
}

// Owns one linker and its context for a scope, so the many early returns of its users need no
// cleanup of their own. Open is meant to be called once: a second call would overwrite pointers
// still to be released.
struct LinkerSession
{
    loom::LinkerContext* context = nullptr;
    loom::Linker* linker = nullptr;

    bool Open(bool withCallback)
    {
        // After a failed create the pointer is set back to null, so that the destructor does not
        // release whatever the call left in it. When a later step fails the context stays set, and
        // the destructor releases it.
        if (loom::CreateLinkerContext(&context, loom::kLinkerVersion, loom::kLinkerOptions) != loom::kOk)
        {
            context = nullptr;
            return false;
        }
        if (withCallback &&
            loom::SetLinkerCallback(context, loom::kLinkerCallbackUIDCollision, &OnLinkerUIDCollision) != loom::kOk)
            return false;
        if (loom::CreateLinker(&linker, context) != loom::kOk)
        {
            linker = nullptr;
            return false;
        }
        return true;
    }
    ~LinkerSession()
    {
        // The linker was created from the context, so it goes first.
        if (linker != nullptr)
            loom::ReleaseLinker(linker);
        if (context != nullptr)
            loom::ReleaseLinkerContext(context);
    }
};

// Inputs stored without their package UIDs get them from a link of the assembly alone.
bool ResolveInputIdentifiers(ProceduralMaterialData& request, SubstanceSystem& system)
{
    SubstancePackageData* package = request.packageData;
    LinkerSession session;
    const void* bytes = nullptr;
    size_t size = 0;
    // Opened without the callback: PackSubstances has already made this request current, and a
    // collision reported by this side link must not rename anything in it.
    if (package == nullptr || !session.Open(false) ||
        loom::PushAssembly(session.linker, package->GetAssembly(), package->GetAssemblySize()) != loom::kOk ||
        loom::Link(session.linker, &bytes, &size) != loom::kOk)
        return false;
    loom::Handle* handle = nullptr;
    if (loom::CreateHandle(&handle, system.GetKitContext(), bytes, size, 0) != loom::kOk)
        return true;
    for (SubstanceInput& input : request.m_Inputs)
    {
        loom::InputDescription description{};
        // The stored index is valid for a handle on this assembly alone. PackSubstances later
        // replaces it with the index in the handle of the whole link. When no description is
        // found, the identifier stays as it was.
        if (loom::GetInputDescription(handle, input.internalIndex, &description) == loom::kOk)
            input.internalIdentifier = description.uid;
    }
    loom::ReleaseHandle(handle);
    return true;
}

void* CopyLinkedBytes(const void* bytes, size_t size)
{
    // A size of zero still allocates one byte, so null can only mean that memory ran out.
    void* copy = AllocateLabelled(size > 0 ? size : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory,
                                  __FILE__, __LINE__);
    if (copy != nullptr && size > 0)
        std::memcpy(copy, bytes, size);
    return copy;
}
} // namespace

void SetLinkerCurrentRequest(ProceduralMaterialData* request)
{
    s_CurrentRequest = request;
}

void OnLinkerUIDCollision(uint32_t kind, uint32_t oldUID, uint32_t newUID)
{
    // With no current request the report is ignored, as happens from the end of the push loop
    // onwards.
    ProceduralMaterialData* request = s_CurrentRequest;
    if (request == nullptr)
        return;
    if (kind == loom::kCollisionOutput)
    {
        for (ProceduralOutputDesc& output : request->outputs)
        {
            // The match is on the package UID, and the new value goes to the linker UID. If 10 is
            // renamed to 57, the output is still 10 in its package and 57 in the link. There is no
            // break, since one UID can be the colour of one output and the alpha source of
            // another.
            if (output.PackageUID() == oldUID)
                output.SetLinkerUID(newUID);
            if (output.AlphaPackageUID() == oldUID)
                output.SetAlphaLinkerUID(newUID);
        }
    }
    else if (kind == loom::kCollisionInput)
    {
        for (SubstanceInput& input : request->m_Inputs)
        {
            if (input.internalIdentifier == oldUID)
            {
                // The internal identifier is kept, and the linked one is what the pass later looks
                // for in the handle.
                input.linkedIdentifier = newUID;
                break;
            }
        }
    }
}

// Replaces each output by a new one whose four channels are picked from linked sources, and
// returns 0 or the linker's first error code. Outputs handled before an error keep their new UIDs,
// so the caller must give up the whole request.
uint32_t ShuffleOutputs(loom::Linker* linker, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs)
{
    for (ProceduralOutputDesc& output : outputs)
    {
        // Saved because the linker UID is overwritten below with that of the shuffled output;
        // PackSubstances passes this value to SelectOutputs.
        output.shuffleSourceUID = output.LinkerUID();
        const uint32_t src = output.shuffleSourceUID;
        loom::ShuffleDescription shuffle{};
        loom::ChannelSource rgba[4];
        if (output.recordedUsage == 3)
        {
            // The pair 1, 0 reverses a channel, as for an inverted alpha below, while 0, 1 keeps
            // it. Here red, green and blue all take channel 1 reversed, and alpha takes channel 0
            // as it is.
            for (int32_t c = 0; c < 3; ++c)
                rgba[c] = {src, 1, 1.0f, 0.0f};
            rgba[3] = {src, 0, 0.0f, 1.0f};
            shuffle.applyLevels = 1;
        }
        else if (output.recordedUsage == 4)
        {
            // Keeps the channel layout and reverses channel 1 alone.
            rgba[0] = {src, 0, 0.0f, 1.0f};
            rgba[1] = {src, 1, 1.0f, 0.0f};
            rgba[2] = {src, 2, 0.0f, 1.0f};
            rgba[3] = {src, 3, 0.0f, 1.0f};
            shuffle.applyLevels = 1;
        }
        else
        {
            // Falls back to the output's own alpha unless a separate source is recorded and has a
            // linker UID.
            const uint32_t alpha =
                output.alphaSource != 0 && output.AlphaLinkerUID() != 0 ? output.AlphaLinkerUID() : src;
            for (uint32_t c = 0; c < 3; ++c)
                rgba[c] = {src, c, 0.0f, 1.0f};
            // A grayscale source has its value in channel 0. With colour from UID 7 and a
            // grayscale alpha source 12, the alpha entry is {12, 0}; a colour source would give
            // {12, 3}.
            rgba[3] = {alpha, output.alphaSourceIsGrayscale ? 0u : 3u, 0.0f, 1.0f};
            shuffle.applyLevels = 0;
            if (output.alphaSourceIsInverted)
            {
                rgba[3].levelA = 1.0f;
                rgba[3].levelB = 0.0f;
                // Levels are otherwise off in this branch, so the reversed pair needs them
                // switched on.
                shuffle.applyLevels = 1;
            }
        }
        // ARGB32 outputs take their channels alpha first.
        if (output.engineFormat == kTexFormatARGB32)
        {
            shuffle.channels[0] = rgba[3];
            shuffle.channels[1] = rgba[0];
            shuffle.channels[2] = rgba[1];
            shuffle.channels[3] = rgba[2];
        }
        else
        {
            for (int32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = rgba[c];
        }
        uint32_t newUID = 0;
        const uint32_t code = loom::ShuffleOutput(linker, &newUID, KitFormatFromEngineFormat(output.engineFormat),
                                                  uint32_t(output.mipmaps), loom::kShuffleOption, shuffle);
        if (code != loom::kOk)
            return code;
        output.SetLinkerUID(newUID);
        if (output.alphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(output.AlphaPackageUID()) != 0)
                    input.alteredTexturesUID.insert(output.PackageUID());
    }
    return 0;
}

// Runs one link pass over the requests. Order matters throughout: UIDs are reset before the push
// that may rename them, and outputs are shuffled after it, when the names are known. The packages'
// pass marks are cleared on each way out once the push loop has run.
void PackSubstances(std::vector<ProceduralMaterialData*>& requests, SubstanceSystem& system)
{
    if (requests.empty())
        return;
    LinkerSession session;
    if (!session.Open(true))
    {
        ErrorString("Failed to initialize substance linker");
        MarkAllBroken(requests);
        return;
    }
    std::vector<ProceduralMaterialData*> linked;
    for (ProceduralMaterialData* request : requests)
    {
        // Requests skipped here keep their state and get no linked data from this pass.
        if (request->IsBroken() || IsBakeAndDiscard(request->m_LoadingBehavior))
            continue;
        SubstancePackageData* package = request->packageData;
        const int32_t materialID = int32_t(request->instanceID);
        if (package == nullptr)
        {
            MarkBroken(*request);
            continue;
        }
        // From here on, renames reported by the linker go to this request.
        SetLinkerCurrentRequest(request);
        // Undoes the UIDs that a previous pass may have left, so that this one starts from the
        // package's own.
        for (ProceduralOutputDesc& output : request->outputs)
            output.SetLinkerUID(output.PackageUID());
        // The first input stands for the rest: a zero there means that the identifiers were not
        // stored.
        if (!request->m_Inputs.empty() && request->m_Inputs[0].internalIdentifier == 0 &&
            !ResolveInputIdentifiers(*request, system))
        {
            ErrorStringObject("Failed to initialize substance linker", materialID);
            MarkBroken(*request);
            continue;
        }
        // Done after the identifiers are resolved and before the push, whose collision reports may
        // replace the value.
        for (SubstanceInput& input : request->m_Inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralOutputDesc& output : request->outputs)
            output.SetAlphaLinkerUID(output.AlphaPackageUID());
        // One push serves different prototypes of a package, but a repeated prototype needs its
        // own copy. For requests A, B, A of one package, the first pushes, B uses that copy, and
        // the second A pushes again, with clashing UIDs renamed through the callback.
        const bool push = !package->pushedInThisPass || package->pushedPrototypes.count(request->m_PrototypeName) != 0;
        if (push)
        {
            if (loom::PushAssembly(session.linker, package->GetAssembly(), package->GetAssemblySize()) != loom::kOk)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", materialID);
                MarkBroken(*request);
                continue;
            }
            package->pushedInThisPass = true;
        }
        package->pushedPrototypes.insert(request->m_PrototypeName);
        const uint32_t code = ShuffleOutputs(session.linker, request->outputs, request->m_Inputs);
        if (code != 0)
        {
            ErrorStringObject(FormatString("Failed to pack substance (ShuffleOutputs, %d)", int32_t(code)), materialID);
            MarkBroken(*request);
            continue;
        }
        if (request->Has(kProceduralFlagConstantSizeAndSeed))
        {
            for (const SubstanceInput& input : request->m_Inputs)
            {
                // Size and seed are the inputs fixed at link time; their values are converted to
                // integers first, with all four components passed.
                if (!IsSizeOrSeedInput(input))
                    continue;
                int32_t values[4];
                for (int32_t i = 0; i < 4; ++i)
                    values[i] = SubstanceIntegerValue(input.value.scalar[i]);
                if (loom::SetConstantInput(session.linker, input.linkedIdentifier, values) != loom::kOk)
                    break;
            }
        }
        linked.push_back(request);
    }
    SetLinkerCurrentRequest(nullptr);
    // Goes over all requests, not just the linked ones, because one that failed after its push has
    // marked its package as well. A mark left behind would make the next pass skip the push into
    // its new linker.
    auto endPass = [&]() {
        for (ProceduralMaterialData* request : requests)
            if (request->packageData != nullptr)
            {
                request->packageData->pushedInThisPass = false;
                request->packageData->pushedPrototypes.clear();
            }
    };
    if (linked.empty())
    {
        endPass();
        return;
    }
    if (loom::SelectOutputs(session.linker, loom::kSelectClear, 0) != loom::kOk)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        MarkAllBroken(linked);
        endPass();
        return;
    }
    // Walks backwards so that an erase moves only entries already visited: with four requests,
    // removing index 2 shifts index 3 down and leaves 1 and 0 in place.
    for (size_t i = linked.size(); i-- > 0;)
    {
        for (const ProceduralOutputDesc& output : linked[i]->outputs)
        {
            const uint32_t code = loom::SelectOutputs(session.linker, loom::kSelectOne, output.shuffleSourceUID);
            if (code != loom::kOk)
            {
                ErrorStringObject(FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)",
                                               int32_t(code)),
                                  int32_t(linked[i]->instanceID));
                MarkBroken(*linked[i]);
                linked.erase(linked.begin() + std::ptrdiff_t(i));
                // Needed at once, since linked[i] no longer names the request whose outputs are
                // being walked.
                break;
            }
        }
    }
    if (linked.empty())
    {
        endPass();
        return;
    }
    SubstanceLinkedData* data = SubstanceLinkedData::Create();
    if (data == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkAllBroken(linked);
        endPass();
        return;
    }
    ProceduralMaterialData& first = *linked[0];
    // Linked bytes are kept per prototype, so they can be shared only when the link holds a single
    // request. A block made from several materials would contain more than that name stands for.
    const bool single = linked.size() == 1 && first.Has(kProceduralFlagShareLinkedData);
    SubstancePackageData* package = first.packageData;
    const SubstancePackageData::Block* saved = single ? package->GetLinkedData(first.m_PrototypeName) : nullptr;
    if (saved != nullptr)
    {
        // Borrows the block saved by an earlier pass and skips the link step.
        data->linkedBytes = saved->bytes;
        data->linkedSize = saved->size;
        data->notOwned = true;
    }
    else
    {
        const void* bytes = nullptr;
        size_t size = 0;
        if (loom::Link(session.linker, &bytes, &size) != loom::kOk)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", int32_t(first.instanceID));
            MarkAllBroken(linked);
            data->Release();
            endPass();
            return;
        }
        if (single && package->SaveLinkedData(first.m_PrototypeName, static_cast<const uint8_t*>(bytes), size))
        {
            // Fetched again so that data points at the block the package holds, not at the bytes
            // returned by the linker.
            const SubstancePackageData::Block* block = package->GetLinkedData(first.m_PrototypeName);
            data->linkedBytes = block->bytes;
            data->linkedSize = block->size;
            data->notOwned = true;
        }
        else
        {
            if (single)
                WarningString(FormatString("Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str()));
            // The fallback when the bytes are not shared, or could not be saved: data gets a copy
            // of its own, and notOwned stays unset.
            data->linkedBytes = static_cast<uint8_t*>(CopyLinkedBytes(bytes, size));
            data->linkedSize = size;
            if (data->linkedBytes == nullptr)
            {
                ErrorString("Could not allocate memory for Substance linked data");
                MarkAllBroken(linked);
                data->Release();
                endPass();
                return;
            }
        }
    }
    if (data->notOwned)
    {
        // The package's bytes live as long as the package: hold it.
        package->AddRef();
        data->owner = package;
    }
    endPass();
    if (loom::CreateHandle(&data->handle, system.GetKitContext(), data->linkedBytes, data->linkedSize, 0) !=
        loom::kOk)
    {
        // Cleared so that the Release below does not find a handle that was never made.
        data->handle = nullptr;
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", int32_t(first.instanceID));
        MarkAllBroken(linked);
        data->Release();
        return;
    }
    for (ProceduralMaterialData* request : linked)
    {
        bool missing = false;
        for (SubstanceInput& input : request->m_Inputs)
        {
            // The old index belongs to another handle, so each input is looked up again by its
            // linked UID. The value -1 becomes 0xFFFFFFFF and means not found.
            input.internalIndex = uint32_t(-1);
            loom::InputDescription description{};
            // The number of inputs is not asked for: the scan ends at the first index without a
            // description.
            for (uint32_t index = 0; loom::GetInputDescription(data->handle, index, &description) == loom::kOk;
                 ++index)
            {
                if (description.uid == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            }
            // An input that IsSpecialConstant accepts may be absent from the handle and keeps the
            // index 0xFFFFFFFF; any other missing input breaks the material.
            if (input.internalIndex == uint32_t(-1) && !request->IsSpecialConstant(input))
                missing = true;
        }
        if (missing)
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", int32_t(request->instanceID));
            MarkBroken(*request);
            continue;
        }
        request->SetLinkedData(data);
        request->m_Flags |= kProceduralFlagLinkedThisPass;
        // Posted once per material, so materials linked together are registered with the same
        // handle under their own IDs.
        SubstanceCommand registration;
        registration.id = kSubstanceRegisterHandle;
        registration.handle = data->handle;
        registration.materialID = int32_t(request->instanceID);
        system.PostToMain(registration);
    }
    // Drops the reference this function has held since Create.
    data->Release();
}
