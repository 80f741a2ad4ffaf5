/*
 * Carries contact, trigger and joint-break reports from PhysX to game object messages. The kit's
 * callbacks fill three queues; DispatchReports later sends trigger events, trigger stays,
 * collisions and joint breaks, in that order. Touching trigger pairs live in two maps, one for
 * pairs that want stay messages and one for the rest. A pair is ended by marking it and queueing
 * its key, and EraseRemovedTriggerPairs erases it afterwards, so a handler that ends a pair does
 * not disturb a loop over the maps.
 */
#include <algorithm>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

// The kit calls these while the main thread fetches a step's results: they only queue.

namespace
{
constexpr int32_t kWantsTriggerStay = 512;

// Each shape's userData is its Collider, set without a type, so the cast relies on every shape
// keeping to that.
Collider* ColliderOf(const PxShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

Rigidbody* BodyOf(PxRigidActor* actor)
{
    // Only a dynamic actor's userData is taken as a Rigidbody; a static actor counts as having no
    // body.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    return static_cast<Rigidbody*>(actor->userData);
}

Vector3f VelocityOf(PxRigidActor* actor)
{
    // A static actor counts as standing still, so against one the relative velocity depends on the
    // moving body alone.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f::zero;
    return FromPx(static_cast<PxRigidDynamic*>(actor)->getLinearVelocity());
}

// The game object of the collider's rigid body, else the collider's own.
GameObject& BodyGameObjectOf(Collider& collider)
{
    if (Rigidbody* body = collider.GetRigidbody())
        return body->GetGameObject();
    return collider.GetGameObject();
}

// Messages go only to colliders (and bodies) that still have their game objects.
bool CanReceive(const Collider* collider)
{
    // Must be asked before BodyGameObjectOf, which dereferences the game objects without testing
    // them.
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return false;
    const Rigidbody* body = collider->GetRigidbody();
    return body == nullptr || body->GetGameObjectPtr() != nullptr;
}

bool WantsTriggerStay(GameObject& go)
{
    return (go.GetSupportedMessages() & kWantsTriggerStay) != 0;
}

void SendWithCollider(GameObject& go, const MessageDefinition& message, Collider& payloadCollider)
{
    MessagePayload payload = MessagePayload::FromPointer(&payloadCollider, Collider::kClassID);
    go.SendMessage(message, payload);
}

// A contact record travels to the body's game object, else to the collider's.
void SendContact(Rigidbody* body, Collider* collider, const MessageDefinition& message, ContactRecord& record)
{
    // A body takes precedence even when it has lost its game object: the message is then dropped
    // and does not fall back to the collider's object.
    GameObject* go = body != nullptr ? body->GetGameObjectPtr() : (collider != nullptr ? collider->GetGameObjectPtr() : nullptr);
    if (go == nullptr)
        return;
    MessagePayload payload = MessagePayload::FromPointer(&record, kMessageParameterCollision);
    go->SendMessage(message, payload);
}
} // namespace

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count)
{
    // Either of the two lowest header flags drops all pairs of the report, before the actors in
    // the header are read.
    if ((header.flags & 3) != 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        // A removed shape can no longer be asked for its collider, so the pair is left out.
        if ((pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        // Owned by m_Contacts from the push below until SendCollisionMessages deletes it.
        ContactRecord* record = new ContactRecord();
        // A bit mask: one record can carry several events and then leads to several messages.
        record->pairEvents = pair.events;
        record->bodies[0] = BodyOf(header.actors[0]);
        record->bodies[1] = BodyOf(header.actors[1]);
        record->colliders[0] = ColliderOf(pair.shapes[0]);
        record->colliders[1] = ColliderOf(pair.shapes[1]);
        PxContactPairPoint points[ContactRecord::kMaxPoints];
        // Contacts beyond kMaxPoints are left out, both from the point list and from the total
        // impulse.
        const uint32_t pointCount = pair.extractContacts(points, ContactRecord::kMaxPoints);
        for (uint32_t p = 0; p < pointCount; ++p)
        {
            ContactPointRecord point;
            point.thisCollider = record->colliders[0];
            point.otherCollider = record->colliders[1];
            point.point = FromPx(points[p].position);
            point.normal = FromPx(points[p].normal);
            record->points.push_back(point);
            // Takes only the size from the impulse and the direction from the normal. Two points
            // with normal (0, 1, 0) and impulses of size 3 and 2 add up to (0, 5, 0).
            record->totalImpulse += FromPx(points[p].normal) * Magnitude(FromPx(points[p].impulse));
        }
        // Body 0 minus body 1, read now because the record keeps no actors: (4, 0, 0) against (1,
        // 0, 0) gives (3, 0, 0).
        record->relativeVelocity = VelocityOf(header.actors[0]) - VelocityOf(header.actors[1]);
        m_Contacts.push_back(record);
    }
}

void PhysicsManager::MarkRemoved(TriggerPairMap& map, std::vector<TriggerPairKey>& queue, const TriggerPairKey& key,
                                 Collider** colliders)
{
    auto it = map.find(key);
    // A pair already marked is treated like an unknown one. Its key is therefore not queued again,
    // and the caller's colliders stay as they were.
    if (it == map.end() || it->second.removed != 0)
        return;
    if (colliders != nullptr)
    {
        colliders[0] = it->second.colliders[0];
        colliders[1] = it->second.colliders[1];
    }
    it->second.removed = 1;
    queue.push_back(key);
}

// Ordinary pairs are queued with their colliders; a pair with a removed shape is looked up by its
// shape handles, which serve as a key and are not dereferenced.
void PhysicsManager::onTrigger(PxTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        if ((pair.flags & 3) == 0)
        {
            m_TriggerEvents.push_back({pair.status, ColliderOf(pair.triggerShape), ColliderOf(pair.otherShape)});
            continue;
        }
        // A removed shape: the colliders come from the maps, where the pair was entered.
        const TriggerPairKey key(pair.triggerShape, pair.otherShape);
        Collider* colliders[2] = {nullptr, nullptr};
        MarkRemoved(m_StayPairs, m_StayRemovals, key, colliders);
        Collider* plain[2] = {nullptr, nullptr};
        // Both maps are asked because a pair can be in both: ForEachTriggerPairOfRigidbody copies
        // plain pairs into the stay map.
        MarkRemoved(m_PlainPairs, m_PlainRemovals, key, plain);
        if (colliders[0] == nullptr && plain[0] != nullptr)
        {
            colliders[0] = plain[0];
            colliders[1] = plain[1];
        }
        // One event goes out even when both maps held the pair. None goes out when neither did, or
        // when the pair was marked before, so an exit is not sent twice.
        if (colliders[0] != nullptr)
            m_TriggerEvents.push_back({pair.status, colliders[0], colliders[1]});
    }
}

void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // A kit joint that no engine joint holds any longer reports nothing.
        Joint* joint = JointOfKitJoint(static_cast<const PxJoint*>(constraints[i].externalReference));
        if (joint == nullptr)
            continue;
        Component& component = joint->GetJointComponent();
        // The ID is stored next to the pointers so that ProcessBrokenJoints can tell whether the
        // component still exists before it uses them.
        m_BrokenJoints.push_back({component.GetInstanceID(), &component, joint});
    }
}

