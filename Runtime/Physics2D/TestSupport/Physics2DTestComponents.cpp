#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace physics2d_test
{
namespace
{
Transform* TransformOfComponent(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
}

const char* NameOf(const Object* object)
{
    const Component* component = dynamic_cast<const Component*>(object);
    return component != nullptr && component->GetGameObjectPtr() != nullptr ? component->GetGameObject().GetName()
                                                                            : "?";
}

// Every enabled collider on the object and below it.
void CollectColliders(Transform& transform, dynamic_array<Collider2D*>& colliders)
{
    GameObject& go = transform.GetGameObject();
    for (int32_t i = 0; i < go.GetComponentCount(); ++i)
    {
        if (IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), Collider2D::kClassID))
            colliders.push_back(static_cast<Collider2D*>(&go.GetComponentAtIndex(i)));
    }
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectColliders(transform.GetChild(i), colliders);
}

void RecordMessage(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    auto* self = static_cast<ContactRecorder2D*>(receiver);
    std::string entry = std::string(NameOf(self)) + ":" + GetMessageDispatchTable()->GetMessageName(messageID);
    if (payload.parameterClassID == Collider2D::kClassID || payload.parameterClassID == kJoint2DBreakPayloadClassID)
        entry += std::string(":") + NameOf(payload.GetPointer<Object>());
    if (payload.parameterClassID == kMessageParameterCollision2D)
    {
        const ContactRecord2D& record = *payload.GetPointer<ContactRecord2D>();
        entry += std::string(":") + NameOf(record.flipped ? record.colliderB : record.colliderA);
        ContactRecorder2D::Collisions().push_back(record);
    }
    ContactRecorder2D::Log().push_back(entry);
    if (ContactRecorder2D::Hook())
        ContactRecorder2D::Hook()(*self, entry);
}

void RigidbodyTransformChanged(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Rigidbody2D*>(receiver)->FollowTransform();
}
} // namespace

TestShape2D TestShape2D::Circle(float radius, Vector2f offset)
{
    TestShape2D shape;
    shape.kind = kCircle;
    shape.radius = radius;
    shape.offset = offset;
    return shape;
}

TestShape2D TestShape2D::Box(Vector2f halfExtents, Vector2f offset)
{
    TestShape2D shape;
    shape.kind = kBox;
    shape.halfExtents = halfExtents;
    shape.offset = offset;
    return shape;
}

// Collider -------------------------------------------------------------------------------

std::vector<TestShape2D>& TestCollider2D::NextShapes()
{
    static std::vector<TestShape2D> shapes = {TestShape2D::Circle(0.5f)};
    return shapes;
}

bool& TestCollider2D::NextIsTrigger()
{
    static bool trigger = false;
    return trigger;
}

float& TestCollider2D::NextDensity()
{
    static float density = 1.0f;
    return density;
}

TestCollider2D::TestCollider2D(MemoryLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Shapes(NextShapes()), m_IsTrigger(NextIsTrigger()), m_Density(NextDensity())
{
}

void TestCollider2D::CreateFixtures(int32_t)
{
    Matrix4x4f relative;
    b2Body* body = CalculateColliderTransform(nullptr, relative);
    if (body == nullptr || body->GetWorld()->IsLocked())
        return;
    Vector3f bodyScale = Vector3f::one;
    if (Body2D* owner = GetBody2D(body))
    {
        if (Transform* transform = TransformOfComponent(owner->GetBodyComponent()))
            bodyScale = transform->GetLocalScale();
    }
    const float angle = std::atan2(relative[1], relative[0]);
    for (const TestShape2D& shape : m_Shapes)
    {
        const Vector3f centre = relative.MultiplyPoint3(Vector3f(shape.offset.x, shape.offset.y, 0.0f));
        b2CircleShape circle;
        b2PolygonShape box;
        b2FixtureDef def;
        if (shape.kind == TestShape2D::kCircle)
        {
            circle.m_p.Set(centre.x, centre.y);
            circle.m_radius = shape.radius;
            def.shape = &circle;
        }
        else
        {
            box.SetAsBox(shape.halfExtents.x, shape.halfExtents.y, b2Vec2(centre.x, centre.y), angle);
            def.shape = &box;
        }
        def.density = m_Density;
        def.isSensor = m_IsTrigger;
        def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Collider2D*>(this));
        GetFixtures().push_back(body->CreateFixture(&def));
    }
    SetCachedColliderTransform(relative, bodyScale);
    ++m_CreateCount;
}

// Body -----------------------------------------------------------------------------------

b2BodyType& Rigidbody2D::NextType()
{
    static b2BodyType type = b2_dynamicBody;
    return type;
}

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Type(NextType()) {}

void Rigidbody2D::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &RigidbodyTransformChanged, kMessageParameterInt);
}

void Rigidbody2D::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    if (IsActive())
        MakeBody();
}

void Rigidbody2D::PrepareForDestroy()
{
    DestroyBody();
    Component::PrepareForDestroy();
}

void Rigidbody2D::MakeBody()
{
    b2World* world = GetWorld2D();
    Transform* transform = TransformOfComponent(*this);
    if (m_Body != nullptr || world == nullptr || transform == nullptr || world->IsLocked())
        return;
    const Vector3f position = transform->GetPosition();
    b2BodyDef def;
    def.type = m_Type;
    def.position.Set(position.x, position.y);
    def.angle = ZAngleOf(transform->GetRotation());
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Body2D*>(this));
    m_Body = world->CreateBody(&def);
    m_InterpolationRecord.lastPhysics.position = position;
    m_InterpolationRecord.lastPhysics.rotation = transform->GetRotation();
    m_InterpolationRecord.previousPhysics = m_InterpolationRecord.lastPhysics;
    m_InterpolationRecord.lastWritten = m_InterpolationRecord.lastPhysics;
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->AddBody(*this, 0);
        manager->RequestInterpolationRebuild();
    }
    RecreateColliders();
}

