/*
 * Runs procedural texture generation on one worker thread and brings the results back to the main
 * thread. Main-thread calls append commands to m_MainToWorker; Update swaps that list over to an
 * idle worker, which links queued requests or generates textures and answers through
 * m_WorkerToMain. Update then runs the answers, uploads a limited number of materials and sends a
 * fence for the worker to wait on. A request copy belongs to the command that carries it, then to
 * whatever runs that command. Atomic counters of commands, outputs and fences tell when the work
 * has settled, so Update has to keep being called for anything to finish.
 */
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceCache.h"
#include "Runtime/Shaders/Procedural/SubstanceLink.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
// Set by the first SubstanceSystem constructed and cleared by that instance's destructor, so
// lookups still find the system while its leftovers are being destroyed.
SubstanceSystem* s_System = nullptr;

// Commands carry instance IDs, not pointers, because a material can go away while its command is
// under way. Callers therefore have to check for null. ID 0 gives null without a lookup, and the
// default flag finds a material without loading it.
ProceduralMaterial* FindMaterial(int32_t instanceID, int32_t flags = kLookupNeverLoad)
{
    return instanceID != 0 ? ObjectCast<ProceduralMaterial>(LookupObjectByInstanceID(instanceID, flags)) : nullptr;
}

constexpr uint64_t kMiB = 1024ull * 1024ull;
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return s_System;
}

SubstanceSystem* CreateSubstanceSystem(int32_t processorUsage)
{
    // The result of the allocation is not stored here because the constructor itself fills
    // s_System. A later call returns the existing system and ignores its processorUsage.
    if (s_System == nullptr)
        TALVO_NEW(SubstanceSystem, kMemSubstance)(processorUsage);
    return s_System;
}

void DestroySubstanceSystem()
{
    SubstanceSystem* system = s_System;
    if (system != nullptr)
        TALVO_DELETE(system, kMemSubstance);
}

// Maps a budget level to the number written into the kit's options. Levels 3 and 4 give the
// literal values 0 and 1, not MiB amounts; level 0 and unknown levels fall back to 64 MiB.
uint64_t GetSubstanceMemoryBudget(int32_t level)
{
    switch (level)
    {
        case 1:
            return 128 * kMiB;
        case 2:
            return 256 * kMiB;
        case 3:
            return 0;
        case 4:
            return 1;
        default:
            return 64 * kMiB;
    }
}

// Fills an options record of loom::kOptionsSize bytes, which the caller provides. Bytes 4 to 35
// hold one value per processor slot and bytes 72 to 79 the budget. With usage 2 and 8 processors,
// half is 4, so slots 0 to 3 get 9 and slots 4 to 31 get 1. Usage 1 leaves 9 in slot 0 alone, and
// other usages put 9 in all 32 slots.
void BuildSubstanceOptions(int32_t processorUsage, int32_t processorCount, uint64_t memoryBudget, uint8_t* record)
{
    std::memset(record, 0, loom::kOptionsSize);
    // With one processor the division gives 0; the lower bound of 1 keeps slot 0 at 9.
    const int32_t half = std::max(1, processorCount / 2);
    for (int32_t i = 0; i < 32; ++i)
    {
        const bool idle = (processorUsage == 2 && i >= half) || (processorUsage == 1 && i >= 1);
        record[4 + i] = idle ? 1 : 9;
    }
    // Copied bytewise because record is a plain byte array with no promise of alignment for a
    // 64-bit store.
    std::memcpy(record + 72, &memoryBudget, sizeof(memoryBudget));
}

SubstanceSystem::SubstanceSystem(int32_t processorUsage)
    : m_MainToWorker(kMemSubstance), m_WorkerList(kMemSubstance), m_WorkerToMain(kMemSubstance),
      m_ProcessorUsage(processorUsage)
{
    loom::ContextCallbacks callbacks;
    callbacks.allocate = &KitAllocate;
    callbacks.output = &KitOutput;
    callbacks.inputImage = &KitInputImage;
    // The kit hands this pointer back to the static callbacks, which use it to reach the instance,
    // so the system must outlive the context.
    callbacks.user = this;
    if (loom::CreateContext(&m_KitContext, callbacks) != loom::kOk)
    {
        ErrorString("Failed to initialize the Substance engine context");
        // A null context is how the destructor knows there is nothing to release. The worker is
        // started even then.
        m_KitContext = nullptr;
    }
    // Done before the worker starts, so code running on it can already find the system.
    if (s_System == nullptr)
        s_System = this;
    m_Worker.SetName("SubstanceWorker");
    // The procedural kit's generation, measured 36 KiB deep.
    m_Worker.Run(&WorkerEntry, this, platform::BuildStackSize(256 * 1024));
}

// Teardown depends on its order: the worker is stopped first, so that the lists and maps can be
// walked without locks, then pending data and handles go, and the kit context they came from is
// released last.
SubstanceSystem::~SubstanceSystem()
{
    // The flag has to be set before the signal: the worker wakes, reads it and leaves its loop.
    // The same flag ends the wait in KitInputImage, which would otherwise hold up the join because
    // no Update will serve the image any more.
    m_Quitting.store(true);
    m_WorkerSemaphore.Signal();
    m_Worker.WaitForExit();
    // What never reached the other side is dropped: requests destroyed, pixels freed.
    for (dynamic_array<SubstanceCommand>* list : {&m_MainToWorker, &m_WorkerList, &m_WorkerToMain})
    {
        for (SubstanceCommand& command : *list)
            DropCommand(command);
        list->clear_dealloc();
    }
    for (auto& [materialID, entries] : m_ResultsToIntegrate)
        for (IntegrationEntry& entry : entries)
            FreeSubstanceResult(entry.result);
    m_ResultsToIntegrate.clear();
    for (auto& [textureID, result] : m_Results)
        FreeSubstanceResult(result);
    m_Results.clear();
    for (ProceduralMaterialData* request : m_ToLink)
        ProceduralMaterialData::Destroy(request);
    m_ToLink.clear();
    m_ToLinkCount.store(0);
    if (s_System == this)
        s_System = nullptr;
    if (m_KitContext != nullptr)
        loom::ReleaseContext(m_KitContext);
    m_KitContext = nullptr;
}

