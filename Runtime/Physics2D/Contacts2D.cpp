#include "Runtime/Physics2D/Contacts2D.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/IntegerHash.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
Collider2D* ColliderOfFixture(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

int32_t InstanceIDOfBody(Body2D* body)
{
    return body != nullptr ? body->GetBodyComponent().GetInstanceID() : 0;
}

// The velocity at a point of the Box2D body a contact side moves with: its collider's
// attached body, else the ground (at rest). A collider's fixtures all sit on one body, so
// the contact's own fixture names it; its user data tells whether a 2D body drives it.
b2Vec2 PointVelocity(const b2Fixture& fixture, const b2Vec2& point)
{
    const b2Body* body = fixture.GetBody();
    // GetBody2D(body) == nullptr, read in place.
    if (body->GetType() == b2_staticBody || const_cast<b2Body*>(body)->GetUserData().pointer == 0)
        return b2Vec2(0.0f, 0.0f);
    return body->GetLinearVelocityFromWorldPoint(point);
}

bool HasEffector(const Collider2D* collider)
{
    return collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() != nullptr;
}

GameObject* ObjectOfBody(ContactRecord2D& record, bool sideA)
{
    Component* component = GetLiveBodyComponent(record, sideA);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

void SendTo(GameObject* receiver, const MessageDefinition& message, MessagePayload& payload)
{
    if (receiver != nullptr)
        receiver->SendMessage(message, payload);
}

// Whether a send of the message to the object would reach any of its components (the
// test GameObject::SendMessage makes before each delivery).
bool AnyComponentTakes(const GameObject* receiver, const MessageDispatchTable::MessageRow& row)
{
    if (receiver == nullptr)
        return false;
    for (int32_t i = 0; i < receiver->GetComponentCount(); ++i)
    {
        const int32_t classID = receiver->GetComponentClassIDAtIndex(i);
        if (!row.Has(classID))
            continue;
        const Component* component = receiver->GetComponentPtrAtIndex(i);
        if (component != nullptr && classID == component->GetCachedClassID())
            return true;
    }
    return false;
}

} // namespace

size_t ContactPointerHash2D::operator()(const b2Contact* contact) const
{
    const uintptr_t bits = reinterpret_cast<uintptr_t>(contact);
    return JenkinsIntegerHash(static_cast<uint32_t>(bits >> 3) ^ static_cast<uint32_t>(bits >> 35));
}

namespace
{
// ColliderPair2D::Of where every contact of a step asks for it, inline.
inline ColliderPair2D PairOf(const Collider2D& a, const Collider2D& b)
{
    const int32_t x = a.GetInstanceID(), y = b.GetInstanceID();
    return x < y ? ColliderPair2D{x, y} : ColliderPair2D{y, x};
}
} // namespace

ColliderPair2D ColliderPair2D::Of(const Collider2D& a, const Collider2D& b)
{
    return PairOf(a, b);
}

StaySilenceStamps2D StaySilenceStamps2D::Now()
{
    StaySilenceStamps2D stamps;
    if (const MessageDispatchTable* table = GetMessageDispatchTable())
    {
        stamps.collisionRow = table->GetRowStamp(kOnCollisionStay2D.messageID);
        stamps.triggerRow = table->GetRowStamp(kOnTriggerStay2D.messageID);
    }
    stamps.components = GetComponentListChangeCount();
    stamps.removals = GetObjectMapRemovalCount();
    return stamps;
}

namespace
{
// Where the body part of an object of one class sits within it, as the cast finds it: the
// same for every object of the class, so the cast (a walk of the class's type information,
// with name comparisons) runs once per class on each thread instead of for every contact
// of every step. kNotABody for a class without one.
constexpr ptrdiff_t kNotABody = PTRDIFF_MIN;
struct BodyOffsetCache
{
    int32_t classID = -1;
    ptrdiff_t offset = kNotABody;
};
thread_local BodyOffsetCache t_BodyOffset;

const Body2D* BodyPartOf(Object* object)
{
    const int32_t classID = object->GetCachedClassID();
    BodyOffsetCache& cache = t_BodyOffset;
    if (classID != cache.classID || classID < 0)
    {
        Body2D* body = GetBody2D(object);
        cache.classID = classID;
        cache.offset = body != nullptr ? reinterpret_cast<char*>(body) - reinterpret_cast<char*>(object) : kNotABody;
        return body;
    }
    return cache.offset == kNotABody ? nullptr
                                     : reinterpret_cast<const Body2D*>(reinterpret_cast<char*>(object) + cache.offset);
}

// Whether any class has a handler for the message: a contact message nobody takes is
// not worth the look-ups that prepare it.
bool AnyClassHandles(const MessageDefinition& message)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || !table->IsBuilt())
        return false;
    for (int32_t classID = 0; classID < table->GetClassCount(); ++classID)
    {
        if (table->HasBit(message.messageID, classID))
            return true;
    }
    return false;
}
} // namespace

