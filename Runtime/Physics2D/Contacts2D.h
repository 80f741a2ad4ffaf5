#pragma once

#include <cstddef>
#include <cstdint>

#include <box2d/box2d.h>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"

class Body2D;
class Collider2D;
class Component;
struct MessagePayload;
namespace System
{
class Object;
}

// Two colliders, ordered by instance ID (lower first). The IDs are the key: a record
// outlives neither collider's identity, and a freed collider's address may come again.
struct ColliderPair2D
{
    int32_t first = 0;
    int32_t second = 0;

    static ColliderPair2D Of(const Collider2D& a, const Collider2D& b);
    bool operator==(const ColliderPair2D& other) const { return first == other.first && second == other.second; }
};

// The integer hash of the pair (the two IDs as unsigned words, the second folded in at the
// second step); markers (0, 0) and (-1, -1) hash like any pair.
struct ColliderPair2DHash
{
    size_t operator()(const ColliderPair2D& pair) const
    {
        const uint32_t a = static_cast<uint32_t>(pair.first);
        const uint32_t b = static_cast<uint32_t>(pair.second);
        uint32_t h = a * 4097u + 0x7ED55D16u;
        h = (h ^ b) ^ (h >> 19) ^ 0xC761C23Cu;
        h = h * 33u;
        return (h + 0xE9F8CC1Du) ^ ((h << 9) + 0xACCF6200u);
    }
};

template <class T>
class ColliderPairMap2D : public DenseHashMap<ColliderPair2D, T, ColliderPair2DHash>
{
public:
    explicit ColliderPairMap2D(MemoryLabel label) : DenseHashMap<ColliderPair2D, T, ColliderPair2DHash>(0, label)
    {
        this->SetEmptyKey(ColliderPair2D{0, 0});
        this->SetDeletedKey(ColliderPair2D{-1, -1});
    }
};

// Box2D contacts by address (they come from its block allocator, so the low bits repeat).
struct ContactPointerHash2D
{
    size_t operator()(const b2Contact* contact) const;
};

// The states of a contact record.
enum Contact2DState : int32_t
{
    kContact2DDead = 0,
    kContact2DEntered = 1,
    kContact2DExited = 2,
    kContact2DEnteredAndExited = 3,
    kContact2DStaying = 4,
    kContact2DInvalidated = 5,
};

// One pair of touching colliders between the world step and the dispatch; a collision
// message carries a copy of it (payload kind 100007).
struct ContactRecord2D
{
    Body2D* bodyA = nullptr;
    Body2D* bodyB = nullptr;
    // The bodies' components, by ID: a body may go while its record waits.
    int32_t bodyAInstanceID = 0;
    int32_t bodyBInstanceID = 0;
    // colliderA is the collider of the first fixture of the contact that made the record.
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchingCount = 0;
    // From colliderA towards colliderB.
    Vector2f normal = Vector2f::zero;
    Vector2f points[2] = {Vector2f::zero, Vector2f::zero};
    float separations[2] = {0.0f, 0.0f};
    // Velocity of bodyB's point less bodyA's at the first point.
    Vector2f relativeVelocity = Vector2f::zero;
    int32_t state = kContact2DDead;
    bool flipped = false;
    bool isTrigger = false;
    bool reported = false;
    bool enabled = true;
    // Whether the bodies' IDs named them at the last look-up, good while the object
    // map's removal count still reads liveBodiesCheckedAt.
    bool liveBodiesKnown = false;
    bool bodyALive = false;
    bool bodyBLive = false;
    uint32_t liveBodiesCheckedAt = 0;
    // Set when no component on the objects the record's stay message goes to took it, as
    // the object map, the component lists and the message's deliveries read
    // silentAtRemovals, silentAtComponents and silentAtRow; good while they still do.
    bool staySilent = false;
    uint32_t silentAtRemovals = 0;
    uint32_t silentAtComponents = 0;
    uint32_t silentAtRow = 0;
};

// What a record's stay silence depends on, as it reads at one moment: the stay messages'
// row stamps, the component lists' change count and the object map's removal count.
struct StaySilenceStamps2D
{
    uint32_t collisionRow = 0;
    uint32_t triggerRow = 0;
    uint32_t components = 0;
    uint32_t removals = 0;

