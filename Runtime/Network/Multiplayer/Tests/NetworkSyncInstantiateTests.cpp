// Rigid bodies and legacy animations observed by network views (through the physics and
// animation modules' interfaces; stand-ins of both here), and prefabs instantiated on a
// client by its server's "__RPCNetworkInstantiate", with every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"

using namespace multiplayer_test;

namespace
{
// Stand-ins of the physics module's body and the legacy animation component, under their
// engine class IDs.
class StandInRigidbody : public Component
{
    TALVO_OBJECT_CLASS(StandInRigidbody, Component, 54, false)
public:
    StandInRigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    RigidbodyState state;
};

class StandInAnimation : public Behaviour
{
    TALVO_OBJECT_CLASS(StandInAnimation, Behaviour, 111, false)
public:
    StandInAnimation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    // Its size is the state count reported to the sending side, and on the receiving side it must
    // be set before the first update arrives.
    std::vector<AnimationStateRecord> states;
};

class StandInPhysics : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override
    {
        reinterpret_cast<StandInRigidbody&>(body).state = state;
    }
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override
    {
        state = reinterpret_cast<StandInRigidbody&>(body).state;
    }
};

class StandInAnimationStates : public IAnimationStateNetworkProvider
{
public:
    int32_t GetStateCount(Object& animation) override
    {
        return static_cast<int32_t>(static_cast<StandInAnimation&>(animation).states.size());
    }
    void GetStates(Object& animation, AnimationStateRecord* records, int32_t count) override
    {
        // Copies without a bounds check: count must not exceed the number of states, which
        // GetStateCount reports.
        std::copy_n(static_cast<StandInAnimation&>(animation).states.begin(), count, records);
    }
    void SetStates(Object& animation, const AnimationStateRecord* records, int32_t count) override
    {
        // Overwrites the records in place and never grows the vector, so the receiving animation
        // must already hold at least count of them.
        std::copy_n(records, count, static_cast<StandInAnimation&>(animation).states.begin());
    }
};

std::vector<std::string>& SyncLog()
{
    // Lives for the whole process because the log handler is a plain function with no fixture to
    // write to. Lines therefore outlast a test unless they are cleared.
    static std::vector<std::string> lines;
    return lines;
}

void CaptureSyncLog(const char* message, const char*, LogType, bool)
{
    SyncLog().push_back(message);
}

bool SyncLogged(const std::string& part)
{
    // Matches any part of a line, so a test can name only the telling words of a message.
    return std::any_of(SyncLog().begin(), SyncLog().end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// T must already be registered, since the component is created through its class ID. It is
// attached to the view's object first and then made the observed one, so a view ends up observing
// a component of its own object.
template <class T>
T* AddStandIn(NetworkView& view)
{
    auto* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    view.GetGameObject().AddComponentInternal(component);
    view.SetObserved(component);
    return component;
}

class NetworkSyncFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stand-ins join the class registry as the model starts.
        RegisterClassCallbacks(StandInRigidbody::kClassID, &RegisterClass<StandInRigidbody>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(StandInAnimation::kClassID, &RegisterClass<StandInAnimation>, nullptr, nullptr, nullptr);
        StartNetworkObjectModel();
        // The interfaces are given pointers to members of this fixture, so TearDown has to take
        // them back before the fixture is destroyed.
        SetIPhysics(&physics);
        SetIAnimationStateNetworkProvider(&animationStates);
        // The log is shared between tests; without this, lines of an earlier test could satisfy or
        // spoil a check in this one.
        SyncLog().clear();
        RegisterLogHandler(&CaptureSyncLog);
        server = NewNetworkManager();
        client = NewNetworkManager();
        server->SetDebugLevel(1);
        client->SetDebugLevel(1);
        server->SetSendRate(1000.0f);
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
        // The server was started with port 0, so the client asks it for the port it really got; no
        // fixed port has to be free.
        ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
        // Waits for both ends: the client must know it is connected, and the server must list it,
        // because the tests take GetPlayers().front() without checking for an empty list.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->IsClient() && server->GetPlayers().size() == 1; }));
    }
    void TearDown() override
    {
        UnregisterLogHandler(&CaptureSyncLog);
        SetIPhysics(nullptr);
        SetIAnimationStateNetworkProvider(nullptr);
        StopNetworkObjectModel();
    }

    StandInPhysics physics;
    StandInAnimationStates animationStates;
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};
} // namespace

