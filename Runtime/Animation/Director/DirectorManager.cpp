/*
 * Keeps the playable graphs' bindings and drives them through the frame: time is advanced first,
 * then each phase checks its graphs and runs the callbacks that players declared. Other code hands
 * over additions, removals and destructions through atomic queues, which are drained before a
 * phase starts walking its lists. While a phase runs, m_Processing makes binding changes wait, so
 * the lists keep their size and jobs can index them directly. Player loop hooks call into the
 * single manager, and engine event callbacks reset it or tear it down. Playables are owned here
 * once queued, and are deleted only after every stored reference to them has been cleared.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
DirectorManager* gManager = nullptr;
PlayablePortPool* gPortPool = nullptr;
// Bindings to add and remove, playables made and to destroy: pushed from any thread,
// drained on the main thread at the start of every phase.
AtomicStack gAddQueue;
AtomicStack gRemoveQueue;
AtomicStack gNewPlayables;
AtomicStack gDestroyPlayables;
std::atomic<int32_t> gUniqueId{0};

// The node only carries the pointer in slot 0 and passes to the queue. Drain frees it with the
// same memory label, so the two must be changed together.
void Push(AtomicStack& queue, void* item)
{
    AtomicNode* node = TALVO_NEW(AtomicNode, kMemDirector)();
    node->_next = nullptr;
    node->SetData(0, item);
    queue.Push(node);
}

// Everything queued, oldest first.
template <typename T, typename Function>
void Drain(AtomicStack& queue, Function&& function)
{
    // PopAll detaches the whole chain, so anything pushed while the items are handled waits for
    // the next drain. The chain comes newest first: after pushing A, B, C it reads C, B, A, and
    // the loop below turns it back into A, B, C.
    AtomicNode* chain = queue.PopAll();
    AtomicNode* reversed = nullptr;
    while (chain != nullptr)
    {
        AtomicNode* next = chain->Next();
        chain->_next = reversed;
        reversed = chain;
        chain = next;
    }
    while (reversed != nullptr)
    {
        AtomicNode* next = reversed->_next;
        // The item is taken out and the node freed before the call, so the function may push to
        // the same queue or delete the item without touching this node.
        T* item = static_cast<T*>(reversed->Data(0));
        FreeLabelled(reversed, kMemDirector);
        function(item);
        reversed = next;
    }
}

// Removes the first match by moving the last element into its place, so order is not kept: taking
// A from A, B, C leaves C, B.
template <typename T>
bool SwapRemove(dynamic_array<T>& list, const T& value)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == value)
        {
            list[i] = list.back();
            list.resize(list.size() - 1);
            return true;
        }
    }
    return false;
}

void SwapRemoveEntriesOf(dynamic_array<DirectorBindingEntry>& entries, const PlayableBinding* binding)
{
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i].binding == binding)
        {
            // The index stays put after a removal, because the entry moved in from the end has not
            // been tested yet and may belong to the same binding.
            entries[i] = entries.back();
            entries.resize(entries.size() - 1);
        }
        else
        {
            ++i;
        }
    }
}

// The entry itself stays and only loses its root; CheckTopology skips entries without one.
void ForgetRoot(dynamic_array<DirectorBindingEntry>& entries, const Playable* playable)
{
    for (DirectorBindingEntry& entry : entries)
        if (entry.root == playable)
            entry.root = nullptr;
}

// A node being destroyed must not stay reachable from its neighbours.
void ForgetLinksTo(Playable& node, const Playable* gone)
{
    PlayablePorts& ports = node.GetPorts();
    for (PlayableInput& input : ports.inputs)
        if (input.source == gone)
            input.source = nullptr;
    for (PlayableOutput& output : ports.outputs)
        if (output.target == gone)
            output.target = nullptr;
}

// Shared by the game-time and fixed-time passes. The bindings pointer looks into the list's own
// storage, so the list must not grow or shrink until the jobs are done.
struct AdvanceJob
{
    PlayableBinding* const* bindings;
    float deltaTime;
    float unscaledDeltaTime;
    float fixedDeltaTime;
    float timeScale;
    bool fixed;
};

void AdvanceBinding(void* userData, unsigned index)
{
    const AdvanceJob& job = *static_cast<const AdvanceJob*>(userData);
    PlayableBinding& binding = *job.bindings[index];
    // A fixed step ignores the time mode. Otherwise mode 0 and game time take the scaled delta and
    // unscaled mode takes the unscaled one; a binding in another mode keeps a delta of 0, but its
    // frame is still advanced.
    double delta = 0.0;
    if (job.fixed)
        delta = job.fixedDeltaTime;
    else if (binding.timeMode == 0 || binding.timeMode == kDirectorTimeGame)
        delta = job.deltaTime;
    else if (binding.timeMode == kDirectorTimeUnscaled)
        delta = job.unscaledDeltaTime;
    binding.frame.Advance(delta, job.timeScale);
}

// Every index once, as jobs of neighbouring indices (waited for; a single one runs on this
// thread, as everything does when the job system is not running). A time advance or a small
// graph's check costs less than scheduling and taking a job of its own.
void RunForEach(JobForEachFunc function, void* userData, int count)
{
    if (count <= 0)
        return;
    constexpr int kMaxJobs = 16;
    constexpr int kMinIndicesPerJob = 8;
    BlockRange ranges[kMaxJobs];
    // The job count is capped at kMaxJobs because the ranges live in a fixed array on this stack.
    // They and the work record are used by the jobs, which is why the call has to wait for them.
    const int jobs =
        ConfigureBlockRanges(ranges, count, std::min(kMaxJobs, CalculateJobCountWithMinIndices(count, kMinIndicesPerJob)));
    BlockRangeJobs work{function, userData, ranges};
    RunJobForEach(&RunBlockRangeJob, &work, jobs);
}

struct TopologyJob
{
    DirectorManager* manager;
    DirectorBindingEntry* entries;
};

void ResetCallback()
{
    if (gManager != nullptr)
        gManager->Reset();
}

void ShutdownCallback()
{
    if (gManager != nullptr)
        gManager->ShutdownTeardown();
}
} // namespace

PlayableBinding::PlayableBinding()
    : players(kMemDirector), roots(kMemDirector), hashes(kMemDirector), outputPorts(kMemDirector)
{
}

DirectorManager::DirectorManager()
    : m_GameTimeBindings(kMemDirector), m_FixedTimeBindings(kMemDirector), m_ScriptCallbackTable(kMemDirector),
      m_LivePlayables(kMemDirector)
{
    for (int p = 0; p < kDirectorPhaseCount; ++p)
    {
        m_ThreadSafeEntries[p].set_memory_label(kMemDirector);
        m_MainThreadEntries[p].set_memory_label(kMemDirector);
        m_Groups[p].set_memory_label(kMemDirector);
    }
}

// The remove queue goes first, so bindings waiting to be freed are unlisted and released before
// Reset walks the lists.
DirectorManager::~DirectorManager()
{
    DrainRemoveQueue();
    Reset();
}

// During a phase the lists are being walked, partly by jobs, and growing one could move its
// storage. The binding is therefore queued and enters at the next DrainQueues.
void DirectorManager::AddBindingOrQueue(PlayableBinding* binding)
{
    if (m_Processing)
        Push(gAddQueue, binding);
    else
        AddBinding(binding);
}

void DirectorManager::AddBinding(PlayableBinding* binding)
{
    if (binding == nullptr)
        return;
    // The list decides which clock drives the binding. Only the kDirectorFixedStep phase runs on
    // fixed time; the other phases, the end of the fixed step included, are advanced with game
    // time.
    if (binding->updatePhase == kDirectorFixedStep)
        m_FixedTimeBindings.push_back(binding);
    else
        m_GameTimeBindings.push_back(binding);

    // An out-of-range phase goes to the nearest valid one, so -3 becomes 0. RemoveBinding repeats
    // this clamp to find the same list, so updatePhase must not change while the binding is
    // listed.
    const int32_t phase = std::clamp<int32_t>(binding->updatePhase, 0, kDirectorPhaseCount - 1);
    dynamic_array<DirectorCallbackDeclaration> declarations(kMemTempAlloc);
    for (size_t i = 0; i < binding->players.size(); ++i)
    {
        // players, outputPorts, roots and hashes are parallel arrays: index i describes one player
        // in each, and the last three must be at least as long as players. The entry is a copy, so
        // later changes to the binding's arrays do not reach it.
        const DirectorBindingEntry entry{binding, binding->players[i], binding->outputPorts[i], binding->roots[i],
                                         binding->hashes[i]};
        if (binding->frame.threadSafe)
            m_ThreadSafeEntries[phase].push_back(entry);
        else
            m_MainThreadEntries[phase].push_back(entry);

        declarations.clear();
        binding->players[i]->GetUpdateCallbacks(declarations);
        for (const DirectorCallbackDeclaration& declaration : declarations)
        {
            // Declarations without a callback or with a phase outside the valid range are dropped
            // rather than clamped. The declared phase may differ from the binding's own, so a
            // graph can be checked in one phase and its player called in another.
            if (declaration.callback == nullptr || declaration.phase < 0 || declaration.phase >= kDirectorPhaseCount)
                continue;
            dynamic_array<CallbackGroup>& groups = m_Groups[declaration.phase];
            CallbackGroup* group = nullptr;
            // Players that declare the same function for the same phase share a group: two of them
            // lead to one call that receives both entries.
            for (CallbackGroup& candidate : groups)
                if (candidate.callback == declaration.callback)
                    group = &candidate;
            if (group == nullptr)
            {
                group = &groups.push_back(CallbackGroup{declaration.callback, dynamic_array<DirectorBindingEntry>(kMemDirector)});
            }
            // The group pointer is used at once, because adding another group later may move the
            // array it points into.
            group->entries.push_back(entry);
        }
    }
}

void DirectorManager::RemoveBinding(PlayableBinding* binding)
{
    // The binding sits in one of the two time lists, so the second is searched only if the first
    // did not hold it. One that is in neither has no entries to remove.
    const bool listed = SwapRemove(m_GameTimeBindings, binding) || SwapRemove(m_FixedTimeBindings, binding);
    if (!listed)
        return;
    const int32_t phase = std::clamp<int32_t>(binding->updatePhase, 0, kDirectorPhaseCount - 1);
    SwapRemoveEntriesOf(m_ThreadSafeEntries[phase], binding);
    SwapRemoveEntriesOf(m_MainThreadEntries[phase], binding);
    // Groups are searched in every phase, since a player's declarations are not tied to its
    // binding's phase. An emptied group stays listed, and its callback is then called with no
    // entries.
    for (int p = 0; p < kDirectorPhaseCount; ++p)
        for (CallbackGroup& group : m_Groups[p])
            SwapRemoveEntriesOf(group.entries, binding);
}

void DirectorManager::RemovePlayer(DirectorPlayer* player)
{
    // While a phase runs its lists are being walked: the player's Stop queues the removal.
    if (m_Processing)
        return;
    // RemoveBinding reorders the lists walked here, so the matches are collected first. Only
    // bindings whose sole player is this one are taken; one with several players stays.
    dynamic_array<PlayableBinding*> doomed(kMemTempAlloc);
    for (dynamic_array<PlayableBinding*>* list : {&m_GameTimeBindings, &m_FixedTimeBindings})
        for (PlayableBinding* binding : *list)
            if (binding->players.size() == 1 && binding->players[0] == player)
                doomed.push_back(binding);
    for (PlayableBinding* binding : doomed)
        RemoveBinding(binding);
}

void DirectorManager::AdvanceGameTime(float deltaTime, float unscaledDeltaTime, float timeScale)
{
    // The pool is topped up before the early return, so this happens even when there is nothing to
    // advance.
    GetPlayablePortPool().TopUp();
    if (m_GameTimeBindings.empty())
        return;
    AdvanceJob job{m_GameTimeBindings.data(), deltaTime, unscaledDeltaTime, 0.0f, timeScale, false};
    RunForEach(&AdvanceBinding, &job, static_cast<int>(m_GameTimeBindings.size()));
}

void DirectorManager::AdvanceFixedTime(float fixedDeltaTime, float timeScale)
{
    if (m_FixedTimeBindings.empty())
        return;
    AdvanceJob job{m_FixedTimeBindings.data(), 0.0f, 0.0f, fixedDeltaTime, timeScale, true};
    RunForEach(&AdvanceBinding, &job, static_cast<int>(m_FixedTimeBindings.size()));
}

// The walk does more than compare: it calls PrepareFrameVisitor along the way, so each rooted
// graph is prepared here even when its shape is unchanged. The resulting hash is then compared
// with the one kept in the entry to detect a changed graph.
void DirectorManager::CheckTopology(DirectorBindingEntry& entry)
{
    if (entry.root == nullptr || entry.binding == nullptr)
        return;
    FrameData& frame = entry.binding->frame;
    PlayableGraphVisitor visitor;
    visitor.callback = &PrepareFrameVisitor;
    visitor.followPlaying = true;
    WalkGraph(visitor, frame, entry.root);
    // A graph deeper than the limit is reported, but the hash of the part that was walked is still
    // compared.
    if (visitor.truncated)
        ErrorString(FormatString(kGraphTooDeepError, kMaxPlayableGraphDepth));
    if (visitor.hash != entry.lastHash)
    {
        // The flag is raised before the player is told, so the frame data passed to it already
        // shows the change.
        frame.flags |= kFrameTopologyChanged;
        if (entry.player != nullptr)
            entry.player->OnGraphTopologyChanged(frame, entry.root, entry.outputPort);
        entry.lastHash = visitor.hash;
    }
}

void DirectorManager::ProcessPhase(int32_t phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    // Queued changes are applied while m_Processing is still false and nothing holds a pointer
    // into the lists. The job below takes the array's address only after this.
    DrainQueues();
    m_Processing = true;

    dynamic_array<DirectorBindingEntry>& threadSafe = m_ThreadSafeEntries[phase];
    TopologyJob job{this, threadSafe.data()};
    // The lambda captures nothing because it has to convert to a plain function pointer; its state
    // travels through userData.
    RunForEach(
        [](void* userData, unsigned index)
        {
            TopologyJob& topology = *static_cast<TopologyJob*>(userData);
            topology.manager->CheckTopology(topology.entries[index]);
        },
        &job, static_cast<int>(threadSafe.size()));
    for (DirectorBindingEntry& entry : m_MainThreadEntries[phase])
        CheckTopology(entry);

    // The callbacks run after all of this phase's graphs have been checked, so they see frames
    // that are already prepared.
    for (size_t i = 0; i < m_Groups[phase].size(); ++i)
        m_Groups[phase][i].callback(m_Groups[phase][i].entries);

    m_Processing = false;
}

void DirectorManager::FreeBinding(PlayableBinding* binding)
{
    // A handle of 0 means that there is no player data to release.
    if (binding->playerDataHandle != 0)
        ScriptingGCHandleFree(binding->playerDataHandle);
    binding->playerDataHandle = 0;
    TALVO_DELETE(binding, kMemDirector);
}

void DirectorManager::DrainRemoveQueue()
{
    Drain<PlayableBinding>(gRemoveQueue,
                           [this](PlayableBinding* binding)
                           {
                               // Unlisting comes before freeing, because the lists hold raw
                               // pointers to the binding. Without destroyRequested it is only
                               // unlisted and the memory stays with its owner.
                               RemoveBinding(binding);
                               if (binding->destroyRequested)
                                   FreeBinding(binding);
                           });
}

// Clears every place that may still point to the playable and only then deletes it. The roots in
// the entries, in the groups and in the bindings are separate copies, so each has to be cleared.
void DirectorManager::DestroyPlayableNow(Playable* playable)
{
    SwapRemove(m_LivePlayables, playable);
    // This pass reaches neighbours that are on the live list. The playable's own ports, followed
    // next, also reach linked nodes that are not on it.
    for (Playable* live : m_LivePlayables)
        ForgetLinksTo(*live, playable);
    PlayablePorts& ports = playable->GetPorts();
    for (const PlayableInput& input : ports.inputs)
        if (IsPlayableLink(input.source))
            ForgetLinksTo(*input.source, playable);
    for (const PlayableOutput& output : ports.outputs)
        if (IsPlayableLink(output.target))
            ForgetLinksTo(*output.target, playable);
    for (int p = 0; p < kDirectorPhaseCount; ++p)
    {
        ForgetRoot(m_ThreadSafeEntries[p], playable);
        ForgetRoot(m_MainThreadEntries[p], playable);
        for (CallbackGroup& group : m_Groups[p])
            ForgetRoot(group.entries, playable);
    }
    for (dynamic_array<PlayableBinding*>* list : {&m_GameTimeBindings, &m_FixedTimeBindings})
        for (PlayableBinding* binding : *list)
            for (Playable*& root : binding->roots)
                if (root == playable)
                    root = nullptr;
    playable->ReleaseScriptObject();
    TALVO_DELETE(playable, kMemDirector);
}

// Additions come before removals, so a binding queued for both ends up unlisted; the other way
// round, a freed binding would be added. For the same reason new playables are listed before the
// destroy queue is handled.
void DirectorManager::DrainQueues()
{
    Drain<PlayableBinding>(gAddQueue, [this](PlayableBinding* binding) { AddBinding(binding); });
    DrainRemoveQueue();
    Drain<Playable>(gNewPlayables, [this](Playable* playable) { m_LivePlayables.push_back(playable); });
    Drain<Playable>(gDestroyPlayables, [this](Playable* playable) { DestroyPlayableNow(playable); });
}

// Destroys the playables in two rounds: those already queued, then those still live. Bindings stay
// listed, with the roots that pointed to destroyed playables cleared. The script callback table is
// emptied too, so an index obtained earlier must not be used afterwards.
void DirectorManager::Reset()
{
    m_ScriptCallbackMap.clear();
    m_ScriptCallbackTable.clear();
    Drain<Playable>(gNewPlayables, [this](Playable* playable) { m_LivePlayables.push_back(playable); });
    Drain<Playable>(gDestroyPlayables, [this](Playable* playable) { DestroyPlayableNow(playable); });
    // A copy is walked, so the loop does not depend on the live list staying unchanged while
    // destruction is scheduled.
    dynamic_array<Playable*> live(m_LivePlayables, kMemTempAlloc);
    for (Playable* playable : live)
        ScheduleDestroy(playable);
    Drain<Playable>(gNewPlayables, [this](Playable* playable) { m_LivePlayables.push_back(playable); });
    Drain<Playable>(gDestroyPlayables, [this](Playable* playable) { DestroyPlayableNow(playable); });
}

void DirectorManager::ShutdownTeardown()
{
    // Bindings waiting for removal go first, so only players of bindings still listed are
    // notified. They are told before Reset destroys the playables.
    DrainRemoveQueue();
    for (dynamic_array<PlayableBinding*>* list : {&m_GameTimeBindings, &m_FixedTimeBindings})
        for (PlayableBinding* binding : *list)
            for (DirectorPlayer* player : binding->players)
                player->OnPlayablesReset();
    Reset();
}

// Returns a 1-based index into the callback table, or -1 if the class has none of the methods. The
// answer is stored either way, so the method search runs once per class until Reset clears the
// map.
int16_t DirectorManager::GetScriptCallbackIndex(ScriptingClassRef klass)
{
    if (klass == nullptr)
        return -1;
    if (auto found = m_ScriptCallbackMap.find(klass); found != m_ScriptCallbackMap.end())
        return found->second;

    ScriptingClassRef playableClass = GetManagedPlayableClass();
    ScriptingClassRef concrete = klass;
    // Generic classes are skipped in favour of their nearest non-generic ancestor, and the search
    // stops at the managed Playable class. If the chain runs out, the class itself is used.
    while (concrete != nullptr && concrete != playableClass && ScriptingClassIsGeneric(concrete))
        concrete = ScriptingClassGetParent(concrete);
    if (concrete == nullptr)
        concrete = klass;
    if (auto found = m_ScriptCallbackMap.find(concrete); found != m_ScriptCallbackMap.end())
    {
        m_ScriptCallbackMap[klass] = found->second;
        return found->second;
    }

    // The order of the names fixes the slots in DirectorScriptCallbacks::methods, so it must match
    // what the readers of the slots expect.
    static const char* const kNames[kScriptCallbackSlotCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                 "OnSetPlayState"};
    DirectorScriptCallbacks callbacks{};
    bool any = false;
    for (int slot = 0; slot < kScriptCallbackSlotCount; ++slot)
    {
        callbacks.methods[slot] = FindScriptingMethodBelowClass(kNames[slot], concrete, playableClass);
        any = any || callbacks.methods[slot] != nullptr;
    }
    // The index is an int16 counted from 1; past that range classes go without callbacks.
    int16_t index = -1;
    // With 32766 entries one more can be added and gets index 32767, the largest int16. After that
    // the condition fails and the class is stored with -1.
    if (any && m_ScriptCallbackTable.size() < 32767)
    {
        m_ScriptCallbackTable.push_back(callbacks);
        index = static_cast<int16_t>(m_ScriptCallbackTable.size());
    }
    // The result is stored under both classes, so another generic class with the same ancestor
    // finds it without a new search.
    m_ScriptCallbackMap[concrete] = index;
    m_ScriptCallbackMap[klass] = index;
    return index;
}

const DirectorScriptCallbacks* DirectorManager::GetScriptCallbacks(int16_t index) const
{
    // Index 1 maps to element 0, and both 0 and -1 give null. The pointer looks into a growing
    // array, so it must not be kept across the registration of another class or a Reset.
    if (index <= 0 || static_cast<size_t>(index) > m_ScriptCallbackTable.size())
        return nullptr;
    return &m_ScriptCallbackTable[static_cast<size_t>(index) - 1];
}

namespace
{
void HookAdvanceGameTime()
{
    if (gManager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the graphs stand still: both deltas are 0 and the scale is 1.
    gManager->AdvanceGameTime(time != nullptr ? time->GetDeltaTime() : 0.0f,
                              time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f,
                              time != nullptr ? time->GetTimeScale() : 1.0f);
}

void HookAdvanceFixedTime()
{
    if (gManager == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    gManager->AdvanceFixedTime(time != nullptr ? time->GetFixedDeltaTime() : 0.02f,
                               time != nullptr ? time->GetTimeScale() : 1.0f);
}

// Each phase gets its own instantiation, because a hook is a plain function without arguments and
// could not be told which phase it serves.
template <int32_t kPhase>
void HookPhase()
{
    if (gManager != nullptr)
        gManager->ProcessPhase(kPhase);
}

// The director advances graph time and processes its players at the loop's nine director
// points: time after the time manager's update and at each fixed step's start, then one
// phase after FixedUpdate, after the fixed step, after Update, after the coroutines, after
// the legacy animation, after LateUpdate and before rendering. Taken out again only while
// they are still the director's.
void ConnectDirectorFrameHooks(bool install)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The first hook speaks for all of them: if it is no longer the director's, none is cleared.
    if (!install && hooks.directorPrepareFrame != &HookAdvanceGameTime)
        return;
    hooks.directorPrepareFrame = install ? &HookAdvanceGameTime : nullptr;
    hooks.directorFixedStep = install ? &HookAdvanceFixedTime : nullptr;
    hooks.directorFixedUpdate = install ? &HookPhase<kDirectorFixedStep> : nullptr;
    hooks.directorAfterFixedStep = install ? &HookPhase<kDirectorFixedStepEnd> : nullptr;
    hooks.directorUpdate = install ? &HookPhase<kDirectorAfterUpdate> : nullptr;
    hooks.directorAnimationBegin = install ? &HookPhase<kDirectorAfterCoroutines> : nullptr;
    hooks.directorAnimationEnd = install ? &HookPhase<kDirectorAfterLegacyAnimation> : nullptr;
    hooks.directorLateUpdate = install ? &HookPhase<kDirectorAfterLateUpdate> : nullptr;
    hooks.directorAfterMessages = install ? &HookPhase<kDirectorBeforeRender> : nullptr;
}
} // namespace

// ---- Lifetime, queues and hooks -----------------------------------------------------------------

DirectorManager* GetDirectorManagerPtr()
{
    return gManager;
}

void CreateDirectorManager()
{
    if (gManager != nullptr)
        return;
    gManager = TALVO_NEW(DirectorManager, kMemDirector)();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // After a single scene load has destroyed the old scene's objects, and on leaving play.
    events.event03.Register(&ResetCallback);
    events.event24.Register(&ResetCallback);
    // First thing of the engine's clean-up.
    events.event13.Register(&ShutdownCallback);
    ConnectDirectorFrameHooks(true);
}

void DestroyDirectorManager()
{
    // The callbacks and hooks are taken out before the manager is deleted, so nothing in the loop
    // can call into it during destruction.
    if (gManager == nullptr)
        return;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.event03.Unregister(&ResetCallback);
    events.event24.Unregister(&ResetCallback);
    events.event13.Unregister(&ShutdownCallback);
    ConnectDirectorFrameHooks(false);
    TALVO_DELETE(gManager, kMemDirector);
    // Cleared only after the deletion, so code reached from the destructor still finds the
    // manager.
    gManager = nullptr;
    if (gPortPool != nullptr)
    {
        // The pool is dealt with after the manager, whose destructor destroys the playables it
        // owns; the records counted below are what remains in use after that.
        gPortPool->Teardown();
        int32_t inUse = 0;
        for (int c = 0; c < PlayablePortPool::kSizeClassCount; ++c)
            inUse += gPortPool->InUseCount(c);
        // Records still held by engine-owned nodes come back later: the pool stays for them.
        if (inUse == 0)
        {
            TALVO_DELETE(gPortPool, kMemDirector);
            gPortPool = nullptr;
        }
    }
}

// Created on first use and independent of the manager, so it can exist before the manager does and
// outlast it.
PlayablePortPool& GetPlayablePortPool()
{
    if (gPortPool == nullptr)
        gPortPool = TALVO_NEW(PlayablePortPool, kMemDirector)();
    return *gPortPool;
}

void QueueNewPlayable(Playable* playable)
{
    Push(gNewPlayables, playable);
}

void QueuePlayableDestroy(Playable* playable)
{
    Push(gDestroyPlayables, playable);
}

void QueueBindingRemoval(PlayableBinding* binding)
{
    Push(gRemoveQueue, binding);
}

int32_t GenerateDirectorUniqueId()
{
    // fetch_add returns the value before the increment, so the first id after a start or a test
    // reset is 1.
    return gUniqueId.fetch_add(1) + 1;
}

void ResetDirectorUniqueIdForTests()
{
    gUniqueId.store(0);
}


ScriptingClassRef GetManagedPlayableClass()
{
    return FindScriptingClass("TalvoEngine.dll", "TalvoEngine.Experimental.Director", "Playable");
}