// Frees whatever a command that will not run still owns: request, pixels, message text, and the
// handle if the command was there to release it. Each pointer is cleared after its release.
// RunCommand clears the same fields when it passes ownership on, so nothing is freed twice.
void SubstanceSystem::DropCommand(SubstanceCommand& command)
{
    if (command.data != nullptr)
        ProceduralMaterialData::Destroy(command.data);
    command.data = nullptr;
    FreeSubstanceResult(command.result);
    if (command.message != nullptr)
        TALVO_FREE(kMemSubstance, command.message);
    command.message = nullptr;
    // Other commands may carry a handle merely as a key, as kSubstanceRegisterHandle does, and
    // must not release it.
    if (command.id == kSubstanceReleaseHandle && command.handle != nullptr)
        loom::ReleaseHandle(command.handle);
    command.handle = nullptr;
}

void* SubstanceSystem::WorkerEntry(void* self)
{
    static_cast<SubstanceSystem*>(self)->WorkerLoop();
    return nullptr;
}

void SubstanceSystem::WorkerLoop()
{
    for (;;)
    {
        m_WorkerSemaphore.WaitForSignal();
        // Checked right after waking, so a list handed over just before shutdown is left for the
        // destructor to drop.
        if (m_Quitting.load())
            break;
        ProcessCommands(m_WorkerList, true);
        // Gives m_WorkerList back to the main thread. It has to come after ProcessCommands has
        // emptied the list, since Update swaps the list as soon as it sees 0 here.
        m_WorkerBusy.store(0);
    }
}

// Lists -------------------------------------------------------------------------------------

void SubstanceSystem::PostToWorker(const SubstanceCommand& command)
{
    // Takes no lock: m_MainToWorker belongs to the main thread, which both appends to it and swaps
    // it away. The worker must use PostToMain instead.
    m_CommandsInFlight.fetch_add(1);
    m_MainToWorker.push_back(command);
}

