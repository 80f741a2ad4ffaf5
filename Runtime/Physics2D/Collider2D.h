#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class Body2D;
class Effector2D;
class GameObject;
struct Effector2DContact;

// The base of every 2D collider. A concrete collider creates its Box2D fixtures (their
// user data is the collider) on its body or on the world's ground body; this base owns
// them, rebuilds them when the collider changes and is asked by the contact filter.
class Collider2D : public Behaviour
{
    TALVO_OBJECT_CLASS(Collider2D, Behaviour, 53, true)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override;

    static void InitializeClass();

    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDestroy() override;

    // The concrete collider's fixtures, made on the body CalculateColliderTransform
    // names; it stores the transform and scale it used (SetCachedColliderTransform). The
    // base keeps the list.
    virtual void CreateFixtures(int32_t argument) {}
    std::vector<b2Fixture*>& GetFixtures() { return m_Fixtures; }
    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    // The first fixture's body, or null.
    b2Body* GetBody() const;
    // The body the fixtures are on when it is not static; with searchUp, else the 2D body
    // on the collider's object or its nearest ancestor that has one (active or not).
    Body2D* GetAttachedBody(bool searchUp) const;
    bool OverlapPoint(const Vector2f& point) const;

    // Fixtures made anew (when enabled and active), touching bodies woken first. Kept
    // contacts survive until the next dispatch, so a collider made again within one step
    // sends no exit and enter.
    void Recreate(bool keepContacts, int32_t argument);
    void DestroyFixtures(bool keepContacts);
    // The world is going with the fixtures: the list is dropped without touching them.
    void ForgetFixtures();
    void WakeTouchingBodies();
    // The layer changed: the world filters the fixtures' contacts again.
    void Refilter();
    void TransformChanged(int32_t mask);

    // The body the fixtures belong on (the ground body without a 2D body above) and the
    // collider's transform relative to it.
    b2Body* CalculateColliderTransform(const Body2D* excludedBody, Matrix4x4f& relative) const;
    void SetCachedColliderTransform(const Matrix4x4f& relative, const Vector3f& bodyScale);
    const Matrix4x4f& GetCachedColliderTransform() const { return m_CachedRelativeTransform; }

    // Effectors on the collider's object and the collider's use of them.
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    Effector2D* GetEffector() const { return m_Effector; }
    // Starts fetching what the contact listener reads of the collider for each contact (its
    // instance ID, its use of an effector).
    void PrefetchContactFields() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&m_UsedByEffector);
    }
    void ComponentAdded(Component* component);
    void ComponentRemoved(Component* component);

private:
    std::vector<b2Fixture*> m_Fixtures;
    bool m_UsedByEffector = false;
    Effector2D* m_Effector = nullptr;
    Matrix4x4f m_CachedRelativeTransform = Matrix4x4f::identity;
    Vector3f m_CachedBodyScale = Vector3f::one;
};

// The 2D body on the game object (active) or, failing that, on its nearest active ancestor
// that has one; excluded is passed over.
Body2D* FindBodyForCollider(GameObject& gameObject, const Body2D* excluded);

// Colliders whose pairs never collide.
void IgnoreCollision2D(const Collider2D& a, const Collider2D& b, bool ignore);
bool IsPairIgnored2D(const Collider2D* a, const Collider2D* b);
void ClearIgnoredPairs2D();

// The effectors' part in a contact, run by the world's contact listener for each collider
// of the contact (the first fixture's, then the second's) that an effector uses.
void RunEffectorBeginContact(b2Contact& contact);
void RunEffectorPreSolve(b2Contact& contact);
void RunEffectorEndContact(b2Contact& contact);
// The effector mask test of two colliders, used by the contact filter.
bool EffectorsAllowPair(const Collider2D& a, const Collider2D& b);
