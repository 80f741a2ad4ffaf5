/*
 * Ties colliders to their Box2D fixtures and keeps the two in step while the scene changes.
 * Messages about transforms, layers and components reach a collider through the handlers
 * registered in InitializeClass. A change of shape or body ends in Recreate, which wakes touching
 * bodies, destroys the old fixtures, lets the concrete collider create new ones and resets the
 * mass of a dynamic body. In the other direction, a fixture's user data leads from a contact to
 * its collider and on to the effector, whose contact list grows when contacts begin and shrinks
 * when they end.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Physics2DComponents.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Compared with a squared length, so it allows a scale difference of 0.00001, the same size as the
// tolerance for each matrix element.
constexpr float kCachedScaleTolerance = 1e-10f;
constexpr float kCachedMatrixTolerance = 1e-5f;

void Collider2DLayersChanged(Object* receiver, int32_t, MessagePayload&)
{
    // The unchecked cast relies on these handlers being registered under Collider2D's class ID
    // alone.
    static_cast<Collider2D*>(receiver)->Refilter();
}

void Collider2DTransformChanged(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(payload.GetInt());
}

void Collider2DComponentAdded(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Collider2D*>(receiver)->ComponentAdded(payload.GetPointer<Component>());
}

void Collider2DComponentRemoved(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Collider2D*>(receiver)->ComponentRemoved(payload.GetPointer<Component>());
}

Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.GetTransform());
}

// The 2D body on the object when it is not the excluded one, is active and has a Box2D body.
Body2D* UsableBodyOn(const GameObject& gameObject, const Body2D* excluded)
{
    Body2D* body = GetBody2D(gameObject.FindComponentOfExactClass(kBody2DClassID));
    // A body component without a Box2D body cannot carry fixtures, so the caller's search goes on
    // to the parent. FindBodyForCollider does not make this last test.
    if (body == nullptr || body == excluded || !body->GetBodyComponent().IsActive() || body->m_Body == nullptr)
        return nullptr;
    return body;
}

// Translation and rotation about z of a transform, inverted.
Matrix4x4f InversePlanarPose(const Transform& transform)
{
    // A Box2D body has no scale and no tilt about x or y. Leaving them out of the inverse keeps
    // them in the collider's relative matrix, where the shape can still take them into account.
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f::zAxis, ZAngleOf(transform.GetRotation()));
    Matrix4x4f inverse;
    inverse.SetTRInverse(transform.GetPosition(), rotation);
    return inverse;
}

// Tells whether one side's effector settings accept the other collider. A side that uses no
// effector has no objection; one that is set to use an effector but has none refuses.
bool EffectorSideAllows(const Collider2D& self, const Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    Effector2D* effector = self.GetEffector();
    if (effector == nullptr || effector->Excludes(other) || other.GetGameObjectPtr() == nullptr)
        return false;
    // The layer selects one bit of the mask, layer 5 testing 0x20. Masking with 31 keeps the shift
    // within the 32 bits.
    if ((effector->m_ColliderMask & (1u << (other.GetGameObject().GetLayer() & 31u))) == 0)
        return false;
    const std::vector<b2Fixture*>& fixtures = other.GetFixtures();
    // An effector needs something that can move: a collider without fixtures, or with fixtures on
    // a static body, is refused.
    return !fixtures.empty() && fixtures.front()->GetBody()->GetType() != b2_staticBody;
}

Collider2D* ColliderOf(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

// The contact as the collider of one of its fixtures sees it.
Effector2DContact EffectorContactOf(b2Contact& contact, bool fromA)
{
    b2Fixture* own = fromA ? contact.GetFixtureA() : contact.GetFixtureB();
    b2Fixture* other = fromA ? contact.GetFixtureB() : contact.GetFixtureA();
    Effector2DContact record;
    record.body = own->GetBody();
    record.collider = ColliderOf(own);
    record.fixture = own;
    record.childIndex = fromA ? contact.GetChildIndexA() : contact.GetChildIndexB();
    record.otherBody = other->GetBody();
    record.otherCollider = ColliderOf(other);
    record.otherFixture = other;
    record.otherChildIndex = fromA ? contact.GetChildIndexB() : contact.GetChildIndexA();
    record.contact = &contact;
    record.isFixtureA = fromA;
    return record;
}

template <class Hook>
void ForEachEffectorSide(b2Contact& contact, Hook&& hook)
{
    for (const bool fromA : {true, false})
    {
        Collider2D* collider = ColliderOf(fromA ? contact.GetFixtureA() : contact.GetFixtureB());
        // One contact can call the hook twice, once for each side, if both colliders use an
        // effector.
        if (collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() != nullptr)
            hook(*collider->GetEffector(), fromA);
    }
}
} // namespace

// Pairs and effectors ------------------------------------------------------------------

void IgnoreCollision2D(const Collider2D& a, const Collider2D& b, bool ignore)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SetPairIgnored(a, b, ignore);
}

bool IsPairIgnored2D(const Collider2D* a, const Collider2D* b)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    // Without a manager no pair counts as ignored.
    return manager != nullptr && manager->IsPairIgnored(a, b);
}

void ClearIgnoredPairs2D()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ClearIgnoredPairs();
}

bool EffectorsAllowPair(const Collider2D& a, const Collider2D& b)
{
    // Each side is asked about the other, so the answer does not depend on the order of the
    // arguments and a single refusal rejects the pair.
    return a.GetEnabled() && b.GetEnabled() && EffectorSideAllows(a, b) && EffectorSideAllows(b, a);
}

void RunEffectorBeginContact(b2Contact& contact)
{
    ForEachEffectorSide(contact, [&](Effector2D& effector, bool fromA) {
        const Effector2DContact record = EffectorContactOf(contact, fromA);
        // Accepted contacts are listed even while the effector is disabled, so contacts that began
        // earlier are already there when it is enabled. OnContact depends only on the enabled
        // state, not on acceptance.
        if (effector.AcceptsContact(record))
            effector.m_Contacts.push_back(record);
        if (effector.GetEffectorComponent().GetEnabled())
            effector.OnContact(record);
    });
}

void RunEffectorPreSolve(b2Contact& contact)
{
    ForEachEffectorSide(contact, [&](Effector2D& effector, bool fromA) {
        if (effector.GetEffectorComponent().GetEnabled())
            effector.PreSolve(EffectorContactOf(contact, fromA));
    });
}

void RunEffectorEndContact(b2Contact& contact)
{
    ForEachEffectorSide(contact, [&](Effector2D& effector, bool) {
        dynamic_array<Effector2DContact>& contacts = effector.m_Contacts;
        for (size_t i = 0; i < contacts.size(); ++i)
        {
            if (contacts[i].contact != &contact)
                continue;
            // The last entry fills the gap, which is cheap but does not keep the order of the
            // list. Removing the entry matters because Box2D may destroy or reuse the contact
            // after it ends, leaving the stored pointer invalid.
            contacts[i] = contacts.back();
            contacts.pop_back();
            break;
        }
    });
}

Body2D* FindBodyForCollider(GameObject& gameObject, const Body2D* excluded)
{
    for (GameObject* go = &gameObject; go != nullptr; go = GetParentGameObject(*go))
    {
        Body2D* body = GetBody2D(go->FindComponentOfExactClass(kBody2DClassID));
        // Inactive objects are passed over and the search continues upwards. A body found here may
        // still lack its Box2D body, so callers have to check m_Body.
        if (body != nullptr && body != excluded && go->IsActive())
            return body;
    }
    return nullptr;
}

// Collider ------------------------------------------------------------------------------

template <class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Collider2D::~Collider2D() = default;

void Collider2D::InitializeClass()
{
    // The last argument states what the payload carries and has to agree with how the handler
    // reads it: an integer mask here, a component pointer for the two component messages.
    RegisterMessageHandler(kClassID, kOnTransformChanged, &Collider2DTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &Collider2DLayersChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &Collider2DComponentAdded, Component::kClassID);
    RegisterMessageHandler(kClassID, kOnDidRemoveComponent, &Collider2DComponentRemoved, Component::kClassID);
}

void Collider2D::AddToManager()
{
    Recreate(false, 0);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

void Collider2D::PrepareForDestroy()
{
    // The fixtures go before the base class is torn down, because their user data points at this
    // collider.
    DestroyFixtures(false);
    Super::PrepareForDestroy();
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures.front()->GetBody();
}

Body2D* Collider2D::GetAttachedBody(bool searchUp) const
{
    if (!m_Fixtures.empty())
    {
        const b2Body* body = m_Fixtures.front()->GetBody();
        // Fixtures on a static body, the ground body included, do not settle the answer; a static
        // 2D body is therefore found only through the upward search.
        if (body->GetType() != b2_staticBody)
            return GetBody2D(body);
    }
    if (!searchUp || GetGameObjectPtr() == nullptr)
        return nullptr;
    return GetBody2D(FindComponentOfExactClassInParents(GetGameObject(), kBody2DClassID));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (GetGameObjectPtr() == nullptr || !IsActive() || m_Fixtures.empty())
        return false;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        // The point is in world space; Box2D applies the body's transform when testing.
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetBody();
    if (body == nullptr)
        return;
    ContactFilter2D* holder = GetPhysicsWorld2D();
    // This covers every contact of the body, so bodies touching other colliders on it are woken as
    // well.
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (holder != nullptr && holder->GetListener().IsContactMarkedDisabled(edge->contact))
            continue;
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::DestroyFixtures(bool keepContacts)
{
    if (!m_Fixtures.empty())
    {
        // The listener is told while the contacts still exist, since destroying a fixture destroys
        // its contacts. The state passed here separates contacts that may be taken up again from
        // those that are finished.
        if (ContactFilter2D* holder = GetPhysicsWorld2D())
            holder->GetListener().InvalidateColliderContacts(*this, keepContacts ? kContact2DInvalidated
                                                                                 : kContact2DDead);
        // Fetched before the list is cleared, as the body is still needed for the mass reset.
        b2Body* body = m_Fixtures.front()->GetBody();
        // A locked world (inside its step) refuses changes; the fixtures stay until the
        // collider changes again.
        if (body->GetWorld()->IsLocked())
            return;
        for (b2Fixture* fixture : m_Fixtures)
            fixture->GetBody()->DestroyFixture(fixture);
        m_Fixtures.clear();
        if (body->GetType() == b2_dynamicBody)
            ResetMassData2D(*body);
    }
    m_CachedRelativeTransform = Matrix4x4f::identity;
}

void Collider2D::ForgetFixtures()
{
    m_Fixtures.clear();
}

void Collider2D::Recreate(bool keepContacts, int32_t argument)
{
    // Has to come first: once the fixtures are destroyed their contacts are gone, and the bodies
    // that rested on them could no longer be found and woken.
    WakeTouchingBodies();
    if (GetGameObjectPtr() == nullptr || !IsActive())
    {
        DestroyFixtures(false);
        return;
    }
    // Contacts are kept only if new fixtures will follow. A disabled collider gets none, so its
    // contacts are ended for good.
    DestroyFixtures(keepContacts && GetEnabled());
    if (!GetEnabled())
        return;
    CreateFixtures(argument);
    // The library computed the mass of the new fixtures; the engine's replaces it.
    if (b2Body* body = GetBody(); body != nullptr && body->GetType() == b2_dynamicBody)
        ResetMassData2D(*body);
}

void Collider2D::Refilter()
{
    // Refilter only marks the contacts, and the world filters them in a later step. Waking the
    // body lets it respond to contacts gained or lost through the new layer.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (b2Body* body = GetBody())
        body->SetAwake(true);
}

// Chooses the body and the relative matrix together, so the two always match. With no usable body
// on the object or above it, the ground body is returned and the matrix is the plain world matrix.
b2Body* Collider2D::CalculateColliderTransform(const Body2D* excludedBody, Matrix4x4f& relative) const
{
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? TransformOf(*go) : nullptr;
    if (own == nullptr)
    {
        relative = Matrix4x4f::identity;
        const ContactFilter2D* holder = GetPhysicsWorld2D();
        return holder != nullptr ? holder->GetGroundBody() : nullptr;
    }
    const Matrix4x4f world = own->GetLocalToWorldMatrix();
    // The body's own object or the nearest ancestor with a usable body: the collider
    // relative to that body's position and z rotation.
    for (GameObject* holderObject = go; holderObject != nullptr; holderObject = GetParentGameObject(*holderObject))
    {
        Body2D* body = UsableBodyOn(*holderObject, excludedBody);
        if (body == nullptr)
            continue;
        // The collider's world matrix is taken into the frame of the body. With an unrotated body
        // at (5, 0) and a collider object at (7, 1), the relative translation is (2, 1).
        relative = InversePlanarPose(*TransformOf(*holderObject)) * world;
        return body->m_Body;
    }
    relative = world;
    const ContactFilter2D* holder = GetPhysicsWorld2D();
    return holder != nullptr ? holder->GetGroundBody() : nullptr;
}

void Collider2D::SetCachedColliderTransform(const Matrix4x4f& relative, const Vector3f& bodyScale)
{
    m_CachedRelativeTransform = relative;
    m_CachedBodyScale = bodyScale;
}

void Collider2D::TransformChanged(int32_t mask)
{
    // Only while in the manager and while the step is not writing poses back.
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!IsActiveAndEnabled() || (manager != nullptr && !manager->GetColliderTransformMessages()))
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    const ContactFilter2D* holder = GetPhysicsWorld2D();
    b2Body* ground = holder != nullptr ? holder->GetGroundBody() : nullptr;
    if ((mask & kParentingChanged) != 0)
    {
        const Body2D* wanted = FindBodyForCollider(*go, nullptr);
        b2Body* wantedBody = wanted != nullptr && wanted->m_Body != nullptr ? wanted->m_Body : ground;
        // Only a change of body forces a rebuild here. If the new parent leads to the same body,
        // the comparison below decides.
        if (GetBody() != wantedBody)
        {
            Recreate(true, 0);
            return;
        }
    }
    Matrix4x4f relative;
    CalculateColliderTransform(nullptr, relative);
    // Stays at one for the ground body. The scale and matrix stored by CreateFixtures must be
    // derived in the same way, or the comparison would report a change on each message.
    Vector3f scale = Vector3f::one;
    b2Body* body = GetBody();
    if (body != nullptr && body != ground)
    {
        if (Body2D* owner = GetBody2D(body))
        {
            if (const GameObject* bodyObject = owner->GetBodyComponent().GetGameObjectPtr())
                scale = TransformOf(*bodyObject)->GetLocalScale();
        }
    }
    // Moving a body together with its collider changes nothing here: with the body going from (5,
    // 0) to (8, 0) and the collider from (7, 1) to (10, 1), the relative translation stays (2, 1)
    // and the fixtures are kept.
    bool same = SqrMagnitude(scale - m_CachedBodyScale) <= kCachedScaleTolerance;
    for (int i = 0; same && i < 16; ++i)
        same = std::fabs(relative[i] - m_CachedRelativeTransform[i]) <= kCachedMatrixTolerance;
    if (same)
        return;
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0)
        Recreate(true, 0);
}

void Collider2D::ComponentAdded(Component* component)
{
    // Derived classes match as well, so each concrete effector is recognised. The latest one added
    // replaces the pointer held before.
    if (component != nullptr && IsDerivedFromClassID(component->GetCachedClassID(), kEffector2DClassID))
        m_Effector = GetEffector2D(component);
}

// Drops the pointer so that contact callbacks and the pair filter cannot reach an effector that
// has left the object.
void Collider2D::ComponentRemoved(Component* component)
{
    if (m_Effector != nullptr && component != nullptr &&
        IsDerivedFromClassID(component->GetCachedClassID(), kEffector2DClassID))
        m_Effector = nullptr;
}
