// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// A candidate's flags hold the class ID in the low 29 bits and three state bits above it. A
// persistent object of class 114 starts as 0x40000072 and becomes 0x60000072 once marked.
constexpr uint32_t kClassIDBits = (1u << 29) - 1;
constexpr uint32_t kMarkedBit = 1u << 29;
constexpr uint32_t kPersistentBit = 1u << 30;
constexpr uint32_t kDontUnloadBit = 1u << 31;
constexpr uint32_t kDontUnloadHideFlag = 32;
// Options of the marking transfer: read references only, skip what the editor keeps.
constexpr int32_t kMarkTransferFlags = 0x2002000;

constexpr int32_t kGameObjectClassID = 1;
constexpr int32_t kComponentClassID = 2;
constexpr int32_t kTransformClassID = 4;
constexpr int32_t kUnloadTextureClassID = 27;
constexpr int32_t kMonoBehaviourClassID = 114;
constexpr int32_t kAssetBundleClassID = 142;

// All members are null until a bridge installs its own, so every use tests the pointer first.
UnloadScriptingHooks g_UnloadScriptingHooks;

// Marked, never traversed: their references are not followed.
bool IsLeafClass(int32_t classID)
{
    // The listed IDs match exactly, while class 27 also covers everything derived from it through
    // the default case. A class derived from another listed one is traversed unless it is listed
    // itself.
    switch (classID)
    {
    case 27:
    case 28:
    case 43:
    case 78:
    case 84:
    case 89:
    case 115:
    case 117:
    case 142:
    case 147:
    case 149:
    case 150:
    case 158:
    case 171:
        return true;
    default:
        return IsDerivedFromClassID(classID, kUnloadTextureClassID);
    }
}

// Decides whether a marked candidate is queued. A game object is followed to its components only
// if it is persistent.
bool IsTraversed(uint32_t flags)
{
    const int32_t classID = static_cast<int32_t>(flags & kClassIDBits);
    if (classID == kGameObjectClassID && (flags & kPersistentBit) == 0)
        return false;
    return !IsLeafClass(classID);
}
} // namespace

void SetUnloadScriptingHooks(const UnloadScriptingHooks& hooks)
{
    g_UnloadScriptingHooks = hooks;
}

const UnloadScriptingHooks& GetUnloadScriptingHooks()
{
    return g_UnloadScriptingHooks;
}

// Marking ------------------------------------------------------------------------------------

class GarbageCollectorState
{
public:
    // The pointer is borrowed from the object map. Roots, indexMap and the pending list store
    // positions in the candidates array, so entries must not move once the root pass has finished.
    struct Candidate
    {
        Object* object;
        uint32_t flags;
    };

    GarbageCollectorState()
        : candidates(kMemGarbageCollector), roots(kMemGarbageCollector), indexMap(0, kMemGarbageCollector)
    {
        // The map reserves two keys, -1 for an empty bucket and -2 for a deleted one, so neither
        // may be inserted as an instance ID.
        indexMap.SetEmptyKey(DenseHashMap<int32_t, int32_t, InstanceIDHasher>::value_type(-1, 0));
        indexMap.SetDeletedKey(-2);
    }

    // Marks an object alive and queues it if its references have to be followed. The bit is set
    // before queuing, so a candidate is queued at most once and reference cycles come to an end.
    void Mark(int32_t instanceID, dynamic_array<int32_t>& pending)
    {
        if (instanceID == 0)
            return;
        auto found = indexMap.find(instanceID);
        // An ID is missing when the object is not loaded, was dropped in the root pass, was loaded
        // after the candidates were gathered, or is already a root; none of these needs marking.
        if (found == indexMap.end())
            return;
        Candidate& candidate = candidates[found->second];
        if ((candidate.flags & kMarkedBit) != 0)
            return;
        candidate.flags |= kMarkedBit;
        if (IsTraversed(candidate.flags))
            pending.push_back(found->second);
    }

    dynamic_array<Candidate> candidates;
    dynamic_array<int32_t> roots;
    // Counts down as roots are taken, so they are traversed from the last to the first.
    std::atomic<int32_t> remainingRoots{0};
    int32_t objectCountAtStart = 0;
    bool includeManaged = false;
    DenseHashMap<int32_t, int32_t, InstanceIDHasher> indexMap;
};

