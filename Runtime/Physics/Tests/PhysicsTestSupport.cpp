/*
 * Runs a small engine with a live physics scene around each test and supplies the concrete
 * collider, joint and message listener that tests attach. SetUp registers the classes and creates
 * the time and physics managers; the Add helpers put components on objects, and Step moves a fake
 * clock before each fixed update. Settings for a new collider travel through static slots that its
 * first awake copies. Messages arrive in Record and gather in static lists that outlive a test, so
 * SetUp empties them. TearDown destroys game objects before the managers, and the managers before
 * the modules beneath them.
 */
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <cstdio>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsModule.h"

using namespace physx;

namespace physics_test
{
namespace
{
// Seconds handed to the time manager through FakeClock. SetUp zeroes it and Step moves it on, so
// simulated time does not depend on how fast a test runs.
double gNow = 0.0;
double FakeClock()
{
    return gNow;
}

void RegisterTransform()
{
    Transform::RegisterClassAndHooks();
}

// The payload's class ID tells what it holds, so each read is guarded by its own ID; a message
// with another kind of parameter is logged as object and message alone. A float of 12.6 adds
// ":13", as the format rounds to whole numbers.
void Record(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    // The cast holds because InitializeClass registers this handler under MessageRecorder's class
    // ID.
    Component* self = static_cast<Component*>(receiver);
    std::string entry = std::string(self->GetGameObject().GetName()) + ":" +
                        GetMessageDispatchTable()->GetMessageName(messageID);
    if (payload.parameterClassID == Collider::kClassID)
        entry += std::string(":") + payload.GetPointer<Collider>()->GetGameObject().GetName();
    if (payload.parameterClassID == kMessageParameterFloat)
    {
        char force[32];
        std::snprintf(force, sizeof(force), ":%.0f", payload.GetFloat());
        entry += force;
    }
    if (payload.parameterClassID == kMessageParameterCollision)
    {
        const ContactRecord& record = *payload.GetPointer<ContactRecord>();
        MessageRecorder::Contacts().push_back(record);
        // The pair is read from the receiver's side: with flipped 0 the other collider is at index
        // 1, otherwise at index 0. It may be null, and the entry then ends after the message name.
        const Collider* other = record.colliders[record.flipped != 0 ? 0 : 1];
        if (other != nullptr)
            entry += std::string(":") + other->GetGameObject().GetName();
    }
    MessageRecorder::Log().push_back(entry);
    // Called last, so the hook already finds this entry in Log(). It gets the local string, which
    // stays valid even if the hook clears the log.
    if (MessageRecorder::AfterMessage())
        MessageRecorder::AfterMessage()(entry);
}
} // namespace

// One mask for every recorder, not one per object; SetUp clears it, so a test has to set it in its
// own body.
int32_t MessageRecorder::s_Supported = 0;

std::vector<std::string>& MessageRecorder::Log()
{
    static std::vector<std::string> log;
    return log;
}

std::function<void(const std::string&)>& MessageRecorder::AfterMessage()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::vector<ContactRecord>& MessageRecorder::Contacts()
{
    static std::vector<ContactRecord> contacts;
    return contacts;
}

void MessageRecorder::InitializeClass()
{
    // One handler serves all eight messages. It must be registered while the dispatch table exists
    // but is not yet built, which is where SetUp runs the class callbacks.
    for (MessageDefinition* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay, &kOnCollisionEnter,
                                       &kOnCollisionExit, &kOnCollisionStay, &kOnDidVelocityChange, &kOnJointBreak})
        RegisterMessageHandler(kClassID, *message, &Record, 0);
}

TestJoint::~TestJoint() = default;

void TestJoint::PrepareForDestroy()
{
    // The kit joint goes before the base class takes the component apart.
    ReleaseKitJoint();
    Component::PrepareForDestroy();
}

// The object's own Rigidbody must already be there: without one this returns false and makes no
// joint.
bool TestJoint::Connect(Rigidbody* connected, const Vector3f& anchor, bool ball)
{
    Rigidbody* body = GetGameObject().QueryComponent<Rigidbody>();
    return body != nullptr &&
           CreateKitJoint(ball ? PxJointType::eSPHERICAL : PxJointType::eFIXED, *body, connected, anchor);
}

// Carries the shape into a collider that is created by class ID and so takes no arguments of its
// own. The value stays until it is overwritten, which is why AddSphere and AddBox set both slots
// each time.
PxGeometry& TestCollider::NextGeometry()
{
    static PxGeometry geometry = PxGeometry::sphere(0.5f);
    return geometry;
}