// Spins until m_ListLock goes from 0 to 1. It is taken on the worker side and is not reentrant, so
// a holder that called PostToMain would wait for itself forever.
void SubstanceSystem::TakeListLock()
{
    int32_t expected = 0;
    while (!m_ListLock.compare_exchange_strong(expected, 1))
    {
        // A failed exchange overwrites expected with the value it found, so it must be reset to 0
        // before the next try.
        expected = 0;
        m_LockWaiter.store(1);
        // The main thread signals when it lets the lock go; a short wait covers a signal
        // that came before the waiter flag was seen.
        if (!m_WaitSemaphore.TryWaitForSignal())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SubstanceSystem::ReleaseListLock()
{
    // No signal is needed here because the main thread does not wait for this lock; it tries once
    // per Update and otherwise leaves the list for the next one.
    m_ListLock.store(0);
}

void SubstanceSystem::PostToMain(const SubstanceCommand& command)
{
    TakeListLock();
    m_CommandsInFlight.fetch_add(1);
    m_WorkerToMain.push_back(command);
    ReleaseListLock();
}

// Sends an error to the main thread, where materials can be looked up and the message logged.
// Running the command also marks the material broken, so posting one is more than a log entry.
void SubstanceSystem::PostError(const char* message, int32_t materialID, uint32_t code)
{
    SubstanceCommand command;
    command.id = kSubstanceError;
    command.materialID = materialID;
    command.code = code;
    const size_t length = std::strlen(message);
    // The text is copied because the command outlives the caller's string. The copy is freed by
    // the error command or by DropCommand.
    command.message = static_cast<char*>(TALVO_MALLOC_ALIGNED(kMemSubstance, length + 1, 16));
    std::memcpy(command.message, message, length + 1);
    PostToMain(command);
}

void SubstanceSystem::ProcessCommands(dynamic_array<SubstanceCommand>& list, bool onWorker)
{
    // Commands processed here may append to the other list only, never to this one.
    for (size_t i = 0; i < list.size(); ++i)
    {
        RunCommand(list[i], onWorker);
        // Counted down after the command has run. Whatever it posted in turn is already counted by
        // then, so IsProcessing does not see a false zero between two steps of a chain.
        m_CommandsInFlight.fetch_sub(1);
    }
    // A list that has grown to a capacity of 33 or more gives its memory back after a burst;
    // smaller ones keep their storage for the next round. The capacity is read before clearing.
    const bool release = list.capacity() >= 33;
    list.clear();
    if (release)
        list.clear_dealloc();
}

// Runs one command on the side that received it. A case that passes data, handle or result on sets
// the field to null or empty, which marks the ownership as gone. Cases that look up materials or
// integrate results are posted to the main thread, and those that link, generate or wait for
// fences to the worker.
void SubstanceSystem::RunCommand(SubstanceCommand& command, bool onWorker)
{
    switch (command.id)
    {
        case kSubstanceRegisterHandle:
        {
            // The registry is filled here and read or erased from other paths, possibly on the
            // other thread, hence the mutex.
            Mutex::AutoLock lock(m_RegistryMutex);
            m_HandleRegistry[command.handle].insert(command.materialID);
            break;
        }
        case kSubstanceLowerBudget:
            if (command.data != nullptr && command.data->linkedData != nullptr)
                SetMemoryBudget(*command.data->linkedData, false);
            ProceduralMaterialData::Destroy(command.data);
            command.data = nullptr;
            break;
        case kSubstanceError:
        {
            ProceduralMaterial* material = FindMaterial(command.materialID);
            const char* name = material != nullptr ? material->GetName() : "INVALID";
            ErrorStringObject(FormatString("%s Material(%s) Error Code (%u)", command.message ? command.message : "",
                                           name, command.code),
                              material != nullptr ? material->GetInstanceID() : 0);
            if (material != nullptr)
                material->MarkBroken();
            TALVO_FREE(kMemSubstance, command.message);
            command.message = nullptr;
            break;
        }
        case kSubstanceLinkQueued:
            LinkQueued();
            break;
        case kSubstanceNothing:
            break;
        case kSubstanceEnableGeneration:
            m_GenerationEnabled.store(1);
            break;
        case kSubstanceGenerate:
            Generate(command.data);
            command.data = nullptr;
            break;
        case kSubstanceQueueRelease:
            // Goes back through QueueSubstance and so ends as a kSubstanceLowerBudget command for
            // the worker, behind the generate commands queued before it.
            if (ProceduralMaterial* material = FindMaterial(command.materialID))
                QueueSubstance(*material, true);
            break;
        case kSubstanceAddToLink:
            m_ToLink.push_back(command.data);
            m_ToLinkCount.store(int32_t(m_ToLink.size()));
            command.data = nullptr;
            break;
        case kSubstanceApplyAndGenerate:
        {
            ProceduralMaterial* material = ApplyDataToMaterial(command.data);
            command.data = nullptr;
            if (material != nullptr)
                QueueSubstance(*material, false);
            break;
        }
        case kSubstanceReleaseHandle:
            if (command.handle != nullptr)
                loom::ReleaseHandle(command.handle);
            command.handle = nullptr;
            break;
        case kSubstanceApply:
            ApplyDataToMaterial(command.data);
            command.data = nullptr;
            break;
        case kSubstanceResult:
            m_ResultsToIntegrate[command.materialID].push_back(IntegrationEntry{command.textureID, command.result});
            // The pixels now belong to the integration entry, so the command's copy is emptied.
            command.result = SubstanceResult{};
            // Raised before ProcessCommands counts the command down, so the output stays visible
            // to IsProcessing until it has been uploaded.
            m_OutputsPending.fetch_add(1);
            break;
        case kSubstanceWaitFence:
            if (GfxDevice* device = PeekGfxDevice())
                device->WaitOnCPUFence(command.fence);
            m_FencesPending.fetch_sub(1);
            break;
        case kSubstanceDropped:
            if (ProceduralMaterial* material = FindMaterial(command.materialID))
                material->DropPendingGeneration();
            break;
        default:
            break;
    }
    (void)onWorker;
}

// Main thread -------------------------------------------------------------------------------

void SubstanceSystem::Update(bool skipAnimation)
{
    if (!m_DeferredSetups.empty())
    {
        // Set up once what they name is awake; after a while the setup reports what is
        // missing itself.
        const std::vector<std::pair<int32_t, int32_t>> deferred = std::move(m_DeferredSetups);
        // A moved-from vector has no guaranteed content, and the loop below appends the entries
        // that must try again.
        m_DeferredSetups.clear();
        for (const auto& [id, tries] : deferred)
        {
            ProceduralMaterial* material = FindMaterial(id);
            if (material == nullptr)
                continue;
            if (material->AreReferencesReady() || tries >= kDeferredSetupTries)
                material->FinishAwake();
            else
                m_DeferredSetups.emplace_back(id, tries + 1);
        }
    }
    // However many materials were queued since the last call, one link command is posted. It lands
    // behind their kSubstanceAddToLink commands, so the pass finds them in m_ToLink. Three
    // requests thus give three adds and one link.
    if (m_LinkRequests.exchange(0) >= 1)
    {
        SubstanceCommand link;
        link.id = kSubstanceLinkQueued;
        PostToWorker(link);
    }
    int32_t unlocked = 0;
    if (m_ListLock.compare_exchange_strong(unlocked, 1))
    {
        // The list lock is held while these commands run, so nothing they call may use PostToMain
        // or PostError.
        ProcessCommands(m_WorkerToMain, false);
        m_ListLock.store(0);
        int32_t waiting = 1;
        // Wakes the worker only if it declared itself waiting, which keeps unused signals from
        // piling up on the semaphore.
        if (m_LockWaiter.compare_exchange_strong(waiting, 0))
            m_WaitSemaphore.Signal();
    }
    int32_t idle = 0;
    // The exchange from 0 to 1 claims m_WorkerList, which the worker left empty. While the worker
    // is busy, commands gather in m_MainToWorker and go over as one batch later. The swap has to
    // precede the signal.
    if (!m_MainToWorker.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_MainToWorker.swap(m_WorkerList);
        m_WorkerSemaphore.Signal();
    }
    // Served on each call, even while waiting or with animation skipped, because the worker is
    // blocked until its image arrives.
    ServiceInputImageRequest();
    // WaitForProcessing sets m_Waiting, so animated materials do not queue new work while it tries
    // to drain the old.
    if (!m_Waiting && !skipAnimation && IsGameRunning())
        UpdateAnimatedMaterials();
    IntegrateResults();
}

void SubstanceSystem::UpdateAnimatedMaterials()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const float now = float(time->GetCurTime());
    // A rebuild may change the list; walk a copy.
    const std::vector<int32_t> animated = m_Animated;
    for (int32_t id : animated)
    {
        if (ProceduralMaterial* material = FindMaterial(id))
            material->UpdateAnimation(now);
        else
            RemoveAnimated(id);
    }
}

// Uploads finished outputs for up to kSubstanceMaterialsPerUpdate materials per call, which
// spreads a large batch over several updates. The remaining entries stay in the map and are still
// counted in m_OutputsPending.
void SubstanceSystem::IntegrateResults()
{
    int32_t integrated = 0;
    while (!m_ResultsToIntegrate.empty() && integrated < kSubstanceMaterialsPerUpdate)
    {
        auto entry = m_ResultsToIntegrate.begin();
        std::vector<IntegrationEntry> results = std::move(entry->second);
        const int32_t materialID = entry->first;
        // The entry is taken out before any material code runs, so the map can change without
        // upsetting this loop.
        m_ResultsToIntegrate.erase(entry);
        ++integrated;
        ProceduralMaterial* material = FindMaterial(materialID);
        for (IntegrationEntry& each : results)
        {
            if (material != nullptr)
                if (ProceduralTexture* texture =
                        ObjectCast<ProceduralTexture>(LookupObjectByInstanceID(each.textureID, kLookupNeverLoad)))
                    texture->UploadResult(each.result);
            // Counted down even if the material or texture is gone; otherwise IsProcessing would
            // stay true for good.
            m_OutputsPending.fetch_sub(1);
        }
        if (material != nullptr)
        {
            material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralFlagLinkedThisPass));
            material->DropPendingGeneration();
        }
        // Pixels go only after every output of the material is on the device.
        for (IntegrationEntry& each : results)
            FreeSubstanceResult(each.result);
    }
    // One fence covers the batch and is inserted once the last pending output has been uploaded.
    // The worker waits on it, so the main thread does not stall for the graphics device.
    if (integrated > 0 && m_OutputsPending.load() == 0)
    {
        SubstanceCommand fence;
        fence.id = kSubstanceWaitFence;
        // Raised before the command is posted; the worker lowers it after the wait, also when
        // there is no device.
        m_FencesPending.fetch_add(1);
        GfxDevice* device = PeekGfxDevice();
        fence.fence = device != nullptr ? device->InsertCPUFence() : 0;
        PostToWorker(fence);
    }
}