Component* GetLiveBodyComponent(const Body2D* body, int32_t instanceID)
{
    if (body == nullptr || instanceID == 0)
        return nullptr;
    Object* object = FindObjectInMap(instanceID);
    return object != nullptr && BodyPartOf(object) == body ? static_cast<Component*>(object) : nullptr;
}

namespace
{
// Whether one side's body still exists, looked up again only when an object has left the
// object map since the record's last look-up (removals: the map's removal count now).
bool IsBodyLive(ContactRecord2D& record, bool sideA, uint32_t removals)
{
    // Nothing left the map since the last look-up: the IDs name the same objects still.
    if (!record.liveBodiesKnown || record.liveBodiesCheckedAt != removals)
    {
        record.bodyALive = GetLiveBodyComponent(record.bodyA, record.bodyAInstanceID) != nullptr;
        record.bodyBLive = GetLiveBodyComponent(record.bodyB, record.bodyBInstanceID) != nullptr;
        record.liveBodiesCheckedAt = removals;
        record.liveBodiesKnown = true;
    }
    return sideA ? record.bodyALive : record.bodyBLive;
}
// Whether a body of the record still exists and is awake, side A first (a stay goes out
// only then).
bool AnyLiveBodyAwake(ContactRecord2D& record, uint32_t removals)
{
    for (const bool sideA : {true, false})
    {
        const Body2D* body = sideA ? record.bodyA : record.bodyB;
        if (IsBodyLive(record, sideA, removals) && body->m_Body != nullptr && body->m_Body->IsAwake())
            return true;
    }
    return false;
}
} // namespace

Component* GetLiveBodyComponent(ContactRecord2D& record, bool sideA)
{
    if (!IsBodyLive(record, sideA, GetObjectMapRemovalCount()))
        return nullptr;
    return &(sideA ? record.bodyA : record.bodyB)->GetBodyComponent();
}

namespace
{
const MessageDefinition& StayMessageOf(const ContactRecord2D& record)
{
    return record.isTrigger ? kOnTriggerStay2D : kOnCollisionStay2D;
}

// Whether the record's stay message is still known to reach nobody: nothing it depends on
// (the objects its sides name, their components, the classes the message goes to) has
// changed since that was found.
bool StaySilenceHolds(const ContactRecord2D& record, const StaySilenceStamps2D& now)
{
    if (!record.staySilent)
        return false;
    const uint32_t row = record.isTrigger ? now.triggerRow : now.collisionRow;
    return row != 0 && record.silentAtRow == row && record.silentAtComponents == now.components &&
           record.silentAtRemovals == now.removals;
}

// Finds out afresh, unless still known, whether the record's stay message would reach any
// component of its receivers (the objects SendMessages sends it to).
void RefreshStaySilence(ContactRecord2D& record, const StaySilenceStamps2D& now)
{
    if (StaySilenceHolds(record, now))
        return;
    record.staySilent = false;
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || !table->IsBuilt())
        return;
    const int32_t messageID = StayMessageOf(record).messageID;
    const MessageDispatchTable::MessageRow row = table->GetRow(messageID);
    record.silentAtRow = table->GetRowStamp(messageID);
    record.silentAtComponents = now.components;
    record.silentAtRemovals = now.removals;
    record.staySilent = record.silentAtRow != 0 && !AnyComponentTakes(ObjectOfBody(record, true), row) &&
                        !AnyComponentTakes(record.colliderA->GetGameObjectPtr(), row) &&
                        !AnyComponentTakes(ObjectOfBody(record, false), row) &&
                        !AnyComponentTakes(record.colliderB->GetGameObjectPtr(), row);
}