bool& TestCollider::NextIsTrigger()
{
    static bool trigger = false;
    return trigger;
}

TestCollider::~TestCollider() = default;

Rigidbody* TestCollider::FindBody() const
{
    // Starts at the collider's own object, so a body there wins over one on a parent; the nearest
    // ancestor comes next.
    for (Transform* t = static_cast<Transform*>(GetGameObject().GetTransform()); t != nullptr; t = t->GetParent())
        if (Rigidbody* body = t->GetGameObject().QueryComponent<Rigidbody>())
            return body;
    return nullptr;
}

void TestCollider::AwakeAfterLoad(int32_t mode)
{
    Collider::AwakeAfterLoad(mode);
    // The slots are copied while there is no shape yet. A later awake finds a shape and keeps this
    // collider's own geometry, even if the slots have since been set for another one.
    if (GetShape() == nullptr)
    {
        m_Geometry = NextGeometry();
        m_Trigger = NextIsTrigger();
    }
    ReattachToRigidbody(FindBody());
}

void TestCollider::Release()
{
    if (PxShape* shape = GetShape())
    {
        // The collider forgets the shape before giving it up, so GetShape() never returns a
        // released one. Both parts check for null, so a second call does nothing.
        SetShape(nullptr);
        shape->release();
    }
    if (m_Static != nullptr)
    {
        m_Static->release();
        m_Static = nullptr;
    }
}

void TestCollider::PrepareForDestroy()
{
    // Found before the release and updated after it, so the body's mass properties are worked out
    // when this collider no longer holds a shape.
    Rigidbody* body = FindBody();
    Release();
    if (body != nullptr)
        body->UpdateMassProperties();
    Collider::PrepareForDestroy();
}

// Rebuilds the shape from the stored geometry instead of moving the old one, so it can be called
// repeatedly. A null body means "search for one"; if none with an actor turns up, the shape goes
// on a static actor.
void TestCollider::ReattachToRigidbody(Rigidbody* body)
{
    Release();
    PxPhysics* sdk = GetPhysXSDK();
    if (sdk == nullptr)
        return;
    if (body == nullptr)
        body = FindBody();
    // The kit does not allow a shape to be trigger and simulation shape at once, so the flags are
    // one set or the other.
    PxShape* shape = sdk->createShape(m_Geometry, *GetPhysXDefaultMaterial(),
                                      m_Trigger ? PxShapeFlag::eTRIGGER_SHAPE
                                                : PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    shape->userData = this;
    SetShape(shape);
    UpdateFilterData();
    Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform());
    if (body != nullptr && body->GetActor() != nullptr)
    {
        Transform* bodyTransform = static_cast<Transform*>(body->GetGameObject().GetTransform());
        // The pose is relative to the body: with an unrotated, unscaled body at (0, 10, 0) and the
        // collider at (1, 10, 0), the offset is (1, 0, 0).
        shape->setLocalPose(PxTransform(ToPx(bodyTransform->InverseTransformPoint(transform->GetPosition()))));
        body->GetActor()->attachShape(*shape);
        body->SupportedMessagesChanged(body->GetGameObject().GetSupportedMessages());
        body->UpdateMassProperties();
        return;
    }
    m_Static = sdk->createRigidStatic(ToPx(transform->GetPosition(), transform->GetRotation()));
    m_Static->attachShape(*shape);
    GetPhysXScene()->addActor(*m_Static);
}

bool TestCollider::GetSphereGeometry(Vector3f& center, float& radius) const
{
    // A box returns false and leaves both outputs as the caller set them.
    if (m_Geometry.type != PxGeometryType::eSPHERE)
        return false;
    center = Vector3f::zero;
    radius = m_Geometry.radius;
    return true;
}

void TestCollider::TransformChanged(int32_t)
{
    // A collider on a body has no static actor and needs nothing here.
    if (m_Static != nullptr)
    {
        Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform());
        m_Static->setGlobalPose(ToPx(transform->GetPosition(), transform->GetRotation()));
    }
}

