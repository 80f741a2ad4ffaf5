/*
 * Links an engine collider to its physics shape. Messages about layers, transforms and recreation
 * reach small handlers that refresh the shape's filter data or hand the work to the concrete
 * collider's virtual methods. The filter data carries the layer and the collider's address, so
 * SimulationFilterShader can get from two shapes back to their colliders and their ignored lists
 * without a lookup table.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

namespace
{
constexpr uint32_t kExcludeFromContacts = 0x10;
constexpr uint32_t kTriggerPairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST; // 20
constexpr uint32_t kSolidPairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eNOTIFY_CONTACT_POINTS;     // 1025
constexpr uint32_t kContinuousPairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;    // 2049

void LayersChanged(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Collider*>(receiver)->UpdateFilterData();
}

void ForceRecreate(Object* receiver, int32_t, MessagePayload&)
{
    Collider* collider = static_cast<Collider*>(receiver);
    if (collider->IsActive() && collider->GetEnabled())
        collider->ReattachToRigidbody(nullptr);
}

void ColliderTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    // The step's own write-back does not move colliders a second time.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager the message still goes through; only one that has switched these messages
    // off stops it.
    if (manager != nullptr && !manager->GetColliderTransformMessages())
        return;
    static_cast<Collider*>(receiver)->TransformChanged(payload.GetInt());
}
} // namespace

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Collider)

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Collider::~Collider() = default;

void Collider::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnLayersChanged, &LayersChanged, 0);
    RegisterMessageHandler(kClassID, kForceRecreateCollider, &ForceRecreate, 0);
    RegisterMessageHandler(kClassID, kOnTransformChanged, &ColliderTransformChangedHandler, kMessageParameterInt);
}

bool Collider::IsTrigger() const
{
    return m_Shape != nullptr && (m_Shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}

Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    PxRigidActor* actor = m_Shape->getActor();
    // The type test must come before the cast, because only a dynamic actor's user data is read as
    // a Rigidbody.
    if (actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    return static_cast<Rigidbody*>(actor->userData);
}

void Collider::IgnoreCollisionWith(Collider& other, bool ignore)
{
    // One search tells both whether the pointer is present and where it belongs. Inserting there
    // keeps the order that the binary search in IsIgnoring depends on, and repeating a call
    // changes nothing.
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = it != m_IgnoredColliders.end() && *it == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(it, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(it);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(other));
}

void Collider::UpdateFilterData()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0u;
    const PxFilterData simulation = m_Shape->getSimulationFilterData();
    const PxFilterData query = m_Shape->getQueryFilterData();
    // Only the layer byte changes: word0 0x1203 with layer 5 becomes 0x1205. The query data gets
    // this same word, while each of the two keeps its own word2.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | (layer & 0xFFu);
    const PxFilterData own = MakeColliderFilterData(this, word0, 0);
    m_Shape->setSimulationFilterData(PxFilterData(word0, own.word1, simulation.word2, own.word3));
    m_Shape->setQueryFilterData(PxFilterData(word0, own.word1, query.word2, own.word3));
}

void ReattachCollider(Collider& collider, Rigidbody* body)
{
    if (collider.IsActive() && collider.GetEnabled())
        collider.ReattachToRigidbody(body);
}

void UpdateOwnerMass(Collider& collider)
{
    if (Rigidbody* body = collider.GetRigidbody())
        body->UpdateMassProperties();
}

PxFilterData MakeColliderFilterData(const Collider* collider, uint32_t word0, uint32_t word2)
{
    // Address 0x7F1234567890 becomes word1 0x34567890 and word3 0x7F12. ColliderFromFilterData
    // joins the halves in the same layout, so the two must change together.
    const uint64_t bits = reinterpret_cast<uintptr_t>(collider);
    return PxFilterData(word0, static_cast<uint32_t>(bits), word2, static_cast<uint32_t>(bits >> 32));
}

Collider* ColliderFromFilterData(const PxFilterData& data)
{
    const uint64_t bits = (static_cast<uint64_t>(data.word3) << 32) | data.word1;
    return reinterpret_cast<Collider*>(static_cast<uintptr_t>(bits));
}

bool IsIgnoredPair3D(const PxFilterData& a, const PxFilterData& b)
{
    const Collider* first = ColliderFromFilterData(a);
    const Collider* second = ColliderFromFilterData(b);
    if (first == nullptr || second == nullptr)
        return false;
    return first->IsIgnoring(second);
}

uint16_t SimulationFilterShader(uint32_t attributes0, PxFilterData filterData0, uint32_t attributes1,
                                PxFilterData filterData1, uint32_t& pairFlags, const void*, uint32_t)
{
    if ((filterData0.word2 & kExcludeFromContacts) != 0 || (filterData1.word2 & kExcludeFromContacts) != 0 ||
        GetIgnoreLayerCollision3D(filterData0.word0 & 0xFF, filterData1.word0 & 0xFF) ||
        IsIgnoredPair3D(filterData0, filterData1))
    {
        pairFlags = 0;
        // Unlike eKILL, eSUPPRESS lets the pair be filtered again when its filter data change.
        return PxFilterFlag::eSUPPRESS;
    }
    // Drops the layer byte and keeps the extra flags of either shape: words 0x0405 and 0x0003 give
    // 0x04.
    pairFlags = (filterData0.word0 | filterData1.word0) >> 8;
    if (((attributes0 | attributes1) & kPxFilterObjectTrigger) != 0)
        pairFlags |= kTriggerPairFlags;
    else
        pairFlags |= kSolidPairFlags;
    const uint32_t w0 = filterData0.word2, w1 = filterData1.word2;
    // One shape's bits, moved down by two, must meet the other's; testing both directions makes
    // the order of the shapes irrelevant. Word2 values 0x4 and 0x1 match, so a solid pair ends
    // with 1025 | 2049 = 3073, while 0x4 against 0x4 does not. The mask also drops matches from
    // bit 14 up.
    if ((((w0 >> 2) & w1) | ((w1 >> 2) & w0)) & 0x3FF3)
        pairFlags |= kContinuousPairFlags;
    return 0;
}