TEST_F(NetworkSyncFixture, RigidBodiesAndAnimationsReachTheClientInBothModes)
{
    // Views of the first round stay alive during the second, so each round takes two fresh IDs: 20
    // and 21, then 22 and 23.
    uint32_t id = 20;
    for (int32_t mode : {kNetworkSyncReliableDeltaCompressed, kNetworkSyncUnreliable})
    {
        SCOPED_TRACE(mode);
        NetworkView* source = NewNetworkView(*server, "Cart", NetworkViewID::Allocated(id));
        // Carries the source's view ID under the other manager; the shared ID is what ties the two
        // views together.
        NetworkView* copy = NewNetworkView(*client, "CartCopy", NetworkViewID::Allocated(id));
        source->SetStateSynchronization(mode);
        copy->SetStateSynchronization(mode);
        StandInRigidbody* body = AddStandIn<StandInRigidbody>(*source);
        StandInRigidbody* copyBody = AddStandIn<StandInRigidbody>(*copy);
        body->state.position = Vector3f(1, 2, 3);
        // A unit quaternion (0.36 + 0.64 = 1). The check below compares 0.6 exactly, so the
        // rotation has to arrive without rounding.
        body->state.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
        body->state.velocity = Vector3f(0, -9, 0);
        body->state.angularVelocity = Vector3f(0.5f, 0, 0);
        // Waits on one field only. Position, rotation and angular velocity are checked without
        // further pumping, so the whole state has to arrive together.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return copyBody->state.velocity.y == -9.0f; }));
        EXPECT_EQ(copyBody->state.position.z, 3.0f);
        EXPECT_EQ(copyBody->state.rotation.y, 0.6f);
        EXPECT_EQ(copyBody->state.angularVelocity.x, 0.5f);

        NetworkView* dancer = NewNetworkView(*server, "Dancer", NetworkViewID::Allocated(id + 1));
        NetworkView* dancerCopy = NewNetworkView(*client, "DancerCopy", NetworkViewID::Allocated(id + 1));
        dancer->SetStateSynchronization(mode);
        dancerCopy->SetStateSynchronization(mode);
        StandInAnimation* animation = AddStandIn<StandInAnimation>(*dancer);
        StandInAnimation* animationCopy = AddStandIn<StandInAnimation>(*dancerCopy);
        // Each record is enabled, weight, time. The two differ in every field, so swapped records
        // would show, and the fractions are exact in binary, so they can be compared with
        // equality.
        animation->states = {{1, 0.75f, 2.5f}, {0, 0.25f, 0.125f}};
        // Makes room for both records before any update, as SetStates writes into existing
        // elements.
        animationCopy->states.assign(2, AnimationStateRecord());
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return animationCopy->states[0].time == 2.5f; }));
        EXPECT_EQ(animationCopy->states[0].enabled, 1);
        EXPECT_EQ(animationCopy->states[0].weight, 0.75f);
        EXPECT_EQ(animationCopy->states[1].enabled, 0);
        EXPECT_EQ(animationCopy->states[1].time, 0.125f);
        // A change smaller than the animation's precision (0.01) is not worth an update
        // in the delta mode; a larger one arrives.
        animation->states[0].time = 3.0f;
        // The step from 2.5 to 3.0 is 0.5, fifty times the precision, so it has to arrive in the
        // delta mode as well.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return animationCopy->states[0].time == 3.0f; }));
        id += 2;
    }
    // Covers both rounds, since the log was last cleared in SetUp: neither component type may be
    // turned down as something a view cannot observe.
    EXPECT_FALSE(SyncLogged("is not supported"));
}