void PhysicsFixture::SetUp()
{
    // These statics are shared by the whole test process, so entries or a hook from the previous
    // test would otherwise show up in this one.
    MessageRecorder::Log().clear();
    MessageRecorder::Contacts().clear();
    MessageRecorder::AfterMessage() = nullptr;
    MessageRecorder::s_Supported = 0;
    gNow = 0.0;
    SetTimeManagerClock(&FakeClock);
    InitializeObjectModel();
    InitializePhysicsModule();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransform, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Rigidbody::kClassID, &RegisterClass<Rigidbody>, &Rigidbody::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(Collider::kClassID, &RegisterClass<Collider>, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterClass<PhysicsManager>, &InitializePhysics, nullptr,
                           &CleanupPhysics);
    RegisterClassCallbacks(TestCollider::kClassID, &RegisterClass<TestCollider>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestJoint::kClassID, &RegisterClass<TestJoint>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(MessageRecorder::kClassID, &RegisterClass<MessageRecorder>,
                           &MessageRecorder::InitializeClass, nullptr, nullptr);
    RegisterMoreClasses();
    // The order matters: message definitions, then an empty table, then the class callbacks that
    // register handlers, then the build that takes them in.
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    time = static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kTimeManagerManagerSlot, time);
    manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kPhysicsManagerManagerSlot, manager);
    // Woken once both managers sit in their slots, so code that looks them up from here finds
    // them.
    manager->AwakeAfterLoad(0);
}

void PhysicsFixture::TearDown()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(GameObject::kClassID, objects, false);
    // Roots are gathered before anything is destroyed, because destroying a parent also destroys
    // children that are still in the list. Of a Parent with a Child, just Parent is collected.
    std::vector<GameObject*> roots;
    for (Object* object : objects)
    {
        GameObject* go = ObjectCast<GameObject>(object);
        if (go != nullptr && go->GetTransform() != nullptr && Tr(go)->GetParent() == nullptr)
            roots.push_back(go);
    }
    for (GameObject* root : roots)
        DestroyGameObjectHierarchy(*root);
    // Meshes give their collision meshes back while the kit still runs.
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindLoadedObjectsOfClass(Mesh::kClassID, meshes, false);
    for (Object* mesh : meshes)
        DestroyObject(mesh);
    DestroyObject(manager);
    SetGameManager(kPhysicsManagerManagerSlot, nullptr);
    DestroyObject(time);
    SetGameManager(kTimeManagerManagerSlot, nullptr);
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    SetTransformHierarchyHooks(nullptr);
    RunClassCleanupCallbacks();
    CleanupPhysicsModule();
    CleanupObjectModel();
    SetTimeManagerClock(nullptr);
}

GameObject* PhysicsFixture::Make(const char* name, const Vector3f& position, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        Tr(go)->SetParent(Tr(parent), false);
    // Set after the parent, so the position is in world space: under a parent at (0, 10, 0), a
    // position of (1, 10, 0) leaves the child at a local (1, 0, 0).
    Tr(go)->SetPosition(position);
    return go;
}

Rigidbody* PhysicsFixture::AddBody(GameObject* go)
{
    EngineString error;
    return static_cast<Rigidbody*>(AddComponent(*go, Rigidbody::kClassID, nullptr, &error));
}

TestCollider* PhysicsFixture::AddSphere(GameObject* go, float radius, bool trigger)
{
    // Both slots must be filled before AddComponent, which wakes the collider that reads them.
    TestCollider::NextGeometry() = PxGeometry::sphere(radius);
    TestCollider::NextIsTrigger() = trigger;
    EngineString error;
    return static_cast<TestCollider*>(AddComponent(*go, TestCollider::kClassID, nullptr, &error));
}

TestCollider* PhysicsFixture::AddBox(GameObject* go, const Vector3f& halfExtents, bool trigger)
{
    TestCollider::NextGeometry() = PxGeometry::box(ToPx(halfExtents));
    TestCollider::NextIsTrigger() = trigger;
    EngineString error;
    return static_cast<TestCollider*>(AddComponent(*go, TestCollider::kClassID, nullptr, &error));
}

TestJoint* PhysicsFixture::AddJoint(GameObject* go, Rigidbody* connected, const Vector3f& anchor, bool ball)
{
    EngineString error;
    auto* joint = static_cast<TestJoint*>(AddComponent(*go, TestJoint::kClassID, nullptr, &error));
    // Either failure marks the test as failed without stopping it, so the caller can still receive
    // null or an unconnected joint.
    if (joint == nullptr)
        ADD_FAILURE() << "no joint: " << error.c_str();
    else if (!joint->Connect(connected, anchor, ball))
        ADD_FAILURE() << "the joint was not made";
    return joint;
}

MessageRecorder* PhysicsFixture::AddRecorder(GameObject* go)
{
    EngineString error;
    return static_cast<MessageRecorder*>(AddComponent(*go, MessageRecorder::kClassID, nullptr, &error));
}

void PhysicsFixture::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock moves first, so the update sees the time of the step it is making. With a step
        // of 0.02, 50 calls make one second.
        gNow += time->GetFixedDeltaTime();
        manager->FixedUpdate();
    }
}
} // namespace physics_test
