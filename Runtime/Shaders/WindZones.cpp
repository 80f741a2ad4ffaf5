/*
 * Sums the wind that zones blow on a box and passes it to the tree wind simulations. Zones hang in
 * a circular list, which ComputeWindAtBox walks for one mode at a time. The manager holds shared
 * winds, which feel the directional zones, and local winds, which add the spherical zones over
 * their own bounds; an update re-aims those marked dirty and gives the others just the new time.
 * Start-up builds the pool, the manager and the layout hashes, then hooks the player loop.
 * Clean-up removes the hook first and the pool after the manager that uses it.
 */
#include "Runtime/Shaders/WindZones.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// The zone list's head, made by the start-up registry (order 0).
LazyStaticHolder<WindZoneList> s_WindZones(kMemPhysics, 16, kLazyStaticCreateAtInit, 0, "Shaders", "WindZones");

SpeedTreeWindPropertyNames g_WindNames;

struct WindNameRegistration
{
    // Static objects of one source file are constructed in the order they are defined, so
    // g_WindNames already exists when this constructor fills it.
    WindNameRegistration()
    {
        SpeedTreeWindPropertyNames& n = g_WindNames;
        FastPropertyName::Init(n.windEnabled, "_WindEnabled");
        FastPropertyName::Init(n.windVector, "_ST_WindVector");
        FastPropertyName::Init(n.windGlobal, "_ST_WindGlobal");
        FastPropertyName::Init(n.windBranch, "_ST_WindBranch");
        FastPropertyName::Init(n.windBranchTwitch, "_ST_WindBranchTwitch");
        FastPropertyName::Init(n.windBranchWhip, "_ST_WindBranchWhip");
        FastPropertyName::Init(n.windBranchAnchor, "_ST_WindBranchAnchor");
        FastPropertyName::Init(n.windBranchAdherences, "_ST_WindBranchAdherences");
        FastPropertyName::Init(n.windTurbulences, "_ST_WindTurbulences");
        FastPropertyName::Init(n.windLeaf1Ripple, "_ST_WindLeaf1Ripple");
        FastPropertyName::Init(n.windLeaf1Tumble, "_ST_WindLeaf1Tumble");
        FastPropertyName::Init(n.windLeaf1Twitch, "_ST_WindLeaf1Twitch");
        FastPropertyName::Init(n.windLeaf2Ripple, "_ST_WindLeaf2Ripple");
        FastPropertyName::Init(n.windLeaf2Tumble, "_ST_WindLeaf2Tumble");
        FastPropertyName::Init(n.windLeaf2Twitch, "_ST_WindLeaf2Twitch");
        FastPropertyName::Init(n.windFrondRipple, "_ST_WindFrondRipple");
        FastPropertyName::Init(n.windAnimation, "_ST_WindAnimation");
    }
};
WindNameRegistration s_WindNameRegistration;

SpeedTreeWindManager* g_Manager = nullptr;
MemoryPool* g_LocalWindPool = nullptr;
uint32_t g_FullLayoutHash = 0;
uint32_t g_ReducedLayoutHash = 0;

constexpr float kMinimumWind = 0.000001f;

// The hash of a sheet holding the float, then the vectors, all zero.
uint32_t LayoutHash(std::initializer_list<FastPropertyName> vectors)
{
    ShaderPropertySheet sheet(kMemTerrain);
    sheet.Clear(false);
    // The extra place is for windEnabled: 15 vectors reserve 16 properties, 3 vectors reserve 4.
    sheet.ReserveProperties(vectors.size() + 1);
    sheet.SetFloat(g_WindNames.windEnabled, 0.0f);
    for (FastPropertyName name : vectors)
        sheet.SetVector(name, Vector4f());
    sheet.ComputeHash();
    return sheet.GetHash();
}

// Points a wind along v (or, without wind, along its own direction with strength 0) and
// advances it.
void BlowAndAdvance(ITreeWind& wind, const Vector3f& v, float time)
{
    const float strength = Magnitude(v);
    // The threshold keeps the division away from zero: (3, 0, 4) has strength 5 and direction
    // (0.6, 0, 0.8). At or below it the wind keeps its last direction, so a lull does not turn the
    // tree.
    if (strength > kMinimumWind)
        wind.SetDirectionAndStrength(v / strength, strength);
    else
        wind.SetDirectionAndStrength(wind.GetDirection(), 0.0f);
    wind.Advance(true, time);
}

InitCleanupRegistration s_WindRegistration(&InitSpeedTreeWind, &CleanupSpeedTreeWind, 1);
} // namespace

WindZoneList::~WindZoneList()
{
    // Each Unlink leaves the node pointing at itself, so the loop ends, and a zone destroyed later
    // unlinks itself again without touching the dead head.
    while (m_Head.IsInList())
        m_Head.next->Unlink();
}