namespace
{
constexpr uint32_t kLanternGUID[4] = {0x11, 0x22, 0x33, 0x44};

// A prefab with a view on its root and one on its child: the views in walk order.
GameObject* MakeLanternPrefab()
{
    GameObject* root = CreateGameObject("Lantern", "Transform", nullptr);
    GameObject* wick = CreateGameObject("Wick", "Transform", nullptr);
    // Parenting makes the wick part of the lantern, so one prefab holds two views and an
    // instantiation needs exactly two view IDs.
    static_cast<Transform*>(wick->GetTransform())->SetParent(static_cast<Transform*>(root->GetTransform()));
    for (GameObject* object : {root, wick})
    {
        auto* view = static_cast<NetworkView*>(
            CreateObjectOfClass(NetworkView::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        object->AddComponentInternal(view);
        view->Reset();
    }
    return root;
}

// The defaults pass the group, asset and component checks, so a case changes just the field it is
// about. The ID list starts empty, which does not match the prefab's two views; a test that
// expects success must fill it.
struct InstantiatePayload
{
    int32_t group = 0;
    uint32_t guid[4] = {kLanternGUID[0], kLanternGUID[1], kLanternGUID[2], kLanternGUID[3]};
    // Not taken as an index: 255 is accepted in the successful test, while 9 is refused there as
    // out of bounds.
    uint8_t component = 255;
    std::vector<NetworkViewID> ids;
};

// Writes the fields in the order the receiver reads them: group, four GUID words, component byte,
// position, rotation, ID count, IDs. Moving one shifts everything after it.
RakNet::BitStream WritePayload(const InstantiatePayload& payload)
{
    RakNet::BitStream stream;
    BitStreamSerializer writer(stream, false);
    // The serializer works on variables it can alter, so fields of the const payload are copied
    // into locals first.
    int32_t group = payload.group;
    writer.Serialize(group);
    for (uint32_t word : payload.guid)
    {
        // GUID words travel as signed 32-bit values; the cast keeps their bits.
        int32_t value = static_cast<int32_t>(word);
        writer.Serialize(value);
    }
    uint8_t component = payload.component;
    writer.Serialize(component);
    Vector3f position(4, 5, 6);
    Quaternionf rotation = Quaternionf::identity;
    writer.Serialize(position);
    writer.Serialize(rotation);
    // Taken from the list itself, so the count always agrees with the IDs that follow. A mismatch
    // can only be with the prefab, not within the stream.
    int32_t count = static_cast<int32_t>(payload.ids.size());
    writer.Serialize(count);
    for (NetworkViewID id : payload.ids)
        writer.Serialize(id);
    return stream;
}

int32_t CountObjectsNamed(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    // Server and client share one process, so this looks through the objects of both. The prefab
    // itself is named "Lantern" and does not count as a "Lantern(Clone)".
    FindLoadedObjectsOfClass(GameObject::kClassID, objects, false);
    return static_cast<int32_t>(std::count_if(objects.begin(), objects.end(), [&](Object* object) {
        return std::string(static_cast<GameObject*>(object)->GetName()) == name;
    }));
}
} // namespace

TEST_F(NetworkSyncFixture, AClientInstantiatesThePrefabItsServerNamesWithItsViewIDsDepthFirst)
{
    NetworkAssetGUID guid;
    std::copy_n(kLanternGUID, 4, guid.data);
    GameObject* prefab = MakeLanternPrefab();
    // Only the client is given the prefab; the server sends nothing but its GUID.
    client->SetNetworkPrefab(guid, prefab);
    InstantiatePayload payload;
    payload.ids = {NetworkViewID::Allocated(10), NetworkViewID::Allocated(11)};
    const RakNet::BitStream stream = WritePayload(payload);
    const RakNet::PeerAddress to = server->GetPlayers().front().address;
    // Sent straight through the peer, so the test decides every field of the payload.
    ASSERT_TRUE(server->GetPeer()->RPC("__RPCNetworkInstantiate", &stream, RakNet::kHighPriority,
                                       RakNet::kReliableOrdered, 0, to, false, nullptr));
    // Waits for the second ID, the child's. The root's view is then looked up without more
    // pumping, so both must have been registered by that time.
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->FindView(NetworkViewID::Allocated(11), false) != nullptr; }));
    NetworkView* rootView = client->FindView(NetworkViewID::Allocated(10), false);
    NetworkView* wickView = client->FindView(NetworkViewID::Allocated(11), false);
    ASSERT_NE(rootView, nullptr);
    // Only the root of the copy gains the "(Clone)" suffix; the child keeps the prefab's name.
    EXPECT_STREQ(rootView->GetGameObject().GetName(), "Lantern(Clone)");
    EXPECT_STREQ(wickView->GetGameObject().GetName(), "Wick");
    // WritePayload sends the position (4, 5, 6), so a y of 5 shows that the copy was placed where
    // the message said.
    EXPECT_EQ(static_cast<Transform*>(rootView->GetGameObject().GetTransform())->GetPosition().y, 5.0f);
}