// The collector hands itself to the transfer as its ID functor, so RemapPPtrs on an object reports
// each reference to GenerateInstanceID. The state is held by reference and must outlive the
// collector.
GenericSlowGarbageCollector::GenericSlowGarbageCollector(GarbageCollectorState& state, bool includeManaged)
    : m_State(state), m_Pending(kMemGarbageCollector), m_Transfer(kMarkTransferFlags, this, false),
      m_LivenessWalk(nullptr), m_IncludeManaged(includeManaged)
{
}

// Marking is the side effect wanted here; returning the ID unchanged leaves the visited reference
// as it was.
int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    m_State.Mark(instanceID, m_Pending);
    return instanceID;
}

// The pointer must be the GenericSlowGarbageCollector that UnloadUnusedAssets passed out, since
// the cast cannot check it. The object is only marked and queued here; its references are followed
// at a later drain.
void MarkInstanceID(int32_t instanceID, void* collector)
{
    GenericSlowGarbageCollector& gc = *static_cast<GenericSlowGarbageCollector*>(collector);
    gc.GetState().Mark(instanceID, gc.GetPending());
}

// Follows the references of one candidate that is already marked. What it finds goes through Mark
// onto the pending list, so it never calls itself.
void GenericSlowGarbageCollector::Traverse(int32_t index)
{
    const GarbageCollectorState::Candidate candidate = m_State.candidates[index];
    Object& object = *candidate.object;
    const int32_t classID = static_cast<int32_t>(candidate.flags & kClassIDBits);
    const bool persistent = (candidate.flags & kPersistentBit) != 0;

    // A game object leads to its components and nothing else; the general transfer is not run on
    // it.
    if (classID == kGameObjectClassID)
    {
        GameObject& gameObject = static_cast<GameObject&>(object);
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            GenerateInstanceID(gameObject.GetComponentAtIndex(i).GetInstanceID(), 0);
        return;
    }
    // A persistent component keeps its game object, which in turn keeps its other components, so a
    // prefab referenced through one component stays whole. The owner of a run-time component is
    // not a candidate and needs no mark.
    if (IsDerivedFromClassID(classID, kComponentClassID) && persistent)
    {
        if (GameObject* owner = static_cast<Component&>(object).GetGameObjectPtr())
            GenerateInstanceID(owner->GetInstanceID(), 0);
    }
    // With managed references included, the script asset and the liveness walk take the place of
    // the transfer. Otherwise a script component falls through to RemapPPtrs like other objects.
    if (IsDerivedFromClassID(classID, kMonoBehaviourClassID) && m_IncludeManaged)
    {
        if (g_UnloadScriptingHooks.getScriptInstanceID != nullptr)
            GenerateInstanceID(g_UnloadScriptingHooks.getScriptInstanceID(object), 0);
        if (m_LivenessWalk != nullptr && g_UnloadScriptingHooks.livenessFromBehaviour != nullptr)
            g_UnloadScriptingHooks.livenessFromBehaviour(m_LivenessWalk, object);
        return;
    }
    object.RemapPPtrs(m_Transfer);
}

// Works through an explicit stack instead of recursion, so a long reference chain does not use up
// the call stack. The index is popped before Traverse, which may push onto the same array.
void GenericSlowGarbageCollector::DrainPending()
{
    while (!m_Pending.empty())
    {
        const int32_t index = m_Pending.back();
        m_Pending.pop_back();
        Traverse(index);
    }
}

