/*
 * Sorts script-owned spheres by visibility and distance during a camera's cull and hands the
 * changed states to script code. CullCullingGroups copies the registered groups' settings into job
 * data, spreads their spheres over jobs, waits for those jobs, and only then compares current with
 * previous states and sends the differences. The registry holds plain pointers while each group
 * stores its own slot, so both sides have to change together. Jobs and the event loop use raw
 * pointers into the groups, so a global depth counter and pending list postpone destruction for as
 * long as a CullingGroupCullScope is alive.
 */
#include "Runtime/Camera/Culling/CullingGroup.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

const char* const kCullingGroupNotDisposedError =
    "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely "
    "result in a crash.";

namespace
{
CullingGroupRegistry* g_Registry = nullptr;
// Number of live CullingGroupCullScope objects. Culls can nest, and only the end of the outermost
// one releases the postponed groups.
int g_CullDepth = 0;
// Null until a group is destroyed inside a cull. The list does not unregister its groups, so they
// stay in the registry until they are really deleted.
dynamic_array<CullingGroup*>* g_PendingDestruction = nullptr;

// The script gets a raw pointer into the caller's change buffer, which CullCullingGroups refills
// for the next event, so a handler has to read the records before it returns.
void SendEventsThroughScripting(CullingGroup& group, const SphereStateChange* changes, int32_t count)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes == nullptr || classes->sendEvents == nullptr)
        return;
    ScriptingInvocation invocation(classes->sendEvents);
    invocation.arguments.AddObject(ScriptingGCHandleGetTarget(group.GetManagedObject()));
    invocation.arguments.AddIntPtr(const_cast<SphereStateChange*>(changes));
    invocation.arguments.AddInt(count);
    invocation.InvokeObject();
}

CullingGroupEventSender g_EventSender = &SendEventsThroughScripting;

void InitializeRegistryCallback(void*)
{
    CreateCullingGroupRegistry();
}

void CleanupRegistryCallback(void*)
{
    DestroyCullingGroupRegistry();
}

const InitCleanupRegistration s_CullingGroupRegistration(&InitializeRegistryCallback, &CleanupRegistryCallback, 0);
} // namespace

// ---- Group ------------------------------------------------------------------------------------

CullingGroup::~CullingGroup()
{
    // A group that outlives the registry arrives here with index -1, because
    // DestroyCullingGroupRegistry clears the indices first.
    if (m_RegistryIndex != -1 && g_Registry != nullptr)
        g_Registry->Remove(*this);
    if (m_SecondManagedReference != 0)
        ScriptingGCHandleFree(m_SecondManagedReference);
    if (m_ManagedObject != 0)
        ScriptingGCHandleFree(m_ManagedObject);
}

void CullingGroup::SetBoundingSpheres(const Sphere* spheres, int32_t count)
{
    m_BoundingSpheres = spheres;
    m_SphereCount = std::max(0, count);
    // The arrays grow together and never shrink. New entries are 0 in both, so a new sphere whose
    // first cull also yields 0 causes no event. Going from 10 spheres to 4 and back to 10 finds
    // the old states of spheres 4 to 9 still in place.
    if (m_CurrentStates.size() < static_cast<size_t>(m_SphereCount))
    {
        m_CurrentStates.resize(m_SphereCount, 0);
        m_PreviousStates.resize(m_SphereCount, 0);
    }
}

void CullingGroup::SetDistanceThresholds(const float* thresholds, int32_t count)
{
    m_DistanceThresholds.clear();
    // Each threshold is repeated in four lanes so that ComputeBands can compare four spheres
    // against one vector. A count of 0 leaves the list empty, which turns band computation off.
    for (int32_t i = 0; i < count; ++i)
        m_DistanceThresholds.push_back(Vector4f(thresholds[i], thresholds[i], thresholds[i], thresholds[i]));
}