void Rigidbody2D::RecreateColliders()
{
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    CollectColliders(*transform, colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(false, 0);
}

void Rigidbody2D::DestroyBody()
{
    if (m_Body == nullptr || m_Body->GetWorld()->IsLocked())
        return;
    // The colliders on the body let go of their fixtures, the joints of their joints.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    for (Collider2D* collider : colliders)
        collider->DestroyFixtures(false);
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectJoints2D(*m_Body, joints);
    for (Joint2D* joint : joints)
        joint->DestroyJoint2D();
    b2World* world = m_Body->GetWorld();
    world->DestroyBody(m_Body); // and the constraint joints with it
    m_Body = nullptr;
    m_ConstraintJointX = nullptr;
    m_ConstraintJointY = nullptr;
    m_ListNode.Unlink();
    m_InterpolationNode.Unlink();
}

void Rigidbody2D::FollowTransform()
{
    Transform* transform = TransformOfComponent(*this);
    if (m_WritingTransform || m_Body == nullptr || transform == nullptr || m_Body->GetWorld()->IsLocked())
        return;
    const Vector3f position = transform->GetPosition();
    m_Body->SetTransform(b2Vec2(position.x, position.y), ZAngleOf(transform->GetRotation()));
    m_Body->SetAwake(true);
}

// Joint ----------------------------------------------------------------------------------

void TestJoint2D::AddToManager()
{
    CreateJoint2D();
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddJoint(*this);
}

void TestJoint2D::RemoveFromManager()
{
    DestroyJoint2D();
    m_ListNode.Unlink();
}

void TestJoint2D::PrepareForDestroy()
{
    DestroyJoint2D();
    m_ListNode.Unlink();
    Behaviour::PrepareForDestroy();
}

void TestJoint2D::CreateJoint2D()
{
    Body2D* body = GetBody2D(GetGameObject().FindComponentOfExactClass(kBody2DClassID));
    ContactFilter2D* holder = GetPhysicsWorld2D();
    if (m_Joint != nullptr || body == nullptr || body->m_Body == nullptr || holder == nullptr)
        return;
    b2WeldJointDef def;
    def.Initialize(holder->GetGroundBody(), body->m_Body, body->m_Body->GetPosition());
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Joint2D*>(this));
    m_Joint = holder->GetWorld()->CreateJoint(&def);
    ++m_CreateCount;
}

void TestJoint2D::DestroyJoint2D()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->GetBodyA()->GetWorld()->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

// Effector -------------------------------------------------------------------------------

bool TestEffector2D::AcceptsContact(const Effector2DContact& contact)
{
    m_Calls.push_back(std::string("accept:") + NameOf(contact.otherCollider));
    return m_Accept;
}

void TestEffector2D::PreSolve(const Effector2DContact& contact)
{
    m_Calls.push_back("presolve");
    if (m_DisableInPreSolve)
        contact.contact->SetEnabled(false);
}

void TestEffector2D::OnContact(const Effector2DContact& contact)
{
    m_Calls.push_back(std::string("contact:") + NameOf(contact.otherCollider));
}

// Recorder -------------------------------------------------------------------------------

void ContactRecorder2D::InitializeClass()
{
    for (const MessageDefinition* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D,
                                             &kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D,
                                             &kOnJointBreak2D})
        RegisterMessageHandler(kClassID, *message, &RecordMessage, 0);
}

std::vector<std::string>& ContactRecorder2D::Log()
{
    static std::vector<std::string> log;
    return log;
}

std::vector<ContactRecord2D>& ContactRecorder2D::Collisions()
{
    static std::vector<ContactRecord2D> collisions;
    return collisions;
}

std::function<void(ContactRecorder2D& receiver, const std::string& entry)>& ContactRecorder2D::Hook()
{
    static std::function<void(ContactRecorder2D&, const std::string&)> hook;
    return hook;
}

namespace
{
void RegisterTransformFor2D()
{
    Transform::RegisterClassAndHooks();
}
} // namespace

void StartPhysics2DObjectModel()
{
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformFor2D, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Physics2DSettings::kClassID, &RegisterClass<Physics2DSettings>,
                           &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
    RegisterClassCallbacks(Collider2D::kClassID, &RegisterClass<Collider2D>, &Collider2D::InitializeClass, nullptr,
                           nullptr);
    RegisterPhysics2DTestClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    InitializePhysics2DModule();
}

void StopPhysics2DObjectModel()
{
    CleanupPhysics2DModule();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    SetTransformHierarchyHooks(nullptr);
    RunClassCleanupCallbacks();
    CleanupObjectModel();
}

void RegisterPhysics2DTestClasses()
{
    RegisterClassCallbacks(TestCollider2D::kClassID, &RegisterClass<TestCollider2D>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Rigidbody2D::kClassID, &RegisterClass<Rigidbody2D>, &Rigidbody2D::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(TestJoint2D::kClassID, &RegisterClass<TestJoint2D>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestEffector2D::kClassID, &RegisterClass<TestEffector2D>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ContactRecorder2D::kClassID, &RegisterClass<ContactRecorder2D>,
                           &ContactRecorder2D::InitializeClass, nullptr, nullptr);
}
} // namespace physics2d_test