TEST_F(NetworkSyncFixture, EachRefusedInstantiationSaysWhyAndMakesNothing)
{
    NetworkAssetGUID lantern;
    std::copy_n(kLanternGUID, 4, lantern.data);
    client->SetNetworkPrefab(lantern, MakeLanternPrefab());
    NetworkAssetGUID missingPrefab;
    missingPrefab.data[0] = 99;
    // Registers a GUID with no object behind it: the asset is known, yet it is not a prefab. This
    // is a different refusal from a GUID that was never registered.
    client->SetNetworkPrefab(missingPrefab, nullptr);
    // The client no longer hears group 5 from its server.
    client->FindPlayer(server->GetPlayerIndex())->groupMask &= ~(1u << 5);

    struct Case
    {
        const char* message;
        InstantiatePayload payload;
    };
    InstantiatePayload disabledGroup;
    // Group 5 is bit 5 of the mask, value 32, cleared above. The other cases stay in group 0,
    // whose bit is untouched.
    disabledGroup.group = 5;
    InstantiatePayload unknownAsset;
    // Changes the first word from 0x11 to 7, which matches neither registered GUID.
    unknownAsset.guid[0] = 7;
    InstantiatePayload notAPrefab;
    // Copies all four words, so the lookup finds the null entry whatever the words after the first
    // hold.
    std::copy_n(missingPrefab.data, 4, notAPrefab.guid);
    InstantiatePayload badComponent;
    badComponent.component = 9;
    InstantiatePayload tooManyIDs;
    // Three IDs against the prefab's two views.
    tooManyIDs.ids = {NetworkViewID::Allocated(30), NetworkViewID::Allocated(31), NetworkViewID::Allocated(32)};
    // The first four cases also carry an empty ID list, so each expects its own message although
    // the number of IDs is wrong as well.
    const Case cases[] = {
        {"Network.Instantiate was ignored since the group of the network view is disabled.", disabledGroup},
        {"Network.Instantiate on the receiving client failed because the asset couldn't be found in the project",
         unknownAsset},
        {"Network.Instantiate sent component but found asset is not a prefab.", notAPrefab},
        {"Network.Instantiate component index is out of bounds.", badComponent},
        {"Network.Instantiate received non-matching number of view id's as contained in prefab", tooManyIDs},
    };
    const RakNet::PeerAddress to = server->GetPlayers().front().address;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so a refusal logged by an earlier one cannot end the wait.
        SyncLog().clear();
        const RakNet::BitStream stream = WritePayload(c.payload);
        ASSERT_TRUE(server->GetPeer()->RPC("__RPCNetworkInstantiate", &stream, RakNet::kHighPriority,
                                           RakNet::kReliableOrdered, 0, to, false, nullptr));
        EXPECT_TRUE(PumpUntil({server, client}, [&] { return SyncLogged(c.message); }));
        EXPECT_EQ(CountObjectsNamed("Lantern(Clone)"), 0);
    }

    // A client's word about view IDs it does not own is not taken by the server.
    server->SetNetworkPrefab(lantern, MakeLanternPrefab());
    SyncLog().clear();
    InstantiatePayload foreign;
    // Two IDs for two views, and the server has the prefab now, so ownership of the IDs is what
    // remains to refuse.
    foreign.ids = {NetworkViewID::Allocated(1), NetworkViewID::Allocated(2)}; // the server's own batch
    const RakNet::BitStream stream = WritePayload(foreign);
    ASSERT_TRUE(client->GetPeer()->RPC("__RPCNetworkInstantiate", &stream, RakNet::kHighPriority,
                                       RakNet::kReliableOrdered, 0, client->GetServerAddress(), false, nullptr));
    EXPECT_TRUE(PumpUntil({server, client}, [&] { return SyncLogged("which it may not use"); }));
    EXPECT_EQ(CountObjectsNamed("Lantern(Clone)"), 0);
}