// Work moves from one counter to the next, from commands to outputs to fences, and each step
// raises the next counter before the previous one reaches zero.
bool SubstanceSystem::IsProcessing() const
{
    // Deferred setups are not counted: what they wait for wakes when the load that is
    // waiting would end.
    return m_CommandsInFlight.load() > 0 || m_OutputsPending.load() > 0 || m_FencesPending.load() > 0;
}

// Drives Update until the counters are zero, sleeping a millisecond between rounds. With progress
// given, a shrinking link queue advances the bar: with a total of 10 and a scale of 0.5, a drop
// from 5 to 0 takes done from 0 to 5 and writes 0.25. A total of 0 writes 1.
void SubstanceSystem::WaitForProcessing(SubstanceProgress* progress)
{
    // Only the main thread's Update moves the lists along: elsewhere waiting would never end.
    if (!IsMainThread())
        return;
    m_Waiting = true;
    int32_t count = m_ToLinkCount.load();
    if (progress != nullptr)
        progress->total += count;
    while (IsProcessing())
    {
        Update(false);
        if (progress != nullptr)
        {
            const int32_t now = m_ToLinkCount.load();
            progress->done = std::min(progress->done + count - now, progress->total);
            count = now;
            if (progress->output != nullptr)
                *progress->output =
                    progress->total == 0 ? 1.0f : float(progress->done) * progress->scale / float(progress->total);
        }
        if (IsProcessing())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Waiting = false;
}

// Takes ownership of the request and destroys it even if the material no longer exists. The
// returned material, or null, lets kSubstanceApplyAndGenerate go straight on to queue a
// generation.
ProceduralMaterial* SubstanceSystem::ApplyDataToMaterial(ProceduralMaterialData* request)
{
    if (request == nullptr)
        return nullptr;
    ProceduralMaterial* material = FindMaterial(int32_t(request->instanceID), kLookupMayLoad);
    if (material != nullptr)
        material->ApplyData(*request);
    ProceduralMaterialData::Destroy(request);
    return material;
}

// Gives the worker its own snapshot, so later changes to the material do not race with generation.
ProceduralMaterialData* SubstanceSystem::CopyRequest(ProceduralMaterial& material)
{
    ProceduralMaterialData* request = ProceduralMaterialData::CreateCopy(material.GetData());
    // Object lookups are done here on the main thread. The worker reads hasData in ApplyOutputs to
    // find textures that must be generated even though no input changed.
    for (ProceduralOutputDesc& output : request->outputs)
        output.hasData = LookupObjectByInstanceID(output.textureInstanceID, kLookupNeverLoad) != nullptr;
    return request;
}

// Entry point for both generating a material and, with release set, lowering its handle's budget.
// A material that is not linked yet goes to QueueLink instead, and the link pass then decides
// whether a generation follows.
void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool release)
{
    if (material.IsBroken())
        return;
    if (!material.CheckNotFrozen("QueueSubstance"))
        return;
    ProceduralMaterialData& data = material.GetData();
    if (data.linkedData != nullptr && data.linkedData->handle != nullptr)
    {
        const uint32_t id = release ? kSubstanceLowerBudget : kSubstanceGenerate;
        if (release)
            ReleaseInputImagesOfHandle(data.linkedData->handle);
        // Looks for an equal command that has not been handed over yet. A budget change concerns
        // the shared linked data, so it is compared by linkedData; a generation concerns one
        // material, so it is compared by instance ID. The list the worker already holds is not
        // searched.
        for (const SubstanceCommand& pending : m_MainToWorker)
        {
            if (pending.id != id || pending.data == nullptr)
                continue;
            if (release && pending.data->linkedData == data.linkedData)
                return;
            if (!release && pending.data->instanceID == data.instanceID)
            {
                material.DropPendingGeneration();
                return;
            }
        }
        SubstanceCommand command;
        command.id = id;
        command.data = CopyRequest(material);
        PostToWorker(command);
        return;
    }
    const bool running = IsGameRunning();
    // LinkQueued applies an on-request material without generating it while the game runs; this
    // flag, copied with the request, makes it choose apply-and-generate.
    if (running && IsOnRequestBehavior(data.m_LoadingBehavior))
        data.m_Flags |= kProceduralFlagRequested;
    if (QueueLink(material) && (!running || !IsBakeAndDiscard(data.m_LoadingBehavior)))
        material.DropPendingGeneration();
}

