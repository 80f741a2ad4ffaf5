#include "Runtime/Physics2D/Collider2D.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
std::set<std::pair<int32_t, int32_t>>& IgnoredPairs()
{
    static std::set<std::pair<int32_t, int32_t>> pairs;
    return pairs;
}

std::pair<int32_t, int32_t> PairKey(const Collider2D& a, const Collider2D& b)
{
    const int32_t x = a.GetInstanceID(), y = b.GetInstanceID();
    return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
}

void Collider2DLayersChanged(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Collider2D*>(receiver)->Refilter();
}

void Collider2DTransformChanged(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(payload.GetInt());
}
} // namespace

void IgnoreCollision2D(const Collider2D& a, const Collider2D& b, bool ignore)
{
    if (&a == &b)
        return;
    if (ignore)
        IgnoredPairs().insert(PairKey(a, b));
    else
        IgnoredPairs().erase(PairKey(a, b));
}

bool IsPairIgnored2D(const Collider2D* a, const Collider2D* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return IgnoredPairs().count(PairKey(*a, *b)) != 0;
}

void ClearIgnoredPairs2D()
{
    IgnoredPairs().clear();
}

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
    RegisterMessageHandler(kClassID, kOnLayersChanged, &Collider2DLayersChanged, 0);
    RegisterMessageHandler(kClassID, kOnTransformChanged, &Collider2DTransformChanged, kMessageParameterInt);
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
    DestroyFixtures(false);
    Super::PrepareForDestroy();
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures.front()->GetBody();
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (GetGameObjectPtr() == nullptr || !IsActive() || m_Fixtures.empty())
        return false;
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetBody();
    if (body == nullptr)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::DestroyFixtures(bool)
{
    if (!m_Fixtures.empty())
    {
        b2Body* body = GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture);
        if (body->GetType() != b2_staticBody)
            body->ResetMassData();
        m_Fixtures.clear();
    }
}

void Collider2D::Recreate(bool keepContacts, int32_t argument)
{
    WakeTouchingBodies();
    if (GetGameObjectPtr() == nullptr || !IsActive())
    {
        DestroyFixtures(false);
        return;
    }
    DestroyFixtures(keepContacts && GetEnabled());
    if (GetEnabled())
        CreateFixtures(argument);
}

void Collider2D::Refilter()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (b2Body* body = GetBody())
        body->SetAwake(true);
}

void Collider2D::TransformChanged(int32_t mask)
{
    // Only while in the manager and while the step is not writing poses back.
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!IsActiveAndEnabled() || (manager != nullptr && !manager->GetColliderTransformMessages()))
        return;
    if ((mask & (1 | 2 | 8 | 0x20)) != 0)
        Recreate(true, 0);
}