// Whether a send of the message, in its state, would reach any component of the objects
// SendMessages sends it to. The message is a copy: the look-ups are the ones the send
// makes of it.
bool MessageReachesAny(ContactRecord2D& message)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || !table->IsBuilt())
        return false;
    const MessageDefinition& definition =
        message.state == kContact2DEntered ? (message.isTrigger ? kOnTriggerEnter2D : kOnCollisionEnter2D)
        : message.state == kContact2DExited ? (message.isTrigger ? kOnTriggerExit2D : kOnCollisionExit2D)
                                            : StayMessageOf(message);
    const MessageDispatchTable::MessageRow row = table->GetRow(definition.messageID);
    return AnyComponentTakes(ObjectOfBody(message, true), row) ||
           AnyComponentTakes(message.colliderA->GetGameObjectPtr(), row) ||
           AnyComponentTakes(ObjectOfBody(message, false), row) ||
           AnyComponentTakes(message.colliderB->GetGameObjectPtr(), row);
}
} // namespace

CollisionListener2D::CollisionListener2D()
    : m_Pairs(kMemPhysics2D), m_Messages(kMemPhysics2D), m_Pending(kMemPhysics2D), m_Departed(kMemPhysics2D),
      m_Changed(kMemPhysics2D), m_Unsettled(kMemPhysics2D),
      m_DisabledContacts(0, kMemPhysics2D)
{
    m_DisabledContacts.SetEmptyKey(nullptr);
    m_DisabledContacts.SetDeletedKey(reinterpret_cast<const b2Contact*>(~uintptr_t(0)));
}

CollisionListener2D::~CollisionListener2D() = default;

void CollisionListener2D::Clear()
{
    m_Pairs.clear();
    m_Messages.clear_dealloc();
    m_Pending.clear_dealloc();
    m_Departed.clear_dealloc();
    m_Changed.clear_dealloc();
    m_Unsettled.clear_dealloc();
    m_Settled = false;
    m_DisabledContacts.clear();
}

void CollisionListener2D::MarkContactDisabled(b2Contact* contact)
{
    if (contact == nullptr)
        return;
    m_DisabledContacts.insert({contact, 1});
    contact->SetEnabled(false);
}

const ContactRecord2D* CollisionListener2D::FindRecord(const Collider2D& a, const Collider2D& b) const
{
    auto it = m_Pairs.find(ColliderPair2D::Of(a, b));
    return it != m_Pairs.end() ? &it->second : nullptr;
}

ContactRecord2D* CollisionListener2D::FindRecordOf(const Collider2D* a, const Collider2D* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return nullptr;
    auto it = m_Pairs.find(PairOf(*a, *b));
    return it != m_Pairs.end() ? &it->second : nullptr;
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    RunEffectorBeginContact(*contact);
    Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return;
    auto [entry, inserted] = m_Pairs.insert({ColliderPair2D::Of(*colliderA, *colliderB), ContactRecord2D()});
    if (entry == m_Pairs.end())
        return;
    ContactRecord2D& record = entry->second;
    bool reContact = false;
    if (!inserted)
    {
        record.enabled = contact->IsEnabled();
        if (record.state == kContact2DEntered || record.state == kContact2DStaying)
        {
            ++record.touchingCount;
            return;
        }
        reContact = record.state == kContact2DInvalidated;
    }
    record.bodyA = colliderA->GetAttachedBody(false);
    record.bodyB = colliderB->GetAttachedBody(false);
    record.bodyAInstanceID = InstanceIDOfBody(record.bodyA);
    record.bodyBInstanceID = InstanceIDOfBody(record.bodyB);
    record.liveBodiesKnown = false;
    record.staySilent = false;
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.touchingCount = 1;
    record.flipped = false;
    record.isTrigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    record.pointCount = 0;
    record.relativeVelocity = Vector2f::zero;
    record.enabled = contact->IsEnabled();
    if (!reContact)
        record.reported = false;
    record.state = reContact ? kContact2DStaying : kContact2DEntered;
    NoteChanged(entry->first);
}