// Returns true only if an add for this material is already waiting. A newly queued add returns
// false, as does a material that is broken or already linked.
bool SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    ProceduralMaterialData& data = material.GetData();
    if (material.IsBroken() || data.linkedData != nullptr)
        return false;
    for (const SubstanceCommand& pending : m_MainToWorker)
        if (pending.id == kSubstanceAddToLink && pending.data != nullptr && pending.data->instanceID == data.instanceID)
            return true;
    SubstanceCommand command;
    command.id = kSubstanceAddToLink;
    command.data = CopyRequest(material);
    PostToWorker(command);
    // Update turns a nonzero count into the link command; without it the request would sit in
    // m_ToLink until another material asked for a link.
    m_LinkRequests.fetch_add(1);
    return false;
}

// Keeps each ID at most once, so a material is not animated twice per update however often it is
// added.
void SubstanceSystem::AddAnimated(ProceduralMaterial& material)
{
    if ((material.GetFlags() & kProceduralFlagAnimated) == 0)
        return;
    const int32_t id = material.GetInstanceID();
    if (std::find(m_Animated.begin(), m_Animated.end(), id) == m_Animated.end())
        m_Animated.push_back(id);
}

void SubstanceSystem::RemoveAnimated(int32_t instanceID)
{
    auto found = std::find(m_Animated.begin(), m_Animated.end(), instanceID);
    if (found != m_Animated.end())
        m_Animated.erase(found);
}

void SubstanceSystem::UnregisterMaterial(loom::Handle* handle, int32_t instanceID)
{
    Mutex::AutoLock lock(m_RegistryMutex);
    auto found = m_HandleRegistry.find(handle);
    if (found != m_HandleRegistry.end())
        found->second.erase(instanceID);
}

// Returns a copy, so callers can load materials or release images without holding the registry
// mutex.
std::set<int32_t> SubstanceSystem::GetHandleMaterials(loom::Handle* handle)
{
    Mutex::AutoLock lock(m_RegistryMutex);
    auto found = m_HandleRegistry.find(handle);
    return found != m_HandleRegistry.end() ? found->second : std::set<int32_t>();
}

void SubstanceSystem::ReleaseInputImagesOfHandle(loom::Handle* handle)
{
    for (int32_t id : GetHandleMaterials(handle))
        if (ProceduralMaterial* material = FindMaterial(id, kLookupMayLoad))
            material->GetData().ReleaseInputImages();
}

// Sent as a command so that it takes effect in queue order: generations queued earlier are still
// dropped, later ones run.
void SubstanceSystem::EnableGeneration()
{
    SubstanceCommand command;
    command.id = kSubstanceEnableGeneration;
    PostToWorker(command);
}

// Main-thread half of KitInputImage. It reads the texture into a fresh RGBA32 image, stores that
// and then sets served. A request taken here gets an image in any case, with a single red pixel
// standing in for a missing or unreadable texture, so the worker is not left waiting.
void SubstanceSystem::ServiceInputImageRequest()
{
    int32_t requested = 1;
    // Turning the flag from 1 to 0 takes the request once; with no request pending there is
    // nothing to do.
    if (!m_InputImageRequest.flag.compare_exchange_strong(requested, 0))
        return;
    ProceduralMaterial* material = FindMaterial(m_InputImageRequest.materialID, kLookupMayLoad);
    const char* materialName = material != nullptr ? material->GetName() : "";
    Texture2D* texture =
        ObjectCast<Texture2D>(LookupObjectByInstanceID(m_InputImageRequest.textureID, kLookupMayLoad));
    ImageBuffer* image = nullptr;
    if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0 &&
        ImageReference::CanHoldData(texture->GetDataWidth(), texture->GetDataHeight(), kTexFormatRGBA32))
    {
        image = TALVO_NEW(ImageBuffer, kMemSubstance)(texture->GetDataWidth(), texture->GetDataHeight(),
                                                       kTexFormatRGBA32);
        if (texture->GetSharedTextureData() != nullptr && texture->ExtractImage(*image, 2, true, 0))
        {
            if (texture->GetLightmapFormat() == 3)
            {
                // Normal maps are stored with x in alpha and y in green; the kit reads rgb.
                for (int32_t y = 0; y < image->GetHeight(); ++y)
                {
                    uint8_t* row = image->GetImageData() + size_t(y) * size_t(image->GetRowBytes());
                    for (int32_t x = 0; x < image->GetWidth(); ++x)
                    {
                        uint8_t* p = row + size_t(x) * 4;
                        const float nx = p[3] / 127.5f - 1.0f;
                        const float ny = p[1] / 127.5f - 1.0f;
                        // Rounding can make x and y slightly longer than a unit vector, so the
                        // radicand is held at 0. Alpha 255 and green 128 give nx = 1 and ny of
                        // about 0.004; the radicand is negative, nz becomes 0 and blue is stored
                        // as 127.
                        const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
                        // Red must take x from alpha before alpha is overwritten with 255 below.
                        // Green already holds y and stays as it is.
                        p[0] = p[3];
                        p[2] = uint8_t(std::clamp((nz + 1.0f) * 127.5f, 0.0f, 255.0f));
                        p[3] = 255;
                    }
                }
            }
            image->FlipImageY();
            m_InputImageRequest.image = image;
            // Stored last: the worker polls served and reads image as soon as it is 1.
            m_InputImageRequest.served.store(1);
            return;
        }
        TALVO_DELETE(image, kMemSubstance);
        image = nullptr;
    }
    // A texture that was found but could not be read is reported against the texture itself. If no
    // texture was found, the red pixel is supplied without a message.
    if (texture != nullptr)
    {
        if (texture->GetSharedTextureData() == nullptr)
            ErrorStringObject(
                FormatString("ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                             materialName),
                texture->GetInstanceID());
        else
            ErrorStringObject(FormatString("ProceduralMaterial(%s): Texture input is compressed in undecompressable "
                                           "format, you should switch it to RAW, then reimport the material",
                                           materialName),
                              texture->GetInstanceID());
    }
    image = TALVO_NEW(ImageBuffer, kMemSubstance)(1, 1, kTexFormatRGBA32);
    image->ClearImage(ColorRGBA32(255, 0, 0, 255), kClearImageColor | kClearImageAlpha);
    m_InputImageRequest.image = image;
    m_InputImageRequest.served.store(1);
}