Vector3f CullingGroup::GetDistanceReferencePoint() const
{
    // The transform wins over the fixed point whenever the reference resolves to an object;
    // otherwise the last point set is used.
    if (Transform* transform = m_ReferenceTransform)
        return transform->GetPosition();
    return m_ReferencePoint;
}

uint32_t CullingGroup::GetCullingMode() const
{
    // Visibility is requested here for every group. ScheduleCullingGroupJobs takes that bit away
    // again when another camera is culling.
    return m_DistanceThresholds.empty() ? kCullingGroupTestVisibility
                                        : kCullingGroupTestVisibility | kCullingGroupComputeBands;
}

void CullingGroup::CollectChanges(bool visible, dynamic_array<SphereStateChange>& out)
{
    out.clear();
    for (int32_t i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t current = m_CurrentStates[i];
        // The visible bit of the new state alone decides which pass reports a change. Going from
        // 0x01 to 0x82 belongs to the visible pass, going from 0x82 to 0x02 to the other, and a
        // band change from 0x80 to 0x81 is a visible change too.
        if (current == m_PreviousStates[i] || ((current & kCullingGroupVisibleBit) != 0) != visible)
            continue;
        out.push_back(SphereStateChange{i, m_PreviousStates[i], current});
        // Only reported entries are brought up to date, so the call with the opposite flag still
        // finds the remaining differences.
        m_PreviousStates[i] = current;
    }
}

// ---- Registry -------------------------------------------------------------------------------

void CullingGroupRegistry::Add(CullingGroup& group)
{
    if (group.m_RegistryIndex != -1)
        return;
    group.m_RegistryIndex = static_cast<int32_t>(groups.size());
    groups.push_back(&group);
}

void CullingGroupRegistry::Remove(CullingGroup& group)
{
    const int32_t index = group.m_RegistryIndex;
    // Checking the slot's content as well as the range makes removal of an unregistered group a
    // no-op.
    if (index < 0 || index >= static_cast<int32_t>(groups.size()) || groups[index] != &group)
        return;
    CullingGroup* last = groups.back();
    groups[index] = last;
    last->m_RegistryIndex = index;
    groups.pop_back();
    // This must come after the swap: when the group is itself the last entry, the line that
    // updates last has just written the old index into it.
    group.m_RegistryIndex = -1;
}

void CullingGroupRegistry::Clear()
{
    for (CullingGroup* group : groups)
        group->m_RegistryIndex = -1;
    groups.clear();
}

CullingGroupRegistry* GetCullingGroupRegistry()
{
    return g_Registry;
}

void CreateCullingGroupRegistry()
{
    if (g_Registry == nullptr)
        g_Registry = TALVO_NEW(CullingGroupRegistry, kMemCulling)();
}

void DestroyCullingGroupRegistry()
{
    if (g_Registry == nullptr)
        return;
    // Groups still registered outlive the registry only as unregistered groups.
    g_Registry->Clear();
    TALVO_DELETE(g_Registry, kMemCulling);
    g_Registry = nullptr;
}

void SetCullingGroupEventSender(CullingGroupEventSender sender)
{
    g_EventSender = sender != nullptr ? sender : &SendEventsThroughScripting;
}

// ---- Jobs -----------------------------------------------------------------------------------

