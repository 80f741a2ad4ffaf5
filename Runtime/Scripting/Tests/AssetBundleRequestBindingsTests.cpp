// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Scripting/AssetBundleRequestBindings.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"

namespace asset_request_test
{
using namespace script_component_test;

// A bundle load that has finished with the given bundle object.
class FinishedBundleLoad : public AssetBundleLoadFromAsyncOperation
{
public:
    explicit FinishedBundleLoad(int32_t bundleInstanceID) : AssetBundleLoadFromAsyncOperation("test bundle")
    {
        // The ID is stored straight away, so the operation answers without loading anything. The
        // tests pass 0 for a load that has no bundle.
        m_BundleInstanceID = bundleInstanceID;
    }
    // This kind of operation is let go with two releases, where the asset operation in the last
    // test takes one. The caller must not touch it afterwards.
    void ReleaseBoth()
    {
        Release();
        Release();
    }
};

using ScriptingTests::FakeHandleObject;

// Joins the exception's class name and message into one string, so a single comparison checks
// both. A call that raises nothing gives a fixed text, which then shows up as an ordinary
// mismatch. C++ exceptions of other types pass through.
std::string Raised(void (*call)(ScriptingObjectRef), ScriptingObjectRef self)
{
    try
    {
        call(self);
    }
    catch (const aot::ManagedException& raised)
    {
        return std::string(ScriptingClassGetName(ScriptingObjectGetClass(raised.Get()))) + ": " +
               aot::StringToUTF8(raised.Get()->get_Message());
    }
    return "nothing raised";
}

// Copies the references in index order, so comparing the result with a vector checks the length,
// the order and the identity of the elements at once.
std::vector<ScriptingObjectRef> Elements(ScriptingArrayRef array)
{
    std::vector<ScriptingObjectRef> elements;
    for (int i = 0; i < ScriptingArrayLength(array); ++i)
        elements.push_back(ScriptingArrayGetElement(array, i));
    return elements;
}

class AssetRequestTest : public ScriptComponentTest
{
};

TEST_F(AssetRequestTest, NullRequestsOrHandlesRaiseGetRef)
{
    // The managed object exists but its native record is null. The bindings must raise the same
    // exception for it as for a null request.
    FakeHandleObject noHandle;
    const struct
    {
        const char* name;
        // One plain function pointer type has to fit all four bindings, so the getters are wrapped
        // in lambdas without captures that drop their results.
        void (*call)(ScriptingObjectRef);
    } calls[] = {
        {"get_assetBundle", [](ScriptingObjectRef self) { AssetBundleCreateRequest_CUSTOM_get_assetBundle(self); }},
        {"DisableCompatibilityChecks", &AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks},
        {"get_asset", [](ScriptingObjectRef self) { AssetBundleRequest_CUSTOM_get_asset(self); }},
        {"get_allAssets", [](ScriptingObjectRef self) { AssetBundleRequest_CUSTOM_get_allAssets(self); }},
    };
    for (const auto& entry : calls)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(Raised(entry.call, nullptr), "NullReferenceException: GetRef");
        EXPECT_EQ(Raised(entry.call, noHandle.Ref()), "NullReferenceException: GetRef");
    }
}