void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    PrefetchAhead(*contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOfFixture(fixtureA);
    Collider2D* colliderB = ColliderOfFixture(fixtureB);
    if (IsContactMarkedDisabled(contact))
        contact->SetEnabled(false);
    else if (HasEffector(colliderA) || HasEffector(colliderB))
        RunEffectorPreSolve(*contact);
    ContactRecord2D* found = FindRecordOf(colliderA, colliderB);
    if (found == nullptr)
        return;
    ContactRecord2D& record = *found;
    record.enabled = contact->IsEnabled();
    if (record.state != kContact2DEntered && record.state != kContact2DStaying &&
        record.state != kContact2DInvalidated)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    record.pointCount = manifold->pointCount;
    if (manifold->pointCount <= 0)
    {
        record.relativeVelocity = Vector2f::zero;
        return;
    }
    b2WorldManifold world;
    world.normal.SetZero();
    for (int32_t i = 0; i < 2; ++i)
    {
        world.points[i].SetZero();
        world.separations[i] = 0.0f;
    }
    contact->GetWorldManifold(&world);
    // The library's normal points from this contact's first fixture to its second; the
    // record keeps it from its own colliderA, which another contact of the pair may have
    // named second.
    const float sign = record.colliderA == colliderA ? 1.0f : -1.0f;
    record.normal = Vector2f(world.normal.x * sign, world.normal.y * sign);
    for (int32_t i = 0; i < 2; ++i)
    {
        record.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record.separations[i] = world.separations[i];
    }
    const b2Vec2 relative = PointVelocity(*fixtureB, world.points[0]) - PointVelocity(*fixtureA, world.points[0]);
    record.relativeVelocity = Vector2f(relative.x * sign, relative.y * sign);
}

void CollisionListener2D::PrefetchAhead(const b2Contact& contact) const
{
    // The world updates its contacts in list order and calls this for each one touching:
    // the contacts after this one take a step each towards their record's slot, so that
    // by their turn the look-up's chain (contact, fixtures, colliders, slot) is in cache.
    // Every pointer followed is one the world holds alive while it steps.
    const b2Contact* next1 = contact.GetNext();
    if (next1 == nullptr)
        return;
    const Collider2D* a = ColliderOfFixture(const_cast<b2Contact*>(next1)->GetFixtureA());
    const Collider2D* b = ColliderOfFixture(const_cast<b2Contact*>(next1)->GetFixtureB());
    if (a != nullptr && b != nullptr && a != b)
        m_Pairs.Prefetch(PairOf(*a, *b));
    const b2Contact* next2 = next1->GetNext();
    if (next2 == nullptr)
        return;
    for (const b2Fixture* fixture : {next2->GetFixtureA(), next2->GetFixtureB()})
    {
        if (const Collider2D* collider = ColliderOfFixture(const_cast<b2Fixture*>(fixture)))
            collider->PrefetchContactFields();
        // The body's velocities and user data, for the point velocities.
        b2Body* body = const_cast<b2Fixture*>(fixture)->GetBody();
        __builtin_prefetch(&body->GetLinearVelocity());
        __builtin_prefetch(&body->GetUserData());
    }
    const b2Contact* next3 = next2->GetNext();
    if (next3 == nullptr)
        return;
    __builtin_prefetch(next3->GetFixtureA());
    __builtin_prefetch(next3->GetFixtureB());
    if (const b2Contact* next4 = next3->GetNext())
        __builtin_prefetch(next4);
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    RunEffectorEndContact(*contact);
    if (!m_DisabledContacts.empty())
        m_DisabledContacts.erase(contact);
    contact->SetEnabled(true);
    Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    ContactRecord2D* found = FindRecordOf(colliderA, colliderB);
    if (found == nullptr)
        return;
    ContactRecord2D& record = *found;
    if (--record.touchingCount > 0)
        return;
    NoteChanged(PairOf(*colliderA, *colliderB));
    const bool bothLive = colliderA->GetGameObjectPtr() != nullptr && colliderA->IsActive() &&
                          colliderA->GetEnabled() && colliderB->GetGameObjectPtr() != nullptr &&
                          colliderB->IsActive() && colliderB->GetEnabled();
    if (!bothLive)
        record.state = kContact2DDead;
    else if (record.state == kContact2DEntered || record.state == kContact2DStaying)
        record.state = record.reported ? kContact2DExited : kContact2DEnteredAndExited;
}

void CollisionListener2D::InvalidateColliderContacts(const Collider2D& collider, int32_t state)
{
    for (auto& entry : m_Pairs)
    {
        ContactRecord2D& record = entry.second;
        if (record.state != kContact2DDead && (record.colliderA == &collider || record.colliderB == &collider))
        {
            record.state = state;
            NoteChanged(entry.first);
        }
    }
    for (ContactRecord2D& message : m_Messages)
    {
        if (message.colliderA == &collider || message.colliderB == &collider)
            message.state = kContact2DDead;
    }
}