// Either thread ------------------------------------------------------------------------------

void SubstanceSystem::ReleaseHandle(loom::Handle* handle)
{
    if (handle == nullptr)
        return;
    if (IsMainThread() && m_WorkerBusy.load() != 0)
    {
        SubstanceCommand command;
        command.id = kSubstanceReleaseHandle;
        command.handle = handle;
        PostToWorker(command);
        return;
    }
    loom::ReleaseHandle(handle);
}

void SubstanceSystem::OnLinkedDataDestroyed(SubstanceLinkedData* linked)
{
    {
        Mutex::AutoLock lock(m_RegistryMutex);
        m_HandleRegistry.erase(linked->handle);
    }
    SubstanceLinkedData* expected = linked;
    // Clears the active pointer only if it still names this data, so another set that has become
    // active meanwhile is kept.
    m_ActiveLinkedData.compare_exchange_strong(expected, nullptr);
}

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    // Alignment is raised to at least 16 bytes. Running out of memory is logged and handed to the
    // kit as null.
    void* memory = AllocateLabelled(size, std::max<size_t>(alignment, 16), kMemSubstance,
                                    kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        ErrorString(FormatString("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int32_t(size)));
    return memory;
}

// Writes a new options record for the handle and runs it once. Compute does this before it pushes
// any input or output, so this run comes ahead of the request's own. A failure is logged and does
// not stop the caller.
void SubstanceSystem::SetMemoryBudget(SubstanceLinkedData& linked, bool active)
{
    if (linked.handle == nullptr)
        return;
    uint8_t record[loom::kOptionsSize];
    const uint64_t budget = GetSubstanceMemoryBudget(active ? linked.budgetLevel : linked.inactiveBudgetLevel);
    // hardware_concurrency may return 0 when the count is unknown; that is treated as one
    // processor.
    BuildSubstanceOptions(m_ProcessorUsage, int32_t(std::max(1u, std::thread::hardware_concurrency())), budget,
                          record);
    if (loom::SetOptions(linked.handle, record) != loom::kOk)
        ErrorString("Failed to set substance memory budget");
    if (loom::Run(linked.handle, 0) != loom::kOk)
        ErrorString("Failed to update substance memory budget");
}

// Makes one linked data set the active one. A previous set with a different handle is lowered to
// its inactive budget before the new one is raised, so the two do not hold the larger budget
// together. Requests sharing a handle do not trigger the lowering.
void SubstanceSystem::ActivateMemoryBudget(SubstanceLinkedData* linked)
{
    SubstanceLinkedData* previous = m_ActiveLinkedData.exchange(nullptr);
    if (previous != nullptr && linked != nullptr && previous->handle != linked->handle)
        SetMemoryBudget(*previous, false);
    if (linked != nullptr)
        SetMemoryBudget(*linked, true);
    m_ActiveLinkedData.store(linked);
}

// Worker ----------------------------------------------------------------------------------

void SubstanceSystem::LinkQueued()
{
    if (m_ToLink.empty())
        return;
    PackSubstances(m_ToLink, *this);
    const bool running = IsGameRunning();
    bool generateAny = false;
    int32_t last = 0;
    for (ProceduralMaterialData* request : m_ToLink)
    {
        SubstanceCommand command;
        command.data = request;
        // Read before the post: once the command is on the main thread's list, the request may be
        // applied and destroyed at any moment.
        last = int32_t(request->instanceID);
        const bool onRequest = IsOnRequestBehavior(request->m_LoadingBehavior);
        if (request->IsBroken() || (!request->Has(kProceduralFlagRequested) && running && onRequest))
        {
            command.id = kSubstanceApply;
        }
        else
        {
            command.id = kSubstanceApplyAndGenerate;
            generateAny = generateAny || !onRequest;
        }
        PostToMain(command);
    }
    // One release serves the pass, since its requests share a handle. It is posted after them, so
    // their generate commands are queued to the worker before the budget is lowered.
    if (generateAny)
    {
        SubstanceCommand release;
        release.id = kSubstanceQueueRelease;
        release.materialID = last;
        PostToMain(release);
    }
    // Cleared without destroying anything, because the posted commands own the requests now.
    m_ToLink.clear();
    m_ToLinkCount.store(0);
}

void SubstanceSystem::Generate(ProceduralMaterialData* request)
{
    if (request == nullptr)
        return;
    // Until kSubstanceEnableGeneration has run, requests are refused, and the main thread is told
    // so that the material drops its pending generation.
    if (m_GenerationEnabled.load() < 1)
    {
        SubstanceCommand dropped;
        dropped.id = kSubstanceDropped;
        dropped.materialID = int32_t(request->instanceID);
        PostToMain(dropped);
        ProceduralMaterialData::Destroy(request);
        return;
    }
    // KitInputImage finds the request through this field when the kit calls back during the run.
    m_CurrentRequest = request;
    for (auto& [textureID, result] : m_Results)
        FreeSubstanceResult(result);
    m_Results.clear();
    const bool ok = Compute(*request);
    const int32_t materialID = int32_t(request->instanceID);
    // The apply command and its results go over under one lock, so the main thread gets them in
    // the same pass with the apply first. The pushes and counts are written out because PostToMain
    // would try to take the lock again. Compute runs before this, as it may post errors itself.
    TakeListLock();
    SubstanceCommand apply;
    apply.id = kSubstanceApply;
    apply.data = request;
    m_CommandsInFlight.fetch_add(1);
    m_WorkerToMain.push_back(apply);
    if (ok)
    {
        for (auto& [textureID, result] : m_Results)
        {
            SubstanceCommand command;
            command.id = kSubstanceResult;
            command.materialID = materialID;
            command.textureID = textureID;
            command.result = result;
            m_CommandsInFlight.fetch_add(1);
            m_WorkerToMain.push_back(command);
        }
        // The pixels now belong to the posted commands; emptying the map keeps the cleanup below
        // from freeing them as well.
        m_Results.clear();
    }
    else
    {
        SubstanceCommand dropped;
        dropped.id = kSubstanceDropped;
        dropped.materialID = materialID;
        m_CommandsInFlight.fetch_add(1);
        m_WorkerToMain.push_back(dropped);
    }
    ReleaseListLock();
    for (auto& [textureID, result] : m_Results)
        FreeSubstanceResult(result);
    m_Results.clear();
    m_CurrentRequest = nullptr;
}

// Generates one request into m_Results. True means the request was dealt with, from the cache, by
// a run, or because it is broken; false makes Generate post a dropped command. A run that fails
// also returns true, its error having been posted.
bool SubstanceSystem::Compute(ProceduralMaterialData& request)
{
    if (request.IsBroken())
        return true;
    std::set<uint32_t> cached;
    // A full cache hit needs no kit at all, so the flags a run would have consumed are cleared
    // here. On a miss, cached names outputs that ApplyOutputs need not ask for.
    if (ReadCachedOutputs(request, m_Results, cached))
    {
        for (SubstanceInput& input : request.m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputDirty);
        request.m_Flags &= ~uint32_t(kProceduralFlagGenerateAll);
        return true;
    }
    if (request.linkedData == nullptr || request.linkedData->handle == nullptr)
        return false;
    ActivateMemoryBudget(request.linkedData);
    std::set<uint32_t> requested;
    const bool all = request.Has(kProceduralFlagGenerateAll);
    request.m_Flags &= ~uint32_t(kProceduralFlagGenerateAll);
    bool changed = false;
    // The order matters: real input values first, which also collects the outputs they alter, then
    // those outputs, then the same two steps again as hints. The dirty and changed flags survive
    // pass 0 because pass 1 reads and clears them.
    ApplyInputs(request, 0, requested, changed);
    const bool readable = request.Has(kProceduralFlagReadable);
    if (all || readable)
        for (const ProceduralOutputDesc& output : request.outputs)
            requested.insert(output.PackageUID());
    ApplyOutputs(request, 0, requested, changed, cached);
    ApplyInputs(request, 1, requested, changed);
    ApplyOutputs(request, 1, requested, changed, cached);
    // Comes after ApplyOutputs, which resets changed when it finds nothing to push; a full or
    // readable generation runs regardless.
    if (all || readable)
        changed = true;
    loom::Handle* handle = request.linkedData->handle;
    if (readable || changed)
    {
        const uint32_t code = loom::Run(handle, 0);
        if (code != loom::kOk)
            PostError("Failed to start substance computation", int32_t(request.instanceID), code);
        loom::EndRun(handle);
        // Written after the run has ended, when KitOutput has filled m_Results.
        WriteCachedOutputs(request, m_Results, cached);
        return true;
    }
    loom::EndRun(handle);
    return false;
}

// Pass 0 pushes values and adds the package UIDs of the outputs they alter to requested. Pass 1
// pushes hints, without values, and clears the flags. A special constant is not pushed in pass 0,
// but a dirty one still requests the outputs it alters.
bool SubstanceSystem::ApplyInputs(ProceduralMaterialData& request, int32_t pass, std::set<uint32_t>& requested,
                                  bool& changed)
{
    loom::Handle* handle = request.linkedData->handle;
    const int32_t materialID = int32_t(request.instanceID);
    size_t imageIndex = 0;
    for (SubstanceInput& input : request.m_Inputs)
    {
        const bool isImage = input.internalType == kSubstanceInternalImage;
        // Image inputs match inputImages by their order among the image inputs. For a float, an
        // image, an int and another image, the images get 0 and 1. The count must advance before
        // any continue, or later images would take the wrong record.
        const size_t thisImage = imageIndex;
        if (isImage)
            ++imageIndex;
        const bool special = request.IsSpecialConstant(input);
        const bool dirty = (input.flags & kSubstanceInputDirty) != 0;
        if (dirty)
            changed = true;
        else if (special)
            continue;
        if (pass == 1)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputHint)) != 0)
            {
                if ((input.flags & kSubstanceInputNeverHint) == 0)
                {
                    const uint32_t code = loom::PushInput(handle, loom::kPushHint, input.internalIndex,
                                                          uint32_t(input.internalType), nullptr);
                    if (code != loom::kOk)
                        PostError("Failed to apply substance input as hint", materialID, code);
                }
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if (dirty)
            {
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputDirty);
            }
            continue;
        }
        // Unchanged inputs are skipped here, except images, which are pushed again for each
        // request that gets this far.
        if (!dirty && (input.flags & kSubstanceInputChanged) == 0 && !isImage)
            continue;
        if (!special)
        {
            uint32_t code = loom::kOk;
            const int32_t type = input.internalType;
            if (type >= 0 && type <= 3)
            {
                code = loom::PushInput(handle, 0, input.internalIndex, uint32_t(type), input.value.scalar);
            }
            else if (IsSubstanceIntegerType(type))
            {
                // Values are kept as floats, so integer types are converted to a temporary array
                // before the push.
                int32_t values[4];
                for (int32_t i = 0; i < 4; ++i)
                    values[i] = SubstanceIntegerValue(input.value.scalar[i]);
                code = loom::PushInput(handle, 0, input.internalIndex, uint32_t(type), values);
            }
            else if (isImage)
            {
                if (thisImage >= request.inputImages.size())
                {
                    PostError("Failed to apply substance input image", materialID, 0);
                    code = loom::kOk;
                }
                else
                {
                    code = loom::PushInput(handle, 0, input.internalIndex, uint32_t(type),
                                           &request.inputImages[thisImage].descriptor);
                }
            }
            else
            {
                PostError("Unsupported substance input type", materialID, 0);
            }
            if (code != loom::kOk)
                PostError("Failed to apply substance input", materialID, 0);
        }
        requested.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
    return true;
}

