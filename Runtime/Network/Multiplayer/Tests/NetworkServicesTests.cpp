// The network manager with the outside services it uses, each a loopback stand-in on
// 127.0.0.1: the relay proxy, the NAT facilitator, the connection tester and the master
// server; and a player that sends the transport's own notices as data. Waits that the layer
// times use a clock the tests move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/Testing/LoopbackServices.h"
#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"

using namespace multiplayer_test;

namespace
{
std::vector<std::string>& ServiceLog()
{
    static std::vector<std::string> lines;
    return lines;
}

std::vector<std::string>& ServiceErrors()
{
    static std::vector<std::string> lines;
    return lines;
}

void CaptureServiceLog(const char* message, const char*, LogType type, bool)
{
    ServiceLog().push_back(message);
    if (type == kLogTypeError)
        ServiceErrors().push_back(message);
}

bool ServiceLogged(const std::string& part)
{
    return std::any_of(ServiceLog().begin(), ServiceLog().end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The notifications scripts would hear, by message name with their argument.
std::vector<std::pair<std::string, int32_t>>& Heard()
{
    static std::vector<std::pair<std::string, int32_t>> heard;
    return heard;
}

bool WasHeard(const char* name, int32_t argument)
{
    return std::find(Heard().begin(), Heard().end(), std::make_pair(std::string(name), argument)) != Heard().end();
}

class NotificationListener : public Component
{
    TALVO_OBJECT_CLASS(NotificationListener, Component, 326, false)
public:
    NotificationListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    template <const MessageDefinition* Message>
    static void Record(Object*, int32_t, MessagePayload& payload)
    {
        Heard().emplace_back(Message->name, payload.GetInt());
    }
    static void InitializeClass()
    {
        RegisterMessageHandler(kClassID, kOnServerInitialized, &Record<&kOnServerInitialized>, 0);
        RegisterMessageHandler(kClassID, kOnFailedToConnect, &Record<&kOnFailedToConnect>, 0);
        RegisterMessageHandler(kClassID, kOnPlayerConnected, &Record<&kOnPlayerConnected>, 0);
        RegisterMessageHandler(kClassID, kOnPlayerDisconnected, &Record<&kOnPlayerDisconnected>, 0);
        RegisterMessageHandler(kClassID, kOnMasterServerEvent, &Record<&kOnMasterServerEvent>, 0);
        RegisterMessageHandler(kClassID, kOnFailedToConnectToMasterServer, &Record<&kOnFailedToConnectToMasterServer>, 0);
    }
};

double gFakeTime = 100.0;
double FakeTime()
{
    return gFakeTime;
}

class NetworkServicesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(NotificationListener::kClassID, &RegisterClass<NotificationListener>,
                               &NotificationListener::InitializeClass, nullptr, nullptr);
        StartNetworkObjectModel();
        GameObject* go = CreateGameObject("Listener", "Transform", nullptr);
        go->AddComponentInternal(static_cast<Component*>(
            CreateObjectOfClass(NotificationListener::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        ServiceLog().clear();
        ServiceErrors().clear();
        Heard().clear();
        RegisterLogHandler(&CaptureServiceLog);
        gFakeTime = 100.0;
        SetNetworkClock(&FakeTime);
        server = NewNetworkManager();
        client = NewNetworkManager();
        server->SetDebugLevel(2);
        client->SetDebugLevel(2);
        server->SetSendRate(1000.0f);
        client->SetSendRate(1000.0f);
    }
    void TearDown() override
    {
        SetGameManager(kNetworkManagerManagerSlot, nullptr);
        SetGameManager(kMasterServerInterfaceManagerSlot, nullptr);
        SetNetworkEndpoints(NetworkEndpoints());
        SetNetworkClock(nullptr);
        UnregisterLogHandler(&CaptureServiceLog);
        StopNetworkObjectModel();
    }

    // Updates the managers (and the master-server client) until the condition holds; the
    // fake clock moves 1 ms a round.
    bool Pump(const std::function<bool()>& condition, MasterServerInterface* master = nullptr)
    {
        for (int i = 0; i < 1500; ++i)
        {
            server->UpdateNetwork();
            client->UpdateNetwork();
            if (master != nullptr)
                master->UpdateNetwork();
            if (condition())
                return true;
            gFakeTime += 0.001;
            RakNet::RakSleep(2);
        }
        return false;
    }
    // Starts the stand-in and names it (on 127.0.0.1) as the layer's service of that kind.
    template <class Service>
    void StartService(Service& service, std::string NetworkEndpoints::*host, uint16_t NetworkEndpoints::*port,
                      const char* password = nullptr)
    {
        ASSERT_TRUE(service.Start(password));
        NetworkEndpoints endpoints;
        endpoints.*host = "127.0.0.1";
        endpoints.*port = service.GetPort();
        if (password != nullptr)
            endpoints.proxyPassword = password;
        SetNetworkEndpoints(endpoints);
    }
    void PumpFor(int rounds, MasterServerInterface* master = nullptr)
    {
        int left = rounds;
        Pump([&] { return --left <= 0; }, master);
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};

// ---- The relay proxy ----

class ProxyRelayTest : public NetworkServicesFixture
{
protected:
    void SetUp() override
    {
        NetworkServicesFixture::SetUp();
        StartService(proxy, &NetworkEndpoints::proxyHost, &NetworkEndpoints::proxyPort, "ember-gate");
    }
    void StartRelayedServer()
    {
        server->SetUseProxy(true);
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
    }

    RakNet::testing::LoopbackProxyServer proxy;
};

TEST_F(ProxyRelayTest, RelayedHandshakeStateAndCallsPassThroughTheProxy)
{
    StartRelayedServer();
    ASSERT_TRUE(Pump([&] { return server->GetRelayPort() == 40001; }));
    EXPECT_TRUE(WasHeard("OnServerInitialized", -2));
    EXPECT_TRUE(ServiceLogged("Successfully initialized relay service from proxy server. Using port 40001."));

    client->SetUseProxy(true);
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] { return client->IsClient() && server->GetPlayers().size() == 1; }));
    EXPECT_TRUE(server->GetPlayers()[0].relayedThroughProxy);
    EXPECT_EQ(client->GetOwnAddress(), server->GetPlayers()[0].address) << "the proxy names the first sender";
    EXPECT_EQ(proxy.GetAddress(), client->GetServerAddress());
    EXPECT_TRUE(ServiceLogged("Registering new proxied client"));

    // State both ways: the server's view reaches the client wrapped for the proxy, the
    // client's reaches the server relayed with its time stamp.
    NetworkView* fire = NewNetworkView(*server, "Fire", NetworkViewID::Allocated(5));
    NetworkView* fireCopy = NewNetworkView(*client, "FireCopy", NetworkViewID::Allocated(5));
    NetworkView* torch = NewNetworkView(*client, "Torch", NetworkViewID::Allocated(60));
    NetworkView* torchCopy = NewNetworkView(*server, "TorchCopy", NetworkViewID::Allocated(60));
    auto transformOf = [](NetworkView* view) { return static_cast<Transform*>(view->GetGameObject().GetTransform()); };
    transformOf(fire)->SetLocalPosition(Vector3f(1, 2, 3));
    transformOf(torch)->SetLocalPosition(Vector3f(-4, 5, 6));
    ASSERT_TRUE(Pump([&] {
        return transformOf(fireCopy)->GetLocalPosition().z == 3.0f && transformOf(torchCopy)->GetLocalPosition().x == -4.0f;
    }));
    EXPECT_TRUE(ServiceLogged("State update from client"));
    EXPECT_TRUE(ServiceLogged("Sending initial state relay message through proxy, destination is " +
                              client->GetOwnAddress().ToString()));
    EXPECT_FALSE(ServiceLogged("Sending state update relay message through proxy")) << "nothing moved yet";
    transformOf(fire)->SetLocalPosition(Vector3f(1, 2, 7));
    ASSERT_TRUE(Pump([&] { return transformOf(fireCopy)->GetLocalPosition().z == 7.0f; }));
    EXPECT_TRUE(ServiceLogged("Sending state update relay message through proxy, destination is " +
                              client->GetOwnAddress().ToString()));

    // Remote calls both ways: the request reaches the server relayed, the batch comes back
    // through the proxy.
    const size_t batches = client->GetViewIDAllocator().GetReceivedBatches().size();
    client->RequestViewIDBatch();
    ASSERT_TRUE(Pump([&] { return client->GetViewIDAllocator().GetReceivedBatches().size() == batches + 1; }));

    // The proxy's password travelled, but no line of the log shows it at any level.
    EXPECT_FALSE(ServiceLogged("ember-gate"));
}

TEST_F(ProxyRelayTest, ARelayPortOfZeroLeavesTheServerWithoutOne)
{
    proxy.SetRelayPort(0);
    StartRelayedServer();
    ASSERT_TRUE(Pump([&] { return WasHeard("OnServerInitialized", -1); }));
    EXPECT_EQ(0, server->GetRelayPort());
    EXPECT_TRUE(ServiceLogged("Failed to initialize relay service from proxy server. No available ports reported."));
}

// Proxy support switched off while the server's request to the proxy is on its way: the
// proxy's accept is an error, and the server registers for no relay.
TEST_F(ProxyRelayTest, AServerWithoutProxySupportThatHearsTheProxySaysSo)
{
    StartRelayedServer();
    server->SetUseProxy(false);
    ASSERT_TRUE(Pump([&] { return ServiceLogged("Connected to proxy server but proxy support not enabled."); }));
    PumpFor(50);
    EXPECT_EQ(0, server->GetRelayPort());
    EXPECT_FALSE(ServiceLogged("Sending init req. to proxy server"));
    EXPECT_FALSE(WasHeard("OnServerInitialized", -2));
}

TEST_F(ProxyRelayTest, RelayMessagesFromAnyoneButTheProxyAndWrongPasswordsAreRefused)
{
    StartRelayedServer();
    ASSERT_TRUE(Pump([&] { return server->GetRelayPort() == 40001; }));
    // A plain client speaking the proxy's messages to the server directly.
    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] { return client->IsClient(); }));
    RakNet::BitStream relayed;
    relayed.Write(static_cast<uint8_t>(kMsgProxyRelayed));
    RakNet::PeerAddress someone;
    someone.SetBinaryAddress("127.0.0.9");
    someone.port = 999;
    WritePeerAddress(relayed, someone);
    relayed.Write(static_cast<uint8_t>(kMsgClientInitRequest));
    relayed.Write(static_cast<int32_t>(1));
    relayed.Write(static_cast<int32_t>(1));
    relayed.Write0();
    RakNet::BitStream init;
    init.Write(static_cast<uint8_t>(kMsgProxyServerInit));
    init.Write(static_cast<int32_t>(1));
    init.Write(static_cast<uint16_t>(7));
    for (const RakNet::BitStream* message : {&relayed, &init})
        ASSERT_TRUE(client->GetPeer()->Send(message, RakNet::kHighPriority, RakNet::kReliableOrdered, 0,
                                            server->GetOwnAddress(), false));
    ASSERT_TRUE(Pump([&] { return ServiceLogged("Unhandled message 136"); }));
    EXPECT_TRUE(ServiceLogged("Unhandled message 135"));
    EXPECT_EQ(1u, server->GetPlayers().size()) << "no player was made from another's word";
    EXPECT_EQ(40001, server->GetRelayPort());

    // A client with the wrong proxy password is refused with 23.
    NetworkManager* third = NewNetworkManager();
    third->SetUseProxy(true);
    third->SetProxyPassword("ash");
    ASSERT_EQ(0, third->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] {
        third->UpdateNetwork();
        return WasHeard("OnFailedToConnect", RakNet::kPeerMsgInvalidPassword);
    }));
    EXPECT_TRUE(ServiceLogged("The proxy server is using a password and has refused our connection"));
    EXPECT_FALSE(third->IsClient());
}