namespace
{
struct CandidateCollector
{
    GarbageCollectorState* state;
};

void AddCandidate(int32_t, Object* object, void* userData)
{
    GarbageCollectorState& state = *static_cast<CandidateCollector*>(userData)->state;
    // The mask keeps the class ID out of the three state bits.
    uint32_t flags = static_cast<uint32_t>(object->GetCachedClassID()) & kClassIDBits;
    if (object->IsPersistent())
        flags |= kPersistentBit;
    if ((object->GetHideFlags() & kDontUnloadHideFlag) != 0)
        flags |= kDontUnloadBit;
    state.candidates.push_back(GarbageCollectorState::Candidate{object, flags});
}

// Returns true for a root, which is kept and followed. Setting remove instead takes the entry out
// of the candidates: it is then neither freed nor traversed by this run.
bool IsRootAndKept(GarbageCollectorState::Candidate& candidate, bool& remove)
{
    const int32_t classID = static_cast<int32_t>(candidate.flags & kClassIDBits);
    const bool persistent = (candidate.flags & kPersistentBit) != 0;
    const bool dontUnload = (candidate.flags & kDontUnloadBit) != 0;
    remove = false;
    // Run-time game objects and transforms are never freed here, and neither are asset bundles,
    // whether persistent or not.
    if ((!persistent && (classID == kGameObjectClassID || IsDerivedFromClassID(classID, kTransformClassID))) ||
        IsDerivedFromClassID(classID, kAssetBundleClassID))
    {
        remove = true;
        return false;
    }
    // Other run-time components are roots, but a script component needs a game object or the
    // don't-unload flag.
    if (!persistent && IsDerivedFromClassID(classID, kComponentClassID))
    {
        if (IsDerivedFromClassID(classID, kMonoBehaviourClassID))
            return static_cast<Component*>(candidate.object)->GetGameObjectPtr() != nullptr || dontUnload;
        return true;
    }
    // Everything else, persistent components included, is a root only through the flag and
    // otherwise needs a reference.
    return dontUnload;
}

void MarkFromManaged(int32_t instanceID, void* collector)
{
    MarkInstanceID(instanceID, collector);
}
} // namespace