// Appends at the tail, just before the head. Unlinking first makes adding a listed node move it to
// the end instead of leaving its old neighbours pointing at it.
void WindZoneList::Add(WindZoneListNode& node)
{
    node.Unlink();
    node.prev = m_Head.prev;
    node.next = &m_Head;
    // The old tail is reached through m_Head.prev, so it must be linked before the next line
    // replaces that pointer. In an empty list the old tail is the head itself, and this sets
    // m_Head.next.
    m_Head.prev->next = &node;
    m_Head.prev = &node;
}

WindZoneList* GetWindZoneList()
{
    return s_WindZones.GetIfCreated();
}

// Returns false and leaves out untouched when the zone has no transform or does not reach the box.
bool WindZone::ComputeWindForce(const WindZone& zone, const AABB& box, WindForce& out)
{
    if (zone.transform == nullptr)
        return false;
    if (zone.mode == kWindZoneSpherical)
    {
        const Vector3f position = zone.transform->GetPosition();
        const float radiusSquared = zone.radius * zone.radius;
        // With radius 20, a squared distance of 100 leaves 1 - 100 / 400 = 0.75 and the zone
        // reaches the box; 400 leaves 0 and it does not. The tests below are negated so that a NaN
        // also counts as out of reach.
        const float distanceSquared = SquaredDistanceToAABB(position, box);
        // A zone of radius 0 reaches nothing (and must not divide by zero).
        if (!(radiusSquared > 0.0f) || !(1.0f - distanceSquared / radiusSquared > 0.0f))
            return false;
        // Aims above the centre, three quarters up the box: centre y 5 with extent 5 gives 7.5.
        const Vector3f target(box.m_Center.x, box.m_Center.y + box.m_Extent.y * 0.5f, box.m_Center.z);
        out.direction = NormalizeSafe(target - position);
        out.strength = zone.windMain;
        return true;
    }
    // Each mode other than spherical is treated as directional: the wind blows along the
    // transform's local z axis, and the box plays no part.
    out.direction = NormalizeSafe(zone.transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    out.strength = zone.windMain;
    return true;
}

// Zones add up as vectors, so two of equal strength facing each other cancel out. Without a list
// the result is zero.
Vector3f ComputeWindAtBox(const AABB& box, int32_t mode)
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    if (WindZoneList* zones = GetWindZoneList())
    {
        zones->ForEach(
            [&](const WindZone& zone)
            {
                WindForce force;
                if (zone.mode == mode && WindZone::ComputeWindForce(zone, box, force))
                    sum += force.direction * force.strength;
            });
    }
    return sum;
}

SpeedTreeWindManager::SpeedTreeWindManager() : m_SharedWinds(kMemTerrain), m_GlobalWind(0.0f, 0.0f, 0.0f), m_GlobalWindTime(0.0f)
{
}

// The records were built by placement new, so their destructors are called by hand before the
// blocks go back to the pool. The winds they point to are left to their owners.
SpeedTreeWindManager::~SpeedTreeWindManager()
{
    for (LocalTreeWind* record : m_LocalWinds)
    {
        record->~LocalTreeWind();
        if (g_LocalWindPool != nullptr)
            g_LocalWindPool->Deallocate(record);
    }
}

void SpeedTreeWindManager::AddSharedWind(ITreeWind* wind)
{
    // A new entry starts dirty, so the next update aims it.
    if (wind != nullptr)
        m_SharedWinds.push_back(SharedWind{wind, true});
}

// Removes the first match and keeps the order of the rest; a wind added twice stays listed once.
void SpeedTreeWindManager::RemoveSharedWind(ITreeWind* wind)
{
    for (size_t i = 0; i < m_SharedWinds.size(); ++i)
    {
        if (m_SharedWinds[i].wind == wind)
        {
            m_SharedWinds.erase(m_SharedWinds.begin() + i);
            return;
        }
    }
}

LocalTreeWind* SpeedTreeWindManager::AddLocalWind(ITreeWind* wind, const AABB& bounds)
{
    if (wind == nullptr || g_LocalWindPool == nullptr)
        return nullptr;
    // The limit must match the block size that InitSpeedTreeWind gives the pool.
    static_assert(sizeof(LocalTreeWind) <= 1904, "a local wind fits one pool block");
    void* block = g_LocalWindPool->Allocate(sizeof(LocalTreeWind));
    if (block == nullptr)
        return nullptr;
    LocalTreeWind* record = new (block) LocalTreeWind();
    record->bounds = bounds;
    record->wind = wind;
    m_LocalWinds.push_back(record);
    return record;
}

void SpeedTreeWindManager::RemoveLocalWind(LocalTreeWind* record)
{
    // A pointer that is not listed, null included, is ignored without being read.
    auto it = std::find(m_LocalWinds.begin(), m_LocalWinds.end(), record);
    if (it == m_LocalWinds.end())
        return;
    m_LocalWinds.erase(it);
    record->~LocalTreeWind();
    g_LocalWindPool->Deallocate(record);
}