// ---- NAT punch-through ----

class NatPunchthroughTest : public NetworkServicesFixture
{
protected:
    void SetUp() override
    {
        NetworkServicesFixture::SetUp();
        StartService(facilitator, &NetworkEndpoints::facilitatorHost, &NetworkEndpoints::facilitatorPort);
    }

    RakNet::testing::LoopbackNatFacilitator facilitator;
};

TEST_F(NatPunchthroughTest, AClientPunchesThroughToARegisteredServerAndConnects)
{
    ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
    ASSERT_TRUE(server->UseNatPunchthrough());
    ASSERT_TRUE(Pump([&] { return ServiceLogged("Connected to facilitator at"); }));
    ASSERT_EQ(0, client->ConnectThroughNat(server->GetPeer()->GetMyGUID(), "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] { return client->IsClient() && server->GetPlayers().size() == 1; }));
    EXPECT_TRUE(ServiceLogged("Doing NAT punch through to " + server->GetPeer()->GetMyGUID().ToString()));
    EXPECT_TRUE(ServiceLogged("Successfully performed NAT punchthrough to " + server->GetOwnAddress().ToString()));
    EXPECT_TRUE(ServiceLogged("Successfully accepted NAT punchthrough connection from"));
    EXPECT_FALSE(client->IsNatPunchthroughInUse()) << "the plug-in goes once the path is open";
}

TEST_F(NatPunchthroughTest, ATargetUnknownToTheFacilitatorFails)
{
    RakNet::PeerGUID nobody;
    nobody.g = 12345;
    ASSERT_EQ(0, client->ConnectThroughNat(nobody, "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] { return WasHeard("OnFailedToConnect", RakNet::kNatMsgTargetNotConnected); }));
    EXPECT_TRUE(ServiceLogged("NAT target 12345 not connected to NAT facilitator 127.0.0.1:" +
                              std::to_string(facilitator.GetPort())));
    EXPECT_FALSE(client->IsClient());
}

TEST_F(NatPunchthroughTest, OnlyTheAwaitedTargetsPongStartsTheConnectAndSilenceEndsAfterFiveSeconds)
{
    ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
    // A pong from another address while waiting is only a pong.
    ASSERT_EQ(0, client->ConnectInternally("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    uint8_t strayPong[9] = {0xAA};
    RakNet::PeerAddress stray;
    stray.SetBinaryAddress("127.0.0.7");
    stray.port = 4321;
    RakNet::InjectDatagram(*client->GetPeer(), strayPong, sizeof(strayPong), stray);
    client->UpdateNetwork();
    EXPECT_TRUE(ServiceLogged("Received pong from 127.0.0.7:4321"));
    EXPECT_TRUE(client->GetPeer()->NumberOfConnections() == 0 && !ServiceLogged("Running as client"));
    // The target's own pong does.
    ASSERT_TRUE(Pump([&] { return client->IsClient(); }));

    // A target that never answers: the wait ends after 5 seconds.
    NetworkManager* third = NewNetworkManager();
    ASSERT_EQ(0, third->ConnectInternally("127.0.0.1", 9, "", "127.0.0.1"));
    third->UpdateNetwork();
    EXPECT_FALSE(WasHeard("OnFailedToConnect", -5));
    gFakeTime += 5.5;
    third->UpdateNetwork();
    EXPECT_TRUE(WasHeard("OnFailedToConnect", -5));
    EXPECT_TRUE(ServiceLogged("Unable to connect internally to NAT target(s), no response."));
}

// ---- The connection tester ----

class ConnectionTesterTest : public NetworkServicesFixture
{
protected:
    void SetUp() override
    {
        NetworkServicesFixture::SetUp();
        StartService(tester, &NetworkEndpoints::connectionTesterHost, &NetworkEndpoints::connectionTesterPort);
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
    }

    RakNet::testing::LoopbackConnectionTester tester;
};

TEST_F(ConnectionTesterTest, AReachablePortGivesItsStatusAndABlockedOneTheOther)
{
    server->TestConnection(true, false);
    ASSERT_TRUE(Pump([&] { return server->GetConnectionTesterStatus() == kConnectionTestPublicIPIsConnectable; }));
    EXPECT_TRUE(ServiceLogged("Connection Tester requesting test on external IP and port " +
                              std::to_string(server->GetOwnAddress().port)));
    EXPECT_TRUE(server->GetPlayers().empty()) << "the tester's connection back is not a player";

    // A port the tester cannot reach.
    tester.SetConnectBackPort(9);
    server->TestConnection(true, false);
    ASSERT_TRUE(Pump([&] { return server->GetConnectionTesterStatus() == kConnectionTestPublicIPPortBlocked; }));
}

TEST_F(ConnectionTesterTest, NatClassesGiveTheirStatusesAndAnUnknownClassIsAnError)
{
    const std::pair<uint8_t, int32_t> cases[] = {
        {0, kConnectionTestPublicIPIsConnectable},
        {1, kConnectionTestNATPunchthroughFullCone},
        {2, kConnectionTestNATPunchthroughAddressRestrictedCone},
        {3, kConnectionTestLimitedNATPunchthroughPortRestricted},
        {4, kConnectionTestLimitedNATPunchthroughSymmetric},
        {5, kConnectionTestError},
    };
    for (const auto& [natClass, status] : cases)
    {
        SCOPED_TRACE(static_cast<int>(natClass));
        tester.SetNatClass(natClass);
        ServiceLog().clear();
        server->TestConnection(true, true);
        ASSERT_TRUE(Pump([&] { return server->GetConnectionTester() != nullptr && !server->GetConnectionTester()->IsTesting(); }));
        EXPECT_EQ(status, server->GetConnectionTesterStatus());
        EXPECT_TRUE(ServiceLogged("Starting NAT connection test."));
        EXPECT_EQ(natClass == 5, ServiceLogged("Connection Tester returned invalid NAT type."));
    }
}

TEST_F(ConnectionTesterTest, ASilentTesterTimesOutAfterSixtySeconds)
{
    tester.SetSilent(true);
    server->TestConnection(true, false);
    PumpFor(50);
    EXPECT_EQ(kConnectionTestUndetermined, server->GetConnectionTesterStatus());
    gFakeTime += 59.0;
    server->UpdateNetwork();
    EXPECT_EQ(kConnectionTestUndetermined, server->GetConnectionTesterStatus());
    gFakeTime += 1.5;
    server->UpdateNetwork();
    EXPECT_EQ(kConnectionTestError, server->GetConnectionTesterStatus());
    EXPECT_TRUE(ServiceLogged("Timeout during connection test"));
}

TEST_F(ConnectionTesterTest, AnUnsetTesterFailsWithoutContactingAnything)
{
    SetNetworkEndpoints(NetworkEndpoints());
    NetworkManager* fresh = NewNetworkManager();
    EXPECT_EQ(kConnectionTestError, fresh->TestConnection(true, false));
    EXPECT_TRUE(ServiceLogged("Cannot resolve connection tester address"));
}

// ---- The master server ----

class MasterServerTest : public NetworkServicesFixture
{
protected:
    void SetUp() override
    {
        NetworkServicesFixture::SetUp();
        StartService(masterServer, &NetworkEndpoints::masterServerHost, &NetworkEndpoints::masterServerPort);
        master = static_cast<MasterServerInterface*>(
            CreateObjectOfClass(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kNetworkManagerManagerSlot, server);
        SetGameManager(kMasterServerInterfaceManagerSlot, master);
        char buffer[kInterfaceAddressBufferSize];
        interfaces = GetInterfaceAddresses(buffer);
    }

    void RegisterRunningServer()
    {
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
        master->RegisterHost("talvo-forest", "Ember camp", "two logs");
        ASSERT_TRUE(Pump([&] { return master->GetRowID() != -1; }, master));
        EXPECT_TRUE(WasHeard("OnMasterServerEvent", kMasterServerRegistrationSucceeded));
    }

    // A reply to a query as the master server would send it.
    void Reply(const RakNet::DatabaseTable& table)
    {
        RakNet::BitStream out;
        out.Write(static_cast<uint8_t>(RakNet::kDatabaseMsgQueryResult));
        RakNet::SerializeDatabaseTable(out, table);
        ProcessBytes(out.GetData(), out.GetNumberOfBytesUsed());
    }
    void ProcessBytes(const uint8_t* bytes, size_t length)
    {
        std::vector<uint8_t> copy(bytes, bytes + length);
        RakNet::Packet packet;
        packet.systemAddress = masterServer.GetAddress();
        packet.data = copy.data();
        packet.length = static_cast<uint32_t>(copy.size());
        master->ProcessPacket(packet);
    }

    RakNet::testing::LoopbackMasterServer masterServer;
    MasterServerInterface* master = nullptr;
    int interfaces = 0;
};

TEST_F(MasterServerTest, ARegisteredHostIsListedWithItsFactsAndASecondRegistrationSoonAfterIsIgnored)
{
    RegisterRunningServer();
    master->RegisterHost("talvo-forest", "Ember camp", "two logs");
    PumpFor(30, master);
    EXPECT_EQ(1u, masterServer.CountUpdates());

    master->QueryHostList("talvo-forest");
    ASSERT_TRUE(Pump([&] { return WasHeard("OnMasterServerEvent", kMasterServerHostListReceived); }, master));
    if (interfaces == 0)
    {
        // Without an interface address the row's address cell is empty: the row is skipped.
        EXPECT_TRUE(master->GetHostList().empty());
        EXPECT_TRUE(ServiceLogged("Could not retrieve internal IP address. Host registration failed."));
        return;
    }
    ASSERT_EQ(1u, master->GetHostList().size());
    const HostData& host = master->GetHostList()[0];
    EXPECT_EQ("talvo-forest", host.gameType);
    EXPECT_EQ("Ember camp", host.gameName);
    EXPECT_EQ("two logs", host.comment);
    EXPECT_EQ(1, host.connectedPlayers);
    EXPECT_EQ(9, host.playerLimit);
    EXPECT_EQ(server->GetOwnAddress().port, host.port);
    EXPECT_EQ(static_cast<size_t>(interfaces), host.ip.size());
    EXPECT_FALSE(host.passwordProtected);
    EXPECT_EQ(server->GetPeer()->GetMyGUID().ToString(), host.guid);
}

TEST_F(MasterServerTest, UnchangedFactsSendNoUpdateAndAJoiningPlayerDoes)
{
    RegisterRunningServer();
    gFakeTime += 11.0;
    PumpFor(30, master);
    EXPECT_EQ(1u, masterServer.CountUpdates()) << "nothing changed";

    ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    ASSERT_TRUE(Pump([&] { return server->GetPlayers().size() == 1; }, master));
    gFakeTime += 11.0;
    ASSERT_TRUE(Pump([&] { return masterServer.CountUpdates() == 2; }, master));
    EXPECT_TRUE(ServiceLogged("Sent host update to master server with identifier " + std::to_string(master->GetRowID())));
    ASSERT_TRUE(Pump([&] {
        const RakNet::DatabaseTable table = masterServer.GetTable("talvo-forest");
        return table.rows.size() == 1 && table.rows[0].cells[6].number == 2.0;
    }));
}

// A redirect moves a registered server to another master server (and facilitator): its
// connection to the old one closes and its row goes to the new one.
TEST_F(MasterServerTest, ARedirectMovesTheHostToTheNewMasterServer)
{
    RegisterRunningServer();
    RakNet::testing::LoopbackMasterServer second;
    ASSERT_TRUE(second.Start());
    RakNet::PeerAddress facilitator;
    facilitator.SetBinaryAddress("127.0.0.1");
    facilitator.port = 9;
    ASSERT_TRUE(Pump([&] { return !masterServer.GetConnections().empty(); }, master));
    masterServer.SendRedirect(masterServer.GetConnections().front(), second.GetAddress(), facilitator);
    ASSERT_TRUE(Pump([&] { return second.CountUpdates() >= 1 && second.GetTable("talvo-forest").rows.size() == 1; },
                     master));
    EXPECT_EQ(second.GetAddress(), master->GetMasterAddress());
    EXPECT_EQ(facilitator, server->GetFacilitatorAddress());
    EXPECT_TRUE(ServiceLogged("Redirecting master server host updates to " + second.GetAddress().ToString()));
    EXPECT_TRUE(ServiceLogged("Changing facilitator location to 127.0.0.1:9"));
    EXPECT_FALSE(server->GetPeer()->IsConnected(masterServer.GetAddress()));
}

TEST_F(MasterServerTest, AnIdleQueryPeerIsShutAfterTwentySeconds)
{
    client->SetDebugLevel(1);
    master->QueryHostList("talvo-nobody");
    ASSERT_TRUE(Pump([&] { return ServiceLogged("Unkown game type"); }, master));
    EXPECT_TRUE(master->GetQueryPeer()->IsActive());
    gFakeTime += 19.0;
    master->UpdateNetwork();
    EXPECT_TRUE(master->GetQueryPeer()->IsActive());
    gFakeTime += 2.0;
    master->UpdateNetwork();
    EXPECT_FALSE(master->GetQueryPeer()->IsActive());
}

TEST_F(MasterServerTest, RegistrationRefusalsAndAnUnsetMasterServer)
{
    master->RegisterHost("", "Ember camp", "");
    master->RegisterHost("talvo-forest", "", "");
    master->RegisterHost("talvo-forest", "Ember camp", "");
    EXPECT_TRUE(WasHeard("OnMasterServerEvent", kMasterServerRegistrationFailedGameType));
    EXPECT_TRUE(WasHeard("OnMasterServerEvent", kMasterServerRegistrationFailedGameName));
    EXPECT_TRUE(WasHeard("OnMasterServerEvent", kMasterServerRegistrationFailedNoServer));
    EXPECT_TRUE(ServiceLogged("It's not possible to register a host until it is running."));

    SetNetworkEndpoints(NetworkEndpoints());
    master->SetMasterAddress(RakNet::PeerAddress());
    master->QueryHostList("talvo-forest");
    EXPECT_TRUE(ServiceLogged("Cannot resolve master server address"));
    EXPECT_FALSE(master->GetQueryPeer()->IsActive()) << "nothing is contacted";
}

// Replies built in the test, read against their bytes.
TEST_F(MasterServerTest, RepliesAreReadAgainstTheirBytes)
{
    master->SetMasterAddress(masterServer.GetAddress());
    const RakNet::DatabaseTable hosts = [] {
        RakNet::DatabaseTable table;
        for (const char* name : RakNet::testing::kMasterServerColumns)
            table.columns.push_back({name, RakNet::kDatabaseCellNumber});
        table.columns[5].kind = table.columns[11].kind = table.columns[12].kind = RakNet::kDatabaseCellText;
        table.columns[9].kind = RakNet::kDatabaseCellBinary;
        return table;
    }();
    auto row = [&](const std::string& addresses, double port) {
        RakNet::DatabaseRow out;
        out.cells.resize(13);
        for (size_t c = 0; c < 13; ++c)
        {
            out.cells[c].present = true;
            out.cells[c].kind = hosts.columns[c].kind;
        }
        out.cells[5].bytes = "Camp";
        out.cells[9].bytes = addresses;
        out.cells[10].number = port;
        out.cells[12].bytes = "77";
        return out;
    };
    std::string two(32, '\0');
    two.replace(0, 8, "10.0.0.1");
    two.replace(16, 8, "10.0.0.2");

    // An empty reply still answers, with no hosts.
    Reply(hosts);
    EXPECT_TRUE(WasHeard("OnMasterServerEvent", kMasterServerHostListReceived));
    EXPECT_TRUE(master->GetHostList().empty());

    // Port 0 rows are skipped; a 40-byte address cell gives no addresses; a good row lists both.
    RakNet::DatabaseTable mixed = hosts;
    mixed.rows = {row(two, 0), row(std::string(40, 'a'), 25000), row(two, 25001)};
    Reply(mixed);
    ASSERT_EQ(2u, master->GetHostList().size());
    EXPECT_TRUE(ServiceLogged("Received malformed data in the host list from the master server"));
    EXPECT_TRUE(ServiceLogged("Malformed data inside IP information packet. Size was 40"));
    EXPECT_TRUE(master->GetHostList()[0].ip.empty());
    EXPECT_EQ(std::vector<std::string>({"10.0.0.1", "10.0.0.2"}), master->GetHostList()[1].ip);
    EXPECT_EQ(25001, master->GetHostList()[1].port);
    EXPECT_EQ("77", master->GetHostList()[1].guid);

    // Cut short anywhere, the reply keeps nothing.
    RakNet::BitStream whole;
    whole.Write(static_cast<uint8_t>(RakNet::kDatabaseMsgQueryResult));
    RakNet::SerializeDatabaseTable(whole, mixed);
    for (size_t cut = 1; cut < whole.GetNumberOfBytesUsed(); cut += 7)
    {
        ProcessBytes(whole.GetData(), cut);
        EXPECT_TRUE(master->GetHostList().empty()) << cut;
    }
    // A row count far above what the bytes hold is refused before anything is kept.
    const uint8_t claims[] = {RakNet::kDatabaseMsgQueryResult, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ProcessBytes(claims, sizeof(claims));
    EXPECT_TRUE(master->GetHostList().empty());

    // The master server's own messages.
    const uint8_t text[] = {RakNet::kMasterMsgText, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'};
    ProcessBytes(text, sizeof(text));
    EXPECT_TRUE(ServiceLogged("Message from master server: hello"));
    const uint8_t longText[] = {RakNet::kMasterMsgText, 0, 0, 1, 0, 'x'};
    ProcessBytes(longText, sizeof(longText));
    EXPECT_TRUE(ServiceLogged("Unknown message from master server"));
}
// ---- The transport's own notices, forged ----

// A connected player whose peer is a bare transport, not a manager: it sends whatever bytes
// a test gives it as data.
class ForgedNotices : public NetworkServicesFixture
{
protected:
    void SetUp() override
    {
        NetworkServicesFixture::SetUp();
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
        remote = RakNet::RakPeerInterface::GetInstance();
        ASSERT_TRUE(remote->Startup(1, 0, 0, "127.0.0.1"));
        serverAddress = server->GetOwnAddress();
        ASSERT_TRUE(remote->Connect("127.0.0.1", serverAddress.port, nullptr, 0, 12, 50));
        ASSERT_TRUE(PumpRemoteUntil([&] { return remote->IsConnected(serverAddress); }));
        SendBytes({kMsgClientInitRequest, 0, 0, 0, 1});
        ASSERT_TRUE(PumpRemoteUntil([&] { return server->GetPlayers().size() == 1; }));
        player = server->GetPlayers()[0];
        Heard().clear();
    }
    void TearDown() override
    {
        RakNet::RakPeerInterface::DestroyInstance(remote);
        NetworkServicesFixture::TearDown();
    }

    void SendBytes(const std::vector<uint8_t>& bytes, RakNet::PacketReliability reliability = RakNet::kReliableOrdered)
    {
        RakNet::BitStream stream(bytes.data(), bytes.size());
        ASSERT_TRUE(remote->Send(&stream, RakNet::kHighPriority, reliability, 0, serverAddress, false));
    }
    // Updates the server and keeps the remote's connection going until the condition holds
    // (a generous bound, ended by the state).
    template <class Condition>
    bool PumpRemoteUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            server->UpdateNetwork();
            while (RakNet::Packet* packet = remote->Receive())
                remote->DeallocatePacket(packet);
            RakNet::RakSleep(1);
        }
        return condition();
    }

    RakNet::RakPeerInterface* remote = nullptr;
    RakNet::PeerAddress serverAddress;
    NetworkPlayerRecord player;
};

// Every identifier of the peer's own notices, sent as data by a connected player, bare and
// after a time stamp: the server's player stays as it was, nothing is logged as an error,
// scripts hear of no failed connection and of no player leaving or joining, and the
// connection stays up.
TEST_F(ForgedNotices, EveryNoticeIdentifierSentAsDataChangesNothingOnTheServer)
{
    ServiceLog().clear();
    ServiceErrors().clear();
    size_t sent = 0;
    for (uint8_t id = RakNet::kPeerMsgConnectionAccepted; id <= RakNet::kPeerMsgPong; ++id)
    {
        if (id == RakNet::kPeerMsgTimestamp)
            continue;
        SendBytes({id});
        SendBytes({id, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, RakNet::kUnreliable);
        SendBytes({RakNet::kPeerMsgTimestamp, 0, 0, 0, 0, 0, 0, 4, 210, id, 0, 0});
        sent += 3;
    }
    ASSERT_TRUE(PumpRemoteUntil([&] { return RakNet::CountForgedNotices(*server->GetPeer()) == sent; }));
    // One more round trip: anything the server still held would have been handed out by now.
    SendBytes({kMsgClientInitRequest, 0, 0, 0, 1});
    ASSERT_TRUE(PumpRemoteUntil([&] { return ServiceLogged("Unhandled message 131"); }));
    ASSERT_EQ(1u, server->GetPlayers().size());
    EXPECT_EQ(player.playerIndex, server->GetPlayers()[0].playerIndex);
    EXPECT_EQ(player.scopeSlot, server->GetPlayers()[0].scopeSlot);
    EXPECT_TRUE(server->GetPeer()->IsConnected(player.address));
    for (const std::string& line : ServiceErrors())
        EXPECT_NE(std::string::npos, line.find("Unhandled message 131")) << line;
    EXPECT_FALSE(ServiceLogged("disconnected"));
    EXPECT_FALSE(ServiceLogged("New connection established"));
    EXPECT_TRUE(Heard().empty()) << Heard().front().first;
}

// 3,000 messages at once, init requests and forged disconnection notices in turn: the notices
// never arrive, the requests (the player already has its record) are refused, and one update
// of the server takes at most a bounded number of them, so none of its updates is stretched.
TEST_F(ForgedNotices, AFloodOfInitRequestsAndForgedNoticesIsSpreadOverUpdates)
{
    constexpr size_t kPairs = 1500;
    for (size_t i = 0; i < kPairs; ++i)
    {
        SendBytes({kMsgClientInitRequest, 0, 0, 0, 1});
        SendBytes({RakNet::kPeerMsgDisconnectionNotice});
    }
    remote->FlushSends();
    auto refusals = [] {
        auto refusal = [](const std::string& line) { return line.find("Unhandled message 131") != std::string::npos; };
        return static_cast<size_t>(std::count_if(ServiceErrors().begin(), ServiceErrors().end(), refusal));
    };
    size_t updates = 0;
    size_t largest = 0;
    double longestMs = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (refusals() < kPairs && std::chrono::steady_clock::now() < deadline)
    {
        const size_t before = refusals();
        const auto start = std::chrono::steady_clock::now();
        server->UpdateNetwork();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        longestMs = std::max(longestMs, took.count());
        largest = std::max(largest, refusals() - before);
        updates += refusals() > before ? 1 : 0;
        while (RakNet::Packet* packet = remote->Receive())
            remote->DeallocatePacket(packet);
        RakNet::RakSleep(1);
    }
    std::printf("%zu updates took the requests; the longest update: %.2f ms\n", updates, longestMs);
    EXPECT_EQ(kPairs, refusals());
    EXPECT_EQ(kPairs, RakNet::CountForgedNotices(*server->GetPeer()));
    EXPECT_LE(largest, RakNet::kMessagesPerAddressPerRound);
    EXPECT_GE(updates, kPairs / RakNet::kMessagesPerAddressPerRound);
    ASSERT_EQ(1u, server->GetPlayers().size());
    EXPECT_EQ(player.playerIndex, server->GetPlayers()[0].playerIndex);
    EXPECT_TRUE(server->GetPeer()->IsConnected(player.address));
    EXPECT_TRUE(Heard().empty()) << Heard().front().first;
}

} // namespace