// Pushes the wanted outputs that have a texture and are not cached. Two UIDs are in play:
// requested and cached use the package UID, while the kit and m_OutputMap use the one the linker
// gave.
void SubstanceSystem::ApplyOutputs(ProceduralMaterialData& request, int32_t pass, std::set<uint32_t>& requested,
                                   bool& changed, const std::set<uint32_t>& cached)
{
    if (pass == 0)
    {
        for (const ProceduralOutputDesc& output : request.outputs)
        {
            // A texture that exists in the scene without data has to be made even if no input
            // touched it.
            if (output.textureInstanceID != 0 && !output.hasData)
            {
                requested.insert(output.PackageUID());
                changed = true;
            }
        }
    }
    // Rebuilt in each pass, so that during the run it lists the outputs last pushed; KitOutput
    // discards any other.
    m_OutputMap.clear();
    std::vector<uint32_t> uids;
    for (const ProceduralOutputDesc& output : request.outputs)
    {
        if (output.textureInstanceID == 0 || requested.count(output.PackageUID()) == 0 ||
            cached.count(output.PackageUID()) != 0)
            continue;
        m_OutputMap[output.LinkerUID()] = output;
        uids.push_back(output.LinkerUID());
    }
    if (uids.empty())
    {
        // With nothing to push, requested is emptied too, so pass 1 ends here as well and changed
        // stays false. Compute then skips the run unless a full or readable generation was asked
        // for.
        requested.clear();
        changed = false;
        return;
    }
    const uint32_t flags = pass == 0 ? loom::kPushOutputs : (loom::kPushOutputs | loom::kPushHint);
    const uint32_t code = loom::PushOutputs(request.linkedData->handle, flags, uids.data(), uint32_t(uids.size()));
    if (code != loom::kOk)
        PostError("Failed to apply substance texture outputs", int32_t(request.instanceID), code);
}