namespace
{
constexpr int kMaxCullingGroupJobs = 16;

// Snapshot of one group for the workers. The pointers lead into the caller's spheres and the
// group's own arrays, so none of those may be resized or freed before the fence is reached.
struct GroupWork
{
    const Sphere* spheres;
    int32_t firstItem;
    int32_t itemCount;
    Vector3f reference;
    const Vector4f* thresholds;
    uint32_t mode;
    int32_t bandCount;
    bool clearBeyondLastBand;
    uint8_t* states;
};

// A run of consecutive spheres from a single group. A group larger than the room left in a job is
// split into several items, and a job may hold items of many groups.
struct WorkItem
{
    int32_t firstSphere;
    int32_t sphereCount;
};

struct GroupJobRange
{
    int32_t firstItem;
    int32_t itemCount;
};

// Shared by the jobs of one cull and freed by CullingGroupCleanupJob after the last of them. The
// parameters are only pointed to, so they must outlive the jobs.
struct CullingGroupJobData
{
    const SceneCullingParameters* params;
    dynamic_array<GroupWork> groups = dynamic_array<GroupWork>(kMemTempJobAlloc);
    dynamic_array<WorkItem> items = dynamic_array<WorkItem>(kMemTempJobAlloc);
    // Parallel to items: entry i is the index in groups of the group that item i belongs to.
    dynamic_array<uint32_t> itemGroups = dynamic_array<uint32_t>(kMemTempJobAlloc);
    GroupJobRange jobs[kMaxCullingGroupJobs];
};

void ComputeBands(const GroupWork& work, int32_t first, int32_t count)
{
    // Four spheres a step, one compare per threshold; the state byte becomes the band.
    const Sphere* spheres = work.spheres + first;
    uint8_t* states = work.states + first;
    for (int32_t base = 0; base < count; base += 4)
    {
        const int32_t lanes = std::min(4, count - base);
        float v[4] = {};
        uint8_t band[4] = {};
        for (int32_t lane = 0; lane < lanes; ++lane)
        {
            const Sphere& sphere = spheres[base + lane];
            // Squared distance minus squared radius, compared directly with the stored thresholds.
            // A sphere of radius 3 at distance 5 gives 25 - 9 = 16; with thresholds 10 and 20 it
            // passes one of them and lands in band 1. A reference point inside the sphere gives a
            // negative value.
            v[lane] = SqrMagnitude(sphere.center - work.reference) - sphere.radius * sphere.radius;
        }
        for (int32_t t = 0; t < work.bandCount; ++t)
        {
            const float* threshold = &work.thresholds[t].x;
            // Lanes past the end of the range hold zeros and are compared as well, but their bands
            // are not written back.
            for (int32_t lane = 0; lane < 4; ++lane)
                band[lane] = static_cast<uint8_t>(band[lane] + (v[lane] > threshold[lane] ? 1 : 0));
        }
        for (int32_t lane = 0; lane < lanes; ++lane)
            states[base + lane] = band[lane];
    }
}

void TestVisibility(const GroupWork& work, const SceneCullingParameters& params, int32_t first, int32_t count)
{
    for (int32_t i = first; i < first + count; ++i)
    {
        const bool visible =
            IntersectSphereOptimizedPlanes(work.spheres[i], params.cullingPlanesSoA, params.cullingPlaneCount);
        // Only bit 7 changes here, so the band computed just before survives.
        work.states[i] = static_cast<uint8_t>(visible ? (work.states[i] | kCullingGroupVisibleBit)
                                                      : (work.states[i] & kCullingGroupBandMask));
    }
}

void CullingGroupJob(void* userData, unsigned jobIndex)
{
    CullingGroupJobData& data = *static_cast<CullingGroupJobData*>(userData);
    const GroupJobRange& range = data.jobs[jobIndex];
    for (int32_t item = range.firstItem; item < range.firstItem + range.itemCount; ++item)
    {
        const GroupWork& work = data.groups[data.itemGroups[item]];
        const int32_t first = data.items[item].firstSphere;
        const int32_t count = data.items[item].sphereCount;
        // Bands come first because ComputeBands overwrites the whole state byte, including the
        // visible bit that TestVisibility then sets.
        if ((work.mode & kCullingGroupComputeBands) != 0)
            ComputeBands(work, first, count);
        if ((work.mode & kCullingGroupTestVisibility) != 0)
            TestVisibility(work, *data.params, first, count);
        else if ((work.mode & kCullingGroupComputeBands) == 0)
        {
            // With neither test to run, a group of another camera keeps its band bits and loses
            // only a stale visible bit.
            for (int32_t i = first; i < first + count; ++i)
                work.states[i] &= kCullingGroupBandMask;
        }
        if (work.clearBeyondLastBand)
        {
            for (int32_t i = first; i < first + count; ++i)
            {
                // The band equals the number of thresholds passed, so a value of bandCount means
                // beyond the last one. With thresholds 10 and 20, band 2 loses its visible bit
                // while bands 0 and 1 keep theirs.
                if ((work.states[i] & kCullingGroupBandMask) >= work.bandCount)
                    work.states[i] &= kCullingGroupBandMask;
            }
        }
    }
}

void CullingGroupCleanupJob(void* userData)
{
    CullingGroupJobData* data = static_cast<CullingGroupJobData*>(userData);
    TALVO_DELETE(data, kMemTempJobAlloc);
}

// Fills the job data and schedules the jobs; no fence when there is nothing to do.
void ScheduleCullingGroupJobs(JobFence& fence, CullingGroupRegistry& registry, const SceneCullingParameters& params,
                              int32_t cameraInstanceID, const JobFence& dependsOn)
{
    if (registry.groups.empty())
        return;
    CullingGroupJobData* data = TALVO_NEW(CullingGroupJobData, kMemTempJobAlloc)();
    data->params = &params;
    int32_t total = 0;
    for (CullingGroup* group : registry.groups)
    {
        GroupWork work = {};
        work.spheres = group->GetBoundingSpheres();
        work.states = group->GetCurrentStates();
        work.mode = group->GetCullingMode();
        // Groups aimed at other cameras still get their bands updated during this cull, but not a
        // visibility result from the wrong planes.
        if (group->GetTargetCamera() != cameraInstanceID)
            work.mode &= ~static_cast<uint32_t>(kCullingGroupTestVisibility);
        if ((work.mode & kCullingGroupComputeBands) != 0)
        {
            work.reference = group->GetDistanceReferencePoint();
            // Taking the address of threshold 0 needs a non-empty list, which the band bit
            // guarantees.
            work.thresholds = reinterpret_cast<const Vector4f*>(group->GetThreshold(0));
            work.bandCount = group->GetBandCount();
            work.clearBeyondLastBand = !group->GetKeepBeyondLastBand();
        }
        data->groups.push_back(work);
        total += group->GetSphereCount();
    }
    if (total == 0)
    {
        TALVO_DELETE(data, kMemTempJobAlloc);
        return;
    }

    const int32_t jobCount = JobSystemExists() ? CalculateJobCountWithMinIndices(total, kMinSpheresPerCullingGroupJob) : 1;
    // Rounding up ensures that jobCount ranges hold all spheres: 1000 spheres over 3 jobs give 334
    // each, filled as 334, 334 and 332. Rounding down would open a fourth range.
    const int32_t perJob = (total + jobCount - 1) / jobCount;
    // Groups are cut across jobs so that many small groups share one job.
    int32_t job = 0;
    int32_t room = perJob;
    data->jobs[0] = GroupJobRange{0, 0};
    for (size_t g = 0; g < registry.groups.size(); ++g)
    {
        GroupWork& work = data->groups[g];
        work.firstItem = static_cast<int32_t>(data->items.size());
        int32_t first = 0;
        int32_t left = registry.groups[g]->GetSphereCount();
        while (left > 0)
        {
            // A new range is opened only when spheres are still left, so no empty job is scheduled
            // at the end.
            if (room == 0)
            {
                ++job;
                room = perJob;
                data->jobs[job] = GroupJobRange{static_cast<int32_t>(data->items.size()), 0};
            }
            const int32_t take = std::min(left, room);
            data->items.push_back(WorkItem{first, take});
            data->itemGroups.push_back(static_cast<uint32_t>(g));
            ++data->jobs[job].itemCount;
            first += take;
            left -= take;
            room -= take;
        }
        work.itemCount = static_cast<int32_t>(data->items.size()) - work.firstItem;
    }
    const int32_t scheduled = job + 1;
    if (!JobSystemExists())
    {
        // Without a job system the same ranges run one after another on this thread, and the data
        // is freed here since no cleanup job will do it.
        for (int32_t j = 0; j < scheduled; ++j)
            CullingGroupJob(data, static_cast<unsigned>(j));
        CullingGroupCleanupJob(data);
        return;
    }
    ScheduleJobForEachDepends(fence, &CullingGroupJob, data, scheduled, dependsOn, &CullingGroupCleanupJob);
}
} // namespace