// The steps depend on their order: roots are settled before the index map is built, and marking is
// complete before anything is deleted, because a candidate still unmarked at step 6 is freed.
void UnloadUnusedAssets(bool includeManaged)
{
    // The times are the log's measurements of the machine: its clock.
    const uint64_t start = GetMonotonicTimeNanoseconds();
    GarbageCollectorState state;
    state.includeManaged = includeManaged;

    // 1. Every loaded object is a candidate.
    state.objectCountAtStart = static_cast<int32_t>(GetLoadedObjectCount());
    state.candidates.reserve(static_cast<size_t>(state.objectCountAtStart));
    CandidateCollector collector{&state};
    ForEachLoadedObject(&AddCandidate, &collector);

    // 2. Roots. A removed entry is replaced by the last one, examined next.
    int32_t count = static_cast<int32_t>(state.candidates.size());
    // With four entries and entry 1 removed, entry 3 moves into slot 1, count drops to 3 and slot
    // 1 is examined again, so i must not advance.
    for (int32_t i = 0; i < count;)
    {
        GarbageCollectorState::Candidate& candidate = state.candidates[i];
        bool remove = false;
        if (IsRootAndKept(candidate, remove))
        {
            candidate.flags |= kMarkedBit;
            if (IsTraversed(candidate.flags))
                state.roots.push_back(i);
        }
        if (remove)
        {
            // The moved entry comes from the end, so the positions already stored in roots, all
            // below i, stay valid.
            state.candidates[i] = state.candidates[count - 1];
            --count;
            continue;
        }
        ++i;
    }
    state.candidates.resize(static_cast<size_t>(count));
    const uint64_t afterFind = GetMonotonicTimeNanoseconds();

    // 3. Instance ID to candidate, for the objects not yet known to be alive.
    state.indexMap.reserve(static_cast<size_t>(count) * 2);
    // Roots are left out, so a reference to one ends at the failed lookup in Mark.
    for (int32_t i = 0; i < count; ++i)
    {
        if ((state.candidates[i].flags & kMarkedBit) == 0)
            state.indexMap.insert(std::make_pair(state.candidates[i].object->GetInstanceID(), i));
    }
    const uint64_t afterMapping = GetMonotonicTimeNanoseconds();

    // 4. Mark.
    GenericSlowGarbageCollector gc(state, includeManaged);
    // Game managers are alive by definition and are marked by ID; an empty slot gives null and is
    // skipped.
    for (int32_t slot = 0; slot < kGlobalGameManagerSlotCount; ++slot)
    {
        if (GameManager* manager = FindGameManager(slot))
            MarkInstanceID(manager->GetInstanceID(), &gc);
    }
    // No candidate is queued twice, so count entries are enough for all the marking that follows.
    gc.GetPending().reserve(static_cast<size_t>(count));
    const bool managed = includeManaged && g_UnloadScriptingHooks.livenessBegin != nullptr;
    // The walk is opened before any traversal because Traverse passes script components to it.
    if (managed)
        gc.SetLivenessWalk(g_UnloadScriptingHooks.livenessBegin(count, &MarkFromManaged, &gc));
    // The callbacks add their own roots through MarkInstanceID with this collector.
    GetEngineEventCallbacks().collectSceneRoots.Invoke(static_cast<void*>(&gc));
    if (managed && gc.GetLivenessWalk() != nullptr && g_UnloadScriptingHooks.livenessFromStatics != nullptr)
        g_UnloadScriptingHooks.livenessFromStatics(gc.GetLivenessWalk());
    gc.DrainPending();
    state.remainingRoots.store(static_cast<int32_t>(state.roots.size()));
    for (;;)
    {
        // fetch_sub returns the value before the subtraction: three roots give positions 2, 1 and
        // 0, then -1 ends the loop.
        const int32_t next = state.remainingRoots.fetch_sub(1) - 1;
        if (next < 0)
            break;
        gc.Traverse(state.roots[next]);
        // Draining after each root keeps the pending list short.
        gc.DrainPending();
    }
    // The managed walk hands over what it finds in batches, the last one as it ends: the
    // objects named then are traversed too (a prefab held only by a script field keeps its
    // components), under a new walk for the script components among them, until nothing new
    // is found.
    while (managed && gc.GetLivenessWalk() != nullptr && g_UnloadScriptingHooks.livenessEnd != nullptr)
    {
        g_UnloadScriptingHooks.livenessEnd(gc.GetLivenessWalk());
        // The ended walk must not be used again, so the pointer is cleared before anything else is
        // traversed.
        gc.SetLivenessWalk(nullptr);
        // A further round needs a newly marked candidate that has references to follow, and there
        // are finitely many, so the loop ends.
        if (gc.GetPending().empty())
            break;
        gc.SetLivenessWalk(g_UnloadScriptingHooks.livenessBegin(count, &MarkFromManaged, &gc));
        gc.DrainPending();
    }
    const uint64_t afterMark = GetMonotonicTimeNanoseconds();

    // 5. Marking must not load: such objects are not candidates and survive.
    if (static_cast<int32_t>(GetLoadedObjectCount()) != state.objectCountAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    // 6. Delete.
    dynamic_array<int32_t> unused(kMemGarbageCollector);
    dynamic_array<int32_t> behaviours(kMemGarbageCollector);
    for (const GarbageCollectorState::Candidate& candidate : state.candidates)
    {
        if ((candidate.flags & kMarkedBit) != 0)
            continue;
        // IDs are collected instead of pointers, because both the lookup below and the batch
        // deletion work by ID.
        const int32_t instanceID = candidate.object->GetInstanceID();
        unused.push_back(instanceID);
        if (IsDerivedFromClassID(static_cast<int32_t>(candidate.flags & kClassIDBits), kMonoBehaviourClassID))
            behaviours.push_back(instanceID);
    }
    // Every script instance is told before the first deletion, whether or not managed references
    // were included.
    if (g_UnloadScriptingHooks.willUnloadScriptInstance != nullptr)
    {
        for (int32_t instanceID : behaviours)
        {
            // Looked up afresh, so a behaviour that has left the map since is passed over.
            if (Object* behaviour = FindObjectInMap(instanceID))
                g_UnloadScriptingHooks.willUnloadScriptInstance(*behaviour);
        }
    }
    // Unloading leaves the objects in their files: they can be read again.
    DeleteObjectsInBatches(unused.data(), static_cast<int32_t>(unused.size()));
    const uint64_t end = GetMonotonicTimeNanoseconds();

    // The figure printed is the drop in loaded objects, not the size of the unused list: freeing
    // five while marking loaded one prints 4.
    const int32_t now = static_cast<int32_t>(GetLoadedObjectCount());
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 state.objectCountAtStart - now, now);
    // Nanoseconds become seconds in single precision and then milliseconds: 2500000 gives 0.0025 s
    // and 2.5 ms.
    auto ms = [](uint64_t from, uint64_t to)
    { return static_cast<double>(static_cast<float>((to - from) * 1e-9)) * 1000.0; };
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                 "%f ms)\n\n",
                 ms(start, end), ms(start, afterFind), ms(afterFind, afterMapping), ms(afterMapping, afterMark),
                 ms(afterMark, end));
}