void CollisionListener2D::DispatchContacts()
{
    m_Messages.clear();
    // Staying contacts are the most by far, step after step: when no class takes the
    // stay message of their kind, none is prepared (the records' states move on alike).
    const bool collisionStayTaken = AnyClassHandles(kOnCollisionStay2D);
    const bool triggerStayTaken = AnyClassHandles(kOnTriggerStay2D);
    // Nothing runs a receiver until every record is through: what the liveness and
    // silence tests depend on reads the same for all of them.
    const StaySilenceStamps2D stamps = StaySilenceStamps2D::Now();
    if (m_Settled && stamps == m_SettledAt && DispatchSettled(stamps, collisionStayTaken, triggerStayTaken))
        return;
    m_Settled = false;
    m_Unsettled.clear();
    m_Departed.clear();
    // At most two messages a record (a pair that began and ended within the step): written
    // in place, without a growth test each.
    m_Pending.resize_uninitialized(2 * m_Pairs.size());
    PendingMessage* const pending = m_Pending.data();
    size_t pendingCount = 0;
    // Whether any message of this dispatch reaches a component. Until one does, no
    // receiver runs, so no one can see the messages or change what they copy: they are
    // written out only when one does.
    bool reachesAny = false;
    auto reaches = [](const ContactRecord2D& record, int32_t state) {
        ContactRecord2D message = record;
        message.state = state;
        return MessageReachesAny(message);
    };
    auto depart = [&](const ContactRecord2D& record, int32_t state) {
        m_Departed.push_back(record);
        m_Departed.back().state = state;
        pending[pendingCount++] = {nullptr, static_cast<int32_t>(m_Departed.size() - 1), state};
        reachesAny = reachesAny || reaches(record, state);
    };
    for (auto entry = m_Pairs.begin(); entry != m_Pairs.end();)
    {
        ContactRecord2D& record = entry->second;
        switch (record.state)
        {
        case kContact2DEnteredAndExited:
            depart(record, kContact2DEntered);
            [[fallthrough]];
        case kContact2DInvalidated:
            record.state = kContact2DExited;
            [[fallthrough]];
        case kContact2DExited:
            depart(record, kContact2DExited);
            entry = m_Pairs.erase(entry);
            continue;
        case kContact2DEntered:
        case kContact2DStaying:
        {
            record.reported = true;
            bool send = record.state == kContact2DEntered;
            const bool stayTaken = record.isTrigger ? triggerStayTaken : collisionStayTaken;
            if (!send && stayTaken)
            {
                // A stay known to reach nobody matters only if the messages are written
                // out: its bodies' awake tests wait until then (nothing runs before).
                if (StaySilenceHolds(record, stamps))
                    pending[pendingCount++] = {&record, kAwaitsAwakeTest, kContact2DStaying};
                else
                    send = AnyLiveBodyAwake(record, stamps.removals);
            }
            if (send)
            {
                // A stay that reaches nobody is still sent in its turn (what runs before
                // it may give its objects a taker), but costs no sends then.
                if (record.state == kContact2DStaying)
                {
                    RefreshStaySilence(record, stamps);
                    reachesAny = reachesAny || !StaySilenceHolds(record, stamps);
                }
                else
                {
                    reachesAny = reachesAny || reaches(record, record.state);
                }
                pending[pendingCount++] = {&record, 0, record.state};
            }
            record.state = kContact2DStaying;
            if (stayTaken && !StaySilenceHolds(record, stamps))
                m_Unsettled.push_back(entry->first);
            ++entry;
            continue;
        }
        default:
            entry = m_Pairs.erase(entry);
            continue;
        }
    }
    m_Pending.resize_uninitialized(pendingCount);
    m_Changed.clear();
    if (!reachesAny)
    {
        // No receiver ran: every record not named unsettled stays as this left it until
        // a contact changes it or the stamps move.
        m_Settled = true;
        m_SettledAt = stamps;
        return;
    }
    // The messages as the records read when each was found (nothing but the states of
    // the entered ones moved on since).
    m_Messages.reserve(m_Pending.size());
    for (const PendingMessage& pending : m_Pending)
    {
        if (pending.departed == kAwaitsAwakeTest && !AnyLiveBodyAwake(*pending.record, stamps.removals))
            continue;
        m_Messages.push_back(pending.record != nullptr ? *pending.record : m_Departed[pending.departed]);
        m_Messages.back().state = pending.state;
    }
    // Receivers may invalidate records and pending messages (never add any) while this runs,
    // and change what a stay's silence depends on: read again after each message sent.
    StaySilenceStamps2D now = stamps;
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        ContactRecord2D& message = m_Messages[i];
        if (message.state != kContact2DEntered && message.state != kContact2DExited &&
            StaySilenceHolds(message, now))
            continue;
        SendMessages(message);
        now = StaySilenceStamps2D::Now();
    }
    m_Messages.clear_dealloc();
}