void CullCullingGroups(CullingGroupRegistry& registry, const SceneCullingParameters& params,
                       int32_t cameraInstanceID, const JobFence& dependsOn)
{
    JobFence fence;
    ScheduleCullingGroupJobs(fence, registry, params, cameraInstanceID, dependsOn);
    // Waiting here keeps params valid for the jobs and completes the states before CollectChanges
    // reads them.
    SyncFence(fence);

    // Handlers run script code: a group they destroy is only destroyed after the cull, so
    // the registry does not change under this walk.
    dynamic_array<SphereStateChange> changes(kMemTempAlloc);
    // The size and the slot are read again on each step, so a group that a handler registers may
    // move the array without harming the walk.
    for (size_t g = 0; g < registry.groups.size(); ++g)
    {
        CullingGroup& group = *registry.groups[g];
        if (group.GetTargetCamera() != cameraInstanceID || group.IsPendingDestruction())
            continue;
        changes.reserve(static_cast<size_t>(group.GetSphereCount()));
        group.CollectChanges(true, changes);
        g_EventSender(group, changes.data(), static_cast<int32_t>(changes.size()));
        group.CollectChanges(false, changes);
        g_EventSender(group, changes.data(), static_cast<int32_t>(changes.size()));
    }
}

// ---- Destruction ------------------------------------------------------------------------------