// To the trigger's object, to the other collider's body object (and to the other's own
// object when that is another trigger), and to the trigger's body object when it differs.
void PhysicsManager::SendTriggerMessage(const MessageDefinition& message, Collider& a, Collider& b)
{
    // Each side is handed the other side's collider. If b is a plain collider on a child of its
    // body's object, the body's object gets the message and the child does not.
    SendWithCollider(a.GetGameObject(), message, b);
    GameObject& bBody = BodyGameObjectOf(b);
    SendWithCollider(bBody, message, a);
    // Comparing the objects first keeps one that holds both body and collider from getting the
    // message twice.
    if (&bBody != &b.GetGameObject() && b.IsTrigger())
        SendWithCollider(b.GetGameObject(), message, a);
    GameObject& aBody = BodyGameObjectOf(a);
    if (&aBody != &a.GetGameObject())
        SendWithCollider(aBody, message, b);
}

void PhysicsManager::ProcessTriggerEvents()
{
    std::vector<TriggerEvent> events;
    // Swapped out first, so events queued while handlers run land in a fresh list and do not
    // disturb this loop.
    events.swap(m_TriggerEvents);
    for (const TriggerEvent& event : events)
    {
        if (!CanReceive(event.trigger) || !CanReceive(event.other))
            continue;
        const PxShape* triggerShape = event.trigger->GetShape();
        const PxShape* otherShape = event.other->GetShape();
        const MessageDefinition* message = nullptr;
        if (event.status == ContactRecord::kTouchLost)
        {
            // A removed shape's pair still carries its last handles in the maps.
            if (triggerShape != nullptr && otherShape != nullptr)
            {
                const TriggerPairKey key(triggerShape, otherShape);
                // The pair may be in either map or in both, so both are marked; a key that is not
                // found does nothing.
                MarkRemoved(m_StayPairs, m_StayRemovals, key, nullptr);
                MarkRemoved(m_PlainPairs, m_PlainRemovals, key, nullptr);
            }
            message = &kOnTriggerExit;
        }
        else if (event.status == ContactRecord::kTouchFound)
        {
            // Without both shapes there is no key to store the pair under, so neither the pair nor
            // the enter message is made.
            if (triggerShape == nullptr || otherShape == nullptr)
                continue;
            const TriggerPairKey key(triggerShape, otherShape);
            // One interested object among the four possible receivers is enough to put the pair in
            // the stay map. The choice is made at entry.
            const bool stay = WantsTriggerStay(event.trigger->GetGameObject()) ||
                              WantsTriggerStay(event.other->GetGameObject()) ||
                              WantsTriggerStay(BodyGameObjectOf(*event.other)) ||
                              WantsTriggerStay(BodyGameObjectOf(*event.trigger));
            // The pair is stored before the enter message is sent, so a handler that ends the
            // body's pairs already finds this one.
            TriggerPairValue value;
            value.colliders[0] = event.trigger;
            value.colliders[1] = event.other;
            (stay ? m_StayPairs : m_PlainPairs)[key] = value;
            message = &kOnTriggerEnter;
        }
        if (message == nullptr)
            continue;
        SendTriggerMessage(*message, *event.trigger, *event.other);
    }
}

