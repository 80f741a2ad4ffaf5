/*
 * Answers managed questions about asset bundle loads. The request calls recover the native
 * operation from the managed handle, ask it for its result, and return that as wrappers. A
 * separate class test, ScriptingWrapperIsOfClass, decides whether a native object's managed class
 * fits a requested one.
 */
#include "Runtime/Scripting/AssetBundleRequestBindings.h"

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <vector>

#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"

namespace
{
// The handle holds the operation as the asynchronous operation every request class shares.
AssetBundleLoadFromAsyncOperation* BundleLoadOf(ScriptingObjectRef self)
{
    // The record is fetched as AsyncOperation, the type it was stored under, and then downcast.
    // The downcast is unchecked, so self has to be a request made for this kind of operation; the
    // same holds for AssetLoadOf.
    return static_cast<AssetBundleLoadFromAsyncOperation*>(GetHandleRecordOrThrow<AsyncOperation>(self));
}

AssetBundleLoadAssetOperation* AssetLoadOf(ScriptingObjectRef self)
{
    return static_cast<AssetBundleLoadAssetOperation*>(GetHandleRecordOrThrow<AsyncOperation>(self));
}
} // namespace

ScriptingObjectRef AssetBundleCreateRequest_CUSTOM_get_assetBundle(ScriptingObjectRef self)
{
    return InstanceIDToScriptingObject(BundleLoadOf(self)->GetAssetBundleInstanceID());
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectRef self)
{
    BundleLoadOf(self)->SetCompatibilityChecks(false);
}

ScriptingObjectRef AssetBundleRequest_CUSTOM_get_asset(ScriptingObjectRef self)
{
    std::vector<Object*> assets;
    // Passes true where get_allAssets passes false. An empty result becomes null below; otherwise
    // the first entry is returned.
    AssetLoadOf(self)->GetLoadedAssets(assets, true);
    return assets.empty() ? nullptr : GetOrCreateScriptingObject(assets.front());
}

ScriptingArrayRef AssetBundleRequest_CUSTOM_get_allAssets(ScriptingObjectRef self)
{
    std::vector<Object*> assets;
    AssetLoadOf(self)->GetLoadedAssets(assets, false);
    ScriptingClassRef objectClass = GetEngineScriptingClasses().object;
    if (objectClass == nullptr)
        return nullptr; // the engine assembly lacks its root class (logged when the record was built)
    const int count = static_cast<int>(assets.size());
    // The elements are typed as the root object class, so assets of different classes fit in one
    // array. No loaded assets gives an array of length 0, not null.
    ScriptingArrayRef array = ScriptingArrayNew(objectClass, sizeof(ScriptingObjectRef), count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetElement(array, i, GetOrCreateScriptingObject(assets[static_cast<size_t>(i)]));
    return array;
}

bool ScriptingWrapperIsOfClass(Object& object, void* requestedClass)
{
    // The test needs a managed class, so the wrapper is created here if the object has none yet.
    // An object that gets no wrapper counts as not matching. requestedClass must really be a
    // ScriptingClassRef, since it is cast back unchecked.
    ScriptingObjectRef wrapper = GetOrCreateScriptingObject(&object);
    return wrapper != nullptr &&
           ScriptingClassDerivesFrom(ScriptingObjectGetClass(wrapper), static_cast<ScriptingClassRef>(requestedClass));
}