// Only sets flags. A changed zone reaches a wind that was already aimed only after this call and
// the next update.
void SpeedTreeWindManager::MarkAllDirty()
{
    for (SharedWind& shared : m_SharedWinds)
        shared.directionDirty = true;
    for (LocalTreeWind* record : m_LocalWinds)
        record->directionDirty = true;
}

Vector3f SpeedTreeWindManager::GetGlobalWind()
{
    // The cached sum is stamped with the time of the last finished update, so calls between two
    // updates share one walk over the zones.
    if (!m_GlobalWindValid || m_GlobalWindTime != m_LastUpdateTime)
    {
        // Directional zones ignore the box, so an empty one at the origin will do.
        m_GlobalWind = ComputeWindAtBox(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), kWindZoneDirectional);
        m_GlobalWindTime = m_LastUpdateTime;
        m_GlobalWindValid = true;
    }
    return m_GlobalWind;
}

void SpeedTreeWindManager::Update(float time)
{
    const Vector3f global = GetGlobalWind();
    for (SharedWind& shared : m_SharedWinds)
    {
        if (shared.directionDirty)
        {
            BlowAndAdvance(*shared.wind, global, time);
            shared.directionDirty = false;
        }
        else
        {
            shared.wind->SetTime(time);
        }
    }
    for (LocalTreeWind* record : m_LocalWinds)
    {
        if (record->directionDirty)
        {
            // Local zones are measured against this tree's own bounds, so the sum is made per
            // record.
            BlowAndAdvance(*record->wind, global + ComputeWindAtBox(record->bounds, kWindZoneSpherical), time);
            record->directionDirty = false;
        }
        else
        {
            record->wind->SetTime(time);
        }
    }
    // Stored last, which outdates the cached sum: after Update(1) the stamp is still 0, so
    // Update(2) sums the zones again.
    m_LastUpdateTime = time;
}

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return g_Manager;
}

MemoryPool* GetSpeedTreeLocalWindPool()
{
    return g_LocalWindPool;
}

void SpeedTreeWindUpdateHook(double time)
{
    if (g_Manager != nullptr)
        g_Manager->Update(static_cast<float>(time));
}

// Does nothing when the manager already exists. The hashes need the property names, which are
// filled during static construction.
void InitSpeedTreeWind(void*)
{
    if (g_Manager != nullptr)
        return;
    g_LocalWindPool = TALVO_NEW(MemoryPool, kMemPoolAlloc)(false, "SpeedTreeLocalWind", 1904, 38080, kMemTerrain, 16);
    g_Manager = TALVO_NEW(SpeedTreeWindManager, kMemTerrain)();
    const SpeedTreeWindPropertyNames& n = g_WindNames;
    g_FullLayoutHash = LayoutHash({n.windVector, n.windGlobal, n.windBranch, n.windBranchTwitch, n.windBranchWhip,
                                   n.windBranchAnchor, n.windBranchAdherences, n.windTurbulences, n.windLeaf1Ripple,
                                   n.windLeaf1Tumble, n.windLeaf1Twitch, n.windLeaf2Ripple, n.windLeaf2Tumble,
                                   n.windLeaf2Twitch, n.windFrondRipple});
    g_ReducedLayoutHash = LayoutHash({n.windVector, n.windGlobal, n.windBranchAdherences});
    // Tree winds follow the frame's time.
    GetPlayerLoopHooks().windUpdate = &SpeedTreeWindUpdateHook;
}

// Can be called again, since each step first tests what it removes. The hook is cleared only while
// it is still this one, so another function installed there stays.
void CleanupSpeedTreeWind(void*)
{
    if (GetPlayerLoopHooks().windUpdate == &SpeedTreeWindUpdateHook)
        GetPlayerLoopHooks().windUpdate = nullptr;
    if (g_Manager != nullptr)
    {
        // The manager's destructor returns its records to the pool, so it must run while the pool
        // exists.
        TALVO_DELETE(g_Manager, kMemTerrain);
        g_Manager = nullptr;
    }
    if (g_LocalWindPool != nullptr)
    {
        TALVO_DELETE(g_LocalWindPool, kMemPoolAlloc);
        g_LocalWindPool = nullptr;
    }
    g_FullLayoutHash = 0;
    g_ReducedLayoutHash = 0;
}

const SpeedTreeWindPropertyNames& GetSpeedTreeWindPropertyNames()
{
    return g_WindNames;
}

uint32_t GetSpeedTreeWindFullLayoutHash()
{
    return g_FullLayoutHash;
}

uint32_t GetSpeedTreeWindReducedLayoutHash()
{
    return g_ReducedLayoutHash;
}
