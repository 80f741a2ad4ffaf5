#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Transform;
class MemoryPool;

// Wind zones blow either everywhere in one direction (directional) or outward from where
// they stand within a radius (spherical). Active zones sit in one process-wide list that
// particle systems and the tree wind manager query. The engine has no wind-zone component
// yet: a zone is this record, placed by the transform it names.
enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

struct WindZone;

// A link of the circular, doubly linked zone list.
struct WindZoneListNode
{
    WindZoneListNode* prev = this;
    WindZoneListNode* next = this;
    WindZone* zone = nullptr;

    bool IsInList() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

// The list head; it is made by the start-up registry and frees itself after unlinking
// every zone still in it.
class WindZoneList
{
public:
    WindZoneList() = default;
    ~WindZoneList();
    WindZoneList(const WindZoneList&) = delete;
    WindZoneList& operator=(const WindZoneList&) = delete;

    void Add(WindZoneListNode& node);
    bool IsEmpty() const { return !m_Head.IsInList(); }
    template <class F>
    void ForEach(F&& f) const
    {
        for (const WindZoneListNode* n = m_Head.next; n != &m_Head; n = n->next)
            f(*n->zone);
    }

private:
    WindZoneListNode m_Head;
};

// Null before start-up and after shutdown.
WindZoneList* GetWindZoneList();

struct WindForce
{
    Vector3f direction; // unit length
    float strength = 0.0f;
};

struct WindZone
{
    Transform* transform = nullptr; // where the zone stands and which way it faces
    int32_t mode = kWindZoneDirectional;
    float radius = 20.0f;
    float windMain = 1.0f;
    // Gusts over the main strength for the particles it pushes: how strong (a fraction of
    // windMain) and how often; zero magnitude blows steadily.
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;
    WindZoneListNode node;

    WindZone() { node.zone = this; }
    ~WindZone() { node.Unlink(); }
    WindZone(const WindZone&) = delete;
    WindZone& operator=(const WindZone&) = delete;

    // Whether the zone blows on the box, and how. A spherical zone that reaches the box at
    // all blows with its full strength; its falloff only decides whether it does.
    static bool ComputeWindForce(const WindZone& zone, const AABB& box, WindForce& out);
};

// The summed wind (direction times strength) of every zone of that mode on the box.
Vector3f ComputeWindAtBox(const AABB& box, int32_t mode);

// The tree wind simulation of one tree kind; the tree renderer implements it. The manager
// only points it, sets its time and advances it.
class ITreeWind
{
public:
    virtual ~ITreeWind() = default;
    virtual void SetDirectionAndStrength(const Vector3f& direction, float strength) = 0;
    virtual void SetTime(float time) = 0;
    virtual void Advance(bool enabled, float time) = 0;
    virtual Vector3f GetDirection() const = 0;
};

// A tree that also feels local (spherical) zones: its own wind over its bounds. Lives in a
// block of the "SpeedTreeLocalWind" pool.
struct LocalTreeWind
{
    AABB bounds;
    ITreeWind* wind = nullptr;
    bool directionDirty = true;
};

// Keeps the tree winds and advances them once a frame.
class SpeedTreeWindManager
{
public:
    struct SharedWind
    {
        ITreeWind* wind;
        bool directionDirty;
    };

    SpeedTreeWindManager();
    ~SpeedTreeWindManager();

    // Winds are owned by their callers; the manager only keeps the pointers.
    void AddSharedWind(ITreeWind* wind);
    void RemoveSharedWind(ITreeWind* wind);
    // A record from the pool (null when the pool is gone or full).
    LocalTreeWind* AddLocalWind(ITreeWind* wind, const AABB& bounds);
    void RemoveLocalWind(LocalTreeWind* record);
    // The next update points every wind anew.
    void MarkAllDirty();

    // The summed directional wind, computed at most once per update time.
    Vector3f GetGlobalWind();
    void Update(float time);

    const dynamic_array<SharedWind>& GetSharedWinds() const { return m_SharedWinds; }
    const std::vector<LocalTreeWind*>& GetLocalWinds() const { return m_LocalWinds; }

private:
    dynamic_array<SharedWind> m_SharedWinds;
    std::vector<LocalTreeWind*> m_LocalWinds;
    Vector3f m_GlobalWind;
    float m_GlobalWindTime;
    bool m_GlobalWindValid = false;
    float m_LastUpdateTime = 0.0f;
};

// Null before start-up (registry order 1) and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();
MemoryPool* GetSpeedTreeLocalWindPool();
// The player loop's per-frame wind hook: advances the manager to the frame's time.
void SpeedTreeWindUpdateHook(double time);

// The start-up pair at registry order 1: pool, manager and the two layout hashes.
void InitSpeedTreeWind(void* userData = nullptr);
void CleanupSpeedTreeWind(void* userData = nullptr);

// The wind parameters trees are drawn with, interned with the static data.
struct SpeedTreeWindPropertyNames
{
    FastPropertyName windEnabled;
    FastPropertyName windVector;
    FastPropertyName windGlobal;
    FastPropertyName windBranch;
    FastPropertyName windBranchTwitch;
    FastPropertyName windBranchWhip;
    FastPropertyName windBranchAnchor;
    FastPropertyName windBranchAdherences;
    FastPropertyName windTurbulences;
    FastPropertyName windLeaf1Ripple;
    FastPropertyName windLeaf1Tumble;
    FastPropertyName windLeaf1Twitch;
    FastPropertyName windLeaf2Ripple;
    FastPropertyName windLeaf2Tumble;
    FastPropertyName windLeaf2Twitch;
    FastPropertyName windFrondRipple;
    FastPropertyName windAnimation;
};
const SpeedTreeWindPropertyNames& GetSpeedTreeWindPropertyNames();
// The hashes of the full (16 properties) and reduced (4) wind sheet layouts, all values
// zero; 0 before start-up.
uint32_t GetSpeedTreeWindFullLayoutHash();
uint32_t GetSpeedTreeWindReducedLayoutHash();