void PhysicsManager::SendTriggerStayMessages()
{
    // Runs after the trigger events, so a pair entered in this dispatch gets its enter message
    // first and its stay message right after. Entries are only marked here, as erasing one would
    // break the iteration.
    for (auto& [key, value] : m_StayPairs)
    {
        if (value.removed != 0)
            continue;
        Collider* a = value.colliders[0];
        Collider* b = value.colliders[1];
        // A collider whose shape has been replaced no longer matches the key. The pair is then out
        // of date and ends here without an exit message.
        if (!CanReceive(a) || !CanReceive(b) || a->GetShape() != key.first || b->GetShape() != key.second)
        {
            value.removed = 1;
            m_StayRemovals.push_back(key);
            continue;
        }
        SendTriggerMessage(kOnTriggerStay, *a, *b);
    }
}

void PhysicsManager::SendCollisionMessages()
{
    std::vector<ContactRecord*> contacts;
    // Takes over the records, so contacts added while messages are sent wait for the next call.
    contacts.swap(m_Contacts);
    // The order of the messages for one record: with both the found and the lost bit set, enter
    // goes out before exit.
    const struct
    {
        uint32_t bit;
        const MessageDefinition* message;
    } kOrder[] = {{ContactRecord::kTouchFound, &kOnCollisionEnter},
                  {ContactRecord::kTouchLost, &kOnCollisionExit},
                  {ContactRecord::kTouchPersists, &kOnCollisionStay}};
    for (ContactRecord* record : contacts)
    {
        for (const auto& entry : kOrder)
        {
            if ((record->pairEvents & entry.bit) == 0)
                continue;
            // Both sides share one record, and this flag tells the receiver which side it is on,
            // so it has to be set again before each send.
            record->flipped = 0;
            SendContact(record->bodies[0], record->colliders[0], *entry.message, *record);
            record->flipped = 1;
            SendContact(record->bodies[1], record->colliders[1], *entry.message, *record);
        }
        // The payload points to this record, so a handler must copy what it wants to keep beyond
        // its call.
        delete record;
    }
}

