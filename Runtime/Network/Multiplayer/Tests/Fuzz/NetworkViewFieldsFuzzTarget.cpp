/*
 * Loads a view's fields from input bytes, wakes the view, then makes it receive one state update
 * and send its own state. The field layout comes from a type tree built once at initialization
 * from a sample view, and the inputs share it. Each input creates its own manager and objects and
 * destroys them at the end.
 */
#include "Runtime/Network/Multiplayer/Tests/Fuzz/NetworkViewFieldsFuzzTarget.h"

#include <algorithm>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"

namespace
{
// Set by NetworkViewFieldsFuzzInitialize, which must run before the first input, and kept for the
// whole process.
TypeTree* g_NetworkViewTree = nullptr;

// Attaches the view to its owner before resetting it, and names the manager explicitly because
// these managers are not put in the project's slot.
NetworkView* NewView(GameObject& owner, NetworkManager& manager)
{
    auto* view = static_cast<NetworkView*>(
        CreateObjectOfClass(NetworkView::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    owner.AddComponentInternal(view);
    view->Reset();
    view->SetManager(&manager);
    return view;
}
} // namespace

void NetworkViewFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    multiplayer_test::StartNetworkObjectModel();
    NetworkManager* manager = multiplayer_test::NewNetworkManager();
    GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
    g_NetworkViewTree = new TypeTree();
    BuildObjectTypeTree(*NewView(*probe, *manager), *g_NetworkViewTree, 0);
    // The sample view and its manager were needed only to describe the layout; the tree stays in
    // use after both are gone.
    DestroyGameObjectHierarchy(*probe);
    DestroyObject(manager);
}

int NetworkViewFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // One byte carries two choices: 13 gives reader 1 and fixture 4, a view observing its
    // Transform with no server started and no second view.
    const int reader = data[0] % 3;
    const int fixture = data[0] / 3;
    // The field part is clamped to what is left. With size 52, a second byte of 200 gives 50 field
    // bytes and an empty state update.
    const size_t fieldBytes = std::min<size_t>(data[1], size - 2);
    NetworkManager* manager = multiplayer_test::NewNetworkManager();
    if ((fixture & 1) != 0)
        manager->InitializeServer(4, 0, "127.0.0.1");
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    if ((fixture & 2) != 0)
        multiplayer_test::NewNetworkView(*manager, "other", NetworkViewID::Allocated(5));
    NetworkView* view = NewView(*owner, *manager);

    ReadFuzzComponentFields(*view, *owner, reader, g_NetworkViewTree, data + 2, fieldBytes);
    // Set after the fields are read, since the reader could otherwise replace the observed
    // component with one from the input.
    if ((fixture & 4) != 0)
        view->SetObserved(owner->QueryComponent<Transform>());
    view->CheckConsistency();
    view->AwakeAfterLoad(kAwakeFromLoadDefault);

    // A state update as a peer sends it, then the view's own state to every player.
    RakNet::BitStream update(data + 2 + fieldBytes, size - 2 - fieldBytes);
    NetworkMessageInfo info;
    // The ID is taken after loading, so the message info matches whatever ID the fields gave the
    // view.
    info.viewID = view->GetViewID();
    view->ReceiveState(update, info, kMsgStateUpdate);
    view->SendState(RakNet::PeerAddress(), true);
    view->GetObserved();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
    for (int32_t id : ids)
        DestroyObjectByInstanceID(id);
    return 0;
}