TEST_F(AssetRequestTest, BundleRequestAnswersItsBundleAndKeepsItsOwnCompatibilityFlag)
{
    // A game object can play the bundle because the getter's answer is only compared with the
    // wrapper of the object that has this instance ID.
    GameObject* bundleStandIn = MakeObject("Bundle");
    FinishedBundleLoad* loaded = new FinishedBundleLoad(bundleStandIn->GetInstanceID());
    FinishedBundleLoad* pending = new FinishedBundleLoad(0);
    FakeHandleObject loadedObject(static_cast<AsyncOperation*>(loaded));
    FakeHandleObject pendingObject(static_cast<AsyncOperation*>(pending));
    ScriptingObjectRef loadedRequest = loadedObject.Ref();
    ScriptingObjectRef pendingRequest = pendingObject.Ref();

    EXPECT_EQ(AssetBundleCreateRequest_CUSTOM_get_assetBundle(loadedRequest), GetOrCreateScriptingObject(bundleStandIn));
    EXPECT_EQ(AssetBundleCreateRequest_CUSTOM_get_assetBundle(pendingRequest), nullptr);

    EXPECT_TRUE(loaded->GetCompatibilityChecks());
    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(loadedRequest);
    EXPECT_FALSE(loaded->GetCompatibilityChecks());
    EXPECT_TRUE(pending->GetCompatibilityChecks()) << "only the request it was asked of";

    // A bundle that went away answers null.
    const int32_t goneID = bundleStandIn->GetInstanceID();
    // The ID had to be read before this call, as the object cannot be asked for it afterwards. The
    // load made next still carries the ID, but no object answers to it.
    DestroyObjectImmediate(bundleStandIn, false);
    FinishedBundleLoad* gone = new FinishedBundleLoad(goneID);
    FakeHandleObject goneObject(static_cast<AsyncOperation*>(gone));
    EXPECT_EQ(AssetBundleCreateRequest_CUSTOM_get_assetBundle(goneObject.Ref()), nullptr);
    for (FinishedBundleLoad* operation : {loaded, pending, gone})
        operation->ReleaseBoth();
}

TEST_F(AssetRequestTest, AssetRequestAnswersTheLoadedAssetsOfTheRequestedTypeInOrder)
{
    GameObject* first = MakeObject("First");
    GameObject* second = MakeObject("Second");
    AssetBundleLoadAssetOperation* operation = new AssetBundleLoadAssetOperation();
    // This is a reference, so the entries below go into the operation itself. Results are expected
    // in key order: for GameObject, key 1 gives the second object and key 4 the first, while key 2
    // is a Transform and key 3 finds nothing.
    auto& loaded = operation->GetLoadedReferences();
    loaded[1] = PPtr<Object>(second);
    loaded[2] = PPtr<Object>(TransformOf(first));
    loaded[3].SetInstanceID(-999998); // no longer there
    loaded[4] = PPtr<Object>(first);
    FakeHandleObject requestObject(static_cast<AsyncOperation*>(operation));
    ScriptingObjectRef request = requestObject.Ref();

    // Before the load is done: no asset, and an empty array of objects rather than null.
    EXPECT_EQ(AssetBundleRequest_CUSTOM_get_asset(request), nullptr);
    ScriptingArrayRef none = AssetBundleRequest_CUSTOM_get_allAssets(request);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0);
    EXPECT_EQ(ScriptingObjectGetClass(none), ScriptingArrayClassOf(EngineClass("Object"), 1));

    // The references were already filled in above while the getters still answered null and an
    // empty array, so it is this flag that lets the results out.
    operation->SetDone(true);
    // The class goes in together with the function that decides a match. Both can be replaced on a
    // finished operation, as the later calls do, and the same references are then filtered anew.
    operation->SetRequestedType(EngineClass("GameObject"), &ScriptingWrapperIsOfClass);
    EXPECT_EQ(AssetBundleRequest_CUSTOM_get_asset(request), GetOrCreateScriptingObject(second));
    EXPECT_EQ(Elements(AssetBundleRequest_CUSTOM_get_allAssets(request)),
              (std::vector<ScriptingObjectRef>{GetOrCreateScriptingObject(second), GetOrCreateScriptingObject(first)}));

    // A base class takes its derived classes; a class nothing loaded derives from takes none.
    operation->SetRequestedType(EngineClass("Component"), &ScriptingWrapperIsOfClass);
    EXPECT_EQ(Elements(AssetBundleRequest_CUSTOM_get_allAssets(request)),
              (std::vector<ScriptingObjectRef>{GetOrCreateScriptingObject(TransformOf(first))}));
    operation->SetRequestedType(EngineClass("ScriptableObject"), &ScriptingWrapperIsOfClass);
    EXPECT_EQ(AssetBundleRequest_CUSTOM_get_asset(request), nullptr);
    // With no match the single getter answers null but this one still gives an array, so a caller
    // can loop over it without a null check.
    ScriptingArrayRef empty = AssetBundleRequest_CUSTOM_get_allAssets(request);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptingArrayLength(empty), 0);
    operation->Release();
}
} // namespace asset_request_test