// Runs with immediate destruction forbidden: a script's OnJointBreak cannot destroy what
// the loop still holds; the joint itself is destroyed after it, with destruction allowed
// for that one call.
void PhysicsManager::ProcessBrokenJoints()
{
    std::vector<BrokenJoint> broken;
    broken.swap(m_BrokenJoints);
    for (const BrokenJoint& entry : broken)
    {
        // The ID must still lead to the same component; otherwise the stored pointers are stale
        // and must not be followed.
        if (FindObjectInMap(entry.instanceID) != entry.component)
            continue;
        Component& component = entry.joint->GetJointComponent();
        GameObject* go = component.GetGameObjectPtr();
        // An inactive object gets no message, but its broken joint is still destroyed below.
        if (go != nullptr && go->IsActive())
        {
            // Scripts get the size of the force only: (3, 4, 0) arrives as 5.
            MessagePayload payload = MessagePayload::FromFloat(Magnitude(entry.joint->GetCurrentForce()));
            go->SendMessage(kOnJointBreak, payload);
        }
        // Looked up again because the handler may have changed what exists. A component that has
        // lost its game object is left alone.
        Object* still = FindObjectInMap(entry.instanceID);
        if (still != entry.component || static_cast<Component*>(still)->GetGameObjectPtr() == nullptr)
            continue;
        // The former state is put back instead of a fixed one, so the ban set by DispatchReports
        // holds again for the next joint.
        const bool wasForbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(false);
        DestroyObjectImmediate(still, false);
        SetImmediateDestroyForbidden(wasForbidden);
    }
}

void PhysicsManager::DispatchReports()
{
    // Immediate destruction is off for the whole dispatch, because the queues and maps hold plain
    // pointers to colliders, bodies and joints. The earlier setting is restored at the end.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    ProcessTriggerEvents();
    SendTriggerStayMessages();
    SendCollisionMessages();
    ProcessBrokenJoints();
    SetImmediateDestroyForbidden(wasForbidden);
}

void PhysicsManager::EraseRemovedTriggerPairs()
{
    for (const TriggerPairKey& key : m_StayRemovals)
    {
        auto it = m_StayPairs.find(key);
        // The mark is tested again because a pair can be entered anew after its key was queued;
        // such a pair must stay. Call this only when no loop over the maps is running.
        if (it != m_StayPairs.end() && it->second.removed != 0)
            m_StayPairs.erase(it);
    }
    for (const TriggerPairKey& key : m_PlainRemovals)
    {
        auto it = m_PlainPairs.find(key);
        if (it != m_PlainPairs.end() && it->second.removed != 0)
            m_PlainPairs.erase(it);
    }
    m_StayRemovals.clear();
    m_PlainRemovals.clear();
}

void PhysicsManager::ClearTriggerPairs()
{
    // Forgets every pair at once and sends no exit messages. The removal queues go too, as their
    // keys would name pairs that are gone.
    m_StayPairs.clear();
    m_PlainPairs.clear();
    m_StayRemovals.clear();
    m_PlainRemovals.clear();
}

void PhysicsManager::RemoveTriggerPairsOfRigidbody(Rigidbody& body)
{
    // Marks the live pairs that have the body on either side. Nothing is erased, so a message
    // handler may cause this while the stay loop runs; the marked pairs then get no further stay
    // messages.
    auto mark = [&body](TriggerPairMap& map, std::vector<TriggerPairKey>& queue) {
        for (auto& [key, value] : map)
        {
            if (value.removed != 0)
                continue;
            const bool involved = (value.colliders[0] != nullptr && value.colliders[0]->GetRigidbody() == &body) ||
                                  (value.colliders[1] != nullptr && value.colliders[1]->GetRigidbody() == &body);
            if (!involved)
                continue;
            value.removed = 1;
            queue.push_back(key);
        }
    };
    // Both maps are gone through, since a copied pair has to end in each of them.
    mark(m_StayPairs, m_StayRemovals);
    mark(m_PlainPairs, m_PlainRemovals);
}

void PhysicsManager::ForEachTriggerPairOfRigidbody(Rigidbody& body)
{
    // Copies the body's live plain pairs into the stay map, so they get stay messages from then
    // on. The plain entries remain, which is why removal looks in both maps.
    for (auto& [key, value] : m_PlainPairs)
    {
        if (value.removed != 0)
            continue;
        Collider* a = value.colliders[0];
        Collider* b = value.colliders[1];
        const bool involved =
            (a != nullptr && a->GetRigidbody() == &body) || (b != nullptr && b->GetRigidbody() == &body);
        if (!involved || a->GetShape() == nullptr || b->GetShape() == nullptr)
            continue;
        TriggerPairValue copy = value;
        copy.removed = 0;
        // The key is built from the shapes the colliders have now, because the stay loop drops
        // pairs whose key does not match them.
        m_StayPairs[TriggerPairKey(a->GetShape(), b->GetShape())] = copy;
    }
}