    static StaySilenceStamps2D Now();
    bool operator==(const StaySilenceStamps2D& other) const
    {
        return collisionRow == other.collisionRow && triggerRow == other.triggerRow &&
               components == other.components && removals == other.removals;
    }
};

// The world's contact listener: records the touching pairs during the step and sends the
// 2D collision and trigger messages after it.
class CollisionListener2D : public b2ContactListener
{
public:
    CollisionListener2D();
    ~CollisionListener2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // Sends the step's messages; the caller forbids immediate destruction around it.
    void DispatchContacts();
    // The collider's live records take the state (dead: dropped silently; invalidated:
    // kept for a re-contact); its pending messages are dropped.
    void InvalidateColliderContacts(const Collider2D& collider, int32_t state);
    // The managed Collision2D of a collision message's record, as its receiver sees it.
    System::Object* ConvertContactToCollision2D(const ContactRecord2D& record) const;

    // Every record and mark dropped (the world is going).
    void Clear();

    // A contact kept disabled until it ends (effectors set the mark).
    void MarkContactDisabled(b2Contact* contact);
    bool IsContactMarkedDisabled(const b2Contact* contact) const
    {
        return !m_DisabledContacts.empty() && m_DisabledContacts.contains(contact);
    }

    const ContactRecord2D* FindRecord(const Collider2D& a, const Collider2D& b) const;
    size_t GetRecordCount() const { return m_Pairs.size(); }
    size_t GetBucketCount() const { return m_Pairs.bucket_count(); }
    const dynamic_array<ContactRecord2D>& GetPendingMessages() const { return m_Messages; }

private:
    // The message to its receivers; the caller has found that a stay may reach one.
    void SendMessages(ContactRecord2D& message);
    // Keeps the pair for the next dispatch while the records are settled.
    void NoteChanged(const ColliderPair2D& pair);
    // The dispatch when nothing the records' stays depend on moved since the last one, which
    // reached no component: only the changed and unsettled records looked at. False, with
    // nothing changed, when one of their messages would reach a component.
    bool DispatchSettled(const StaySilenceStamps2D& stamps, bool collisionStayTaken, bool triggerStayTaken);
    // Fetches ahead for the pre-solves of the contacts after this one in the world's list.
    void PrefetchAhead(const b2Contact& contact) const;
    // The live record of the pair of two fixtures' colliders, or null.
    ContactRecord2D* FindRecordOf(const Collider2D* a, const Collider2D* b);

    // A message of the dispatch before it is written out: the live record it copies, in
    // the state given, or (record null) the copy of a record that has gone, the departed
    // one. A stay known to reach nobody waits with its awake test (departed
    // kAwaitsAwakeTest): it goes out only if one of its bodies is awake.
    static constexpr int32_t kAwaitsAwakeTest = -1;
    struct PendingMessage
    {
        ContactRecord2D* record;
        int32_t departed;
        int32_t state;
    };

    ColliderPairMap2D<ContactRecord2D> m_Pairs;
    dynamic_array<ContactRecord2D> m_Messages;
    dynamic_array<PendingMessage> m_Pending;
    dynamic_array<ContactRecord2D> m_Departed;
    // The pairs whose records changed state since the last dispatch (the contacts' begin
    // and end, invalidations), and those the last one left staying with a stay some class
    // takes but not known to reach nobody. While m_Settled, the last dispatch reached no
    // component, at the stamps m_SettledAt, and every other record is left as it was.
    dynamic_array<ColliderPair2D> m_Changed;
    dynamic_array<ColliderPair2D> m_Unsettled;
    bool m_Settled = false;
    StaySilenceStamps2D m_SettledAt;
    // Contacts carrying the persistent-disable mark (the library's own flags stay untouched).
    DenseHashMap<const b2Contact*, uint8_t, ContactPointerHash2D> m_DisabledContacts;
};

// The component of a record's body when it still exists, else null.
Component* GetLiveBodyComponent(const Body2D* body, int32_t instanceID);
// The same for one side of a record, looked up again only when an object has left the
// object map since the record's last look-up.
Component* GetLiveBodyComponent(ContactRecord2D& record, bool sideA);