CullingGroupCullScope::CullingGroupCullScope()
{
    ++g_CullDepth;
}

CullingGroupCullScope::~CullingGroupCullScope()
{
    if (--g_CullDepth != 0 || g_PendingDestruction == nullptr)
        return;
    // The list is detached before the deletions, so a cull that starts meanwhile would collect
    // into a list of its own.
    dynamic_array<CullingGroup*>* pending = g_PendingDestruction;
    g_PendingDestruction = nullptr;
    for (CullingGroup* group : *pending)
        TALVO_DELETE(group, kMemCulling);
    TALVO_DELETE(pending, kMemCulling);
}

bool IsCullingGroupCullRunning()
{
    return g_CullDepth != 0;
}

void DestroyCullingGroupWhenSafe(CullingGroup* group)
{
    if (group == nullptr)
        return;
    if (g_CullDepth == 0)
    {
        TALVO_DELETE(group, kMemCulling);
        return;
    }
    if (g_PendingDestruction == nullptr)
        g_PendingDestruction = TALVO_NEW(dynamic_array<CullingGroup*>, kMemCulling)(kMemCulling);
    // The mark makes the event loop skip the group when its turn comes later in the same cull.
    group->MarkPendingDestruction();
    g_PendingDestruction->push_back(group);
}

namespace
{
// The managed group keeps the native group's address in its first field.
CullingGroup* TakeNativeGroup(ScriptingObjectRef self)
{
    if (self == nullptr)
        return nullptr;
    char* field = reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize;
    CullingGroup* group = nullptr;
    std::memcpy(&group, field, sizeof(group));
    CullingGroup* none = nullptr;
    // Clearing the field hands ownership to the caller. A second Dispose, or a finalizer after
    // Dispose, reads null and DestroyCullingGroupWhenSafe ignores it, so the group is not freed
    // twice.
    std::memcpy(field, &none, sizeof(none));
    return group;
}
} // namespace

void CullingGroup_CUSTOM_Dispose(ScriptingObjectRef self)
{
    DestroyCullingGroupWhenSafe(TakeNativeGroup(self));
}

void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObjectRef self)
{
    ErrorString(kCullingGroupNotDisposedError);
    DestroyCullingGroupWhenSafe(TakeNativeGroup(self));
}