// Kit callbacks -------------------------------------------------------------------------

void* SubstanceSystem::KitAllocate(size_t size, size_t alignment, void* user)
{
    return static_cast<SubstanceSystem*>(user)->OnMalloc(size, alignment);
}

// Takes ownership of the pixels the kit produced and files them under the texture's instance ID,
// from where Generate sends them to the main thread.
void SubstanceSystem::KitOutput(loom::Handle*, uint32_t outputUID, const loom::OutputResult& result, void* user)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(user);
    SubstanceResult made;
    made.pixels = result.pixels;
    made.width = result.width;
    made.height = result.height;
    made.format = result.format;
    made.further = result.layout;
    made.mipCount = result.mipCount;
    made.dataSize = size_t(loom::GetChainSize(result.format, result.width, result.height, result.mipCount));
    auto output = system->m_OutputMap.find(outputUID);
    if (output == system->m_OutputMap.end())
    {
        // An output that was not asked for has no texture to go to, so its pixels are freed here
        // rather than leaked.
        FreeSubstanceResult(made);
        return;
    }
    SubstanceResult& slot = system->m_Results[output->second.textureInstanceID];
    // A second result for the same texture replaces the first, whose pixels are freed. A new slot
    // starts out empty.
    FreeSubstanceResult(slot);
    slot = made;
}

// Called by the kit when it needs the pixels of an image input. Textures are read on the main
// thread, so this posts a request and blocks the worker until Update serves it. There is one
// request slot, which suffices because the worker waits for each image before going on.
void SubstanceSystem::KitInputImage(loom::Handle* handle, uint32_t inputIndex, loom::ImageDescription& image,
                                    void* user)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(user);
    ProceduralMaterialData* request = system->m_CurrentRequest;
    // With no generation under way there is no request to look the input up in, and the image is
    // left as the kit passed it.
    if (request == nullptr)
        return;
    // The record of the image input the kit asks for.
    size_t imageIndex = 0;
    SubstanceInputImage* record = nullptr;
    for (const SubstanceInput& input : request->m_Inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        if (input.internalIndex == inputIndex && imageIndex < request->inputImages.size())
            record = &request->inputImages[imageIndex];
        ++imageIndex;
    }
    if (record == nullptr)
        return;
    (void)handle;
    InputImageRequest& pending = system->m_InputImageRequest;
    pending.materialID = int32_t(request->instanceID);
    pending.textureID = record->textureInstanceID;
    pending.image = nullptr;
    // Reset before the flag is raised. The other way round, a quick answer could be overwritten
    // with 0 and the wait below would not end.
    pending.served.store(0);
    pending.flag.store(1);
    // The main thread's Update serves it; a system going down stops waiting.
    while (pending.served.load() == 0 && !system->m_Quitting.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Still null when shutdown ended the wait before an image was served.
    if (pending.image == nullptr)
        return;
    // The record owns the image from here on, so the one it held before is released first. The
    // descriptor points into the image's own memory and is valid only as long as the record keeps
    // that image.
    record->ReleaseImage();
    record->image = pending.image;
    pending.image = nullptr;
    record->descriptor.width = uint32_t(record->image->GetWidth());
    record->descriptor.height = uint32_t(record->image->GetHeight());
    record->descriptor.rowBytes = uint32_t(record->image->GetRowBytes());
    record->descriptor.format = 0;
    record->descriptor.pixels = record->image->GetImageData();
    image = record->descriptor;
}

namespace
{
// The player's one system: made with the engine, its worker stopped and the system gone at
// shutdown. Half of the cores generate.
InitCleanupRegistration s_SubstanceSystemRegistration([](void*) { CreateSubstanceSystem(2); },
                                                      [](void*) { DestroySubstanceSystem(); }, 0);
} // namespace
