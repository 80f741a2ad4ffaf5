#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/ObjectSerialize.h"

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

    // The concrete collider's fixtures; the base keeps the list.
    virtual void CreateFixtures(int32_t argument) {}
    std::vector<b2Fixture*>& GetFixtures() { return m_Fixtures; }
    // The first fixture's body, or null.
    b2Body* GetBody() const;
    bool OverlapPoint(const Vector2f& point) const;

    // Fixtures made anew (when enabled and active), touching bodies woken first.
    void Recreate(bool keepContacts, int32_t argument);
    void DestroyFixtures(bool keepContacts);
    void WakeTouchingBodies();
    // The layer changed: the world filters the fixtures' contacts again.
    void Refilter();
    void TransformChanged(int32_t mask);

private:
    std::vector<b2Fixture*> m_Fixtures;
};

// Colliders whose pairs never collide (kept by instance ID, lower first).
void IgnoreCollision2D(const Collider2D& a, const Collider2D& b, bool ignore);
bool IsPairIgnored2D(const Collider2D* a, const Collider2D* b);
void ClearIgnoredPairs2D();