void CollisionListener2D::NoteChanged(const ColliderPair2D& pair)
{
    if (!m_Settled)
        return;
    // More changes than records: the whole dispatch is as quick, and the list stays short.
    if (m_Changed.size() >= m_Pairs.size())
    {
        m_Settled = false;
        m_Changed.clear();
        return;
    }
    m_Changed.push_back(pair);
}

bool CollisionListener2D::DispatchSettled(const StaySilenceStamps2D& stamps, bool collisionStayTaken,
                                          bool triggerStayTaken)
{
    // Since the last dispatch, which reached no component, nothing its records' stays
    // depend on has moved: a record the world's contacts left alone, and not unsettled
    // then, is staying with a stay known to reach nobody (or that no class takes), which
    // a dispatch leaves as it is. Only the others need a look, each once, in any order:
    // none of them gives a message that reaches a component, or the whole dispatch runs.
    m_Changed.insert(m_Changed.end(), m_Unsettled.begin(), m_Unsettled.end());
    std::sort(m_Changed.begin(), m_Changed.end(), [](const ColliderPair2D& x, const ColliderPair2D& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    m_Changed.erase(std::unique(m_Changed.begin(), m_Changed.end()), m_Changed.end());
    auto reaches = [](const ContactRecord2D& record, int32_t state) {
        ContactRecord2D message = record;
        message.state = state;
        return MessageReachesAny(message);
    };
    // First without a write: what the whole dispatch would find, on copies.
    for (const ColliderPair2D& key : m_Changed)
    {
        auto entry = m_Pairs.find(key);
        if (entry == m_Pairs.end())
            continue;
        const ContactRecord2D& record = entry->second;
        bool reached = false;
        switch (record.state)
        {
        case kContact2DEnteredAndExited:
            reached = reaches(record, kContact2DEntered) || reaches(record, kContact2DExited);
            break;
        case kContact2DInvalidated:
        case kContact2DExited:
            reached = reaches(record, kContact2DExited);
            break;
        case kContact2DEntered:
            reached = reaches(record, kContact2DEntered);
            break;
        case kContact2DStaying:
            if ((record.isTrigger ? triggerStayTaken : collisionStayTaken) && !StaySilenceHolds(record, stamps))
            {
                ContactRecord2D message = record;
                if (AnyLiveBodyAwake(message, stamps.removals))
                {
                    RefreshStaySilence(message, stamps);
                    reached = !StaySilenceHolds(message, stamps);
                }
            }
            break;
        default:
            break;
        }
        if (reached)
            return false;
    }
    // Then the records move on as the whole dispatch moves them.
    m_Unsettled.clear();
    for (const ColliderPair2D& key : m_Changed)
    {
        auto entry = m_Pairs.find(key);
        if (entry == m_Pairs.end())
            continue;
        ContactRecord2D& record = entry->second;
        switch (record.state)
        {
        case kContact2DEntered:
        case kContact2DStaying:
        {
            record.reported = true;
            const bool stayTaken = record.isTrigger ? triggerStayTaken : collisionStayTaken;
            bool send = record.state == kContact2DEntered;
            if (!send && stayTaken && !StaySilenceHolds(record, stamps))
                send = AnyLiveBodyAwake(record, stamps.removals);
            if (send && record.state == kContact2DStaying)
                RefreshStaySilence(record, stamps);
            record.state = kContact2DStaying;
            if (stayTaken && !StaySilenceHolds(record, stamps))
                m_Unsettled.push_back(key);
            break;
        }
        default:
            // Gone with its exit (if any) or dead.
            m_Pairs.erase(entry);
            break;
        }
    }
    m_Changed.clear();
    return true;
}

void CollisionListener2D::SendMessages(ContactRecord2D& message)
{
    const int32_t kind = message.state;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    auto stopped = [&] {
        return changeStops && (message.state == kContact2DDead || message.state == kContact2DInvalidated);
    };
    const MessageDefinition* definition;
    if (message.isTrigger)
        definition = kind == kContact2DEntered ? &kOnTriggerEnter2D
                     : kind == kContact2DExited ? &kOnTriggerExit2D
                                                : &kOnTriggerStay2D;
    else
        definition = kind == kContact2DEntered ? &kOnCollisionEnter2D
                     : kind == kContact2DExited ? &kOnCollisionExit2D
                                                : &kOnCollisionStay2D;
    // A trigger names the other side's collider; a collision carries the record, flipped
    // while it goes to side A.
    MessagePayload toA = message.isTrigger ? MessagePayload::FromPointer(message.colliderB, Collider2D::kClassID)
                                           : MessagePayload::FromPointer(&message, kMessageParameterCollision2D);
    MessagePayload toB = message.isTrigger ? MessagePayload::FromPointer(message.colliderA, Collider2D::kClassID)
                                           : toA;
    GameObject* bodyAObject = ObjectOfBody(message, true);
    GameObject* colliderAObject = message.colliderA->GetGameObjectPtr();
    message.flipped = !message.isTrigger;
    SendTo(bodyAObject, *definition, toA);
    if (stopped())
        return;
    if (colliderAObject != bodyAObject)
        SendTo(colliderAObject, *definition, toA);
    message.flipped = false;
    if (stopped())
        return;
    GameObject* bodyBObject = ObjectOfBody(message, false);
    SendTo(bodyBObject, *definition, toB);
    if (stopped())
        return;
    if (message.colliderB->GetGameObjectPtr() != bodyBObject)
        SendTo(message.colliderB->GetGameObjectPtr(), *definition, toB);
}

System::Object* CollisionListener2D::ConvertContactToCollision2D(const ContactRecord2D& record) const
{
    ScriptingWrapperProvider wrapperOf = GetScriptingWrapperProvider();
    if (wrapperOf == nullptr)
        return nullptr;
    const Physics2DScriptClasses& classes = GetPhysics2DClassCache();
    if (classes.collision2D == nullptr || classes.contactPoint2D == nullptr ||
        ScriptingClassGetInstanceSize(classes.collision2D) <
            kScriptingObjectHeaderSize + static_cast<int>(sizeof(ScriptingCollision2DFields)))
        return nullptr;
    // The receiver sees the other side: its body and collider, a normal from it towards
    // the receiver's collider and the receiver's velocity relative to it.
    const bool toSideA = record.flipped;
    Component* otherBody = toSideA ? GetLiveBodyComponent(record.bodyB, record.bodyBInstanceID)
                                   : GetLiveBodyComponent(record.bodyA, record.bodyAInstanceID);
    Collider2D* other = toSideA ? record.colliderB : record.colliderA;
    Collider2D* own = toSideA ? record.colliderA : record.colliderB;
    const float sign = toSideA ? -1.0f : 1.0f;

    ScriptingCollision2DFields fields;
    fields.rigidbody = otherBody != nullptr ? wrapperOf(otherBody) : nullptr;
    fields.collider = wrapperOf(other);
    const ScriptingObjectRef ownWrapper = wrapperOf(own);
    const int32_t count = record.pointCount < 0 ? 0 : (record.pointCount > 2 ? 2 : record.pointCount);
    fields.contacts = ScriptingArrayNew(classes.contactPoint2D, sizeof(ScriptingContactPoint2D), count);
    if (fields.contacts == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingContactPoint2D point;
        point.point = record.points[i];
        point.normal = record.normal * sign;
        point.collider = fields.collider;
        point.otherCollider = ownWrapper;
        std::memcpy(ScriptingArrayElementPtr(fields.contacts, i, sizeof(point)), &point, sizeof(point));
    }
    fields.relativeVelocity = record.relativeVelocity * sign;
    fields.enabled = record.enabled ? 1 : 0;
    ScriptingObjectRef collision = ScriptingObjectNew(classes.collision2D);
    if (collision == nullptr)
        return nullptr;
    std::memcpy(reinterpret_cast<char*>(collision) + kScriptingObjectHeaderSize, &fields, sizeof(fields));
    return collision;
}
