#pragma once

// Internal calls of TalvoEngine.AssetBundleCreateRequest and TalvoEngine.AssetBundleRequest:
// the results of asynchronous bundle and asset loads. Both are handle classes whose first
// field holds the native operation; a null request or handle raises
// System.NullReferenceException "GetRef". Registered by the scripting bridge's start-up list
// fragment.

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// The loaded bundle's wrapper (loaded from its file when needed); null while there is none.
ScriptingObjectRef AssetBundleCreateRequest_CUSTOM_get_assetBundle(ScriptingObjectRef self);
// Only this request skips the bundle's compatibility checks.
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectRef self);
// The first loaded asset of the requested type; null before the load is done or when none.
ScriptingObjectRef AssetBundleRequest_CUSTOM_get_asset(ScriptingObjectRef self);
// A new TalvoEngine.Object[] of every loaded asset of the requested type, in the
// operation's order; empty before the load is done.
ScriptingArrayRef AssetBundleRequest_CUSTOM_get_allAssets(ScriptingObjectRef self);

// The requested-type test that asset requests take (AssetBundleLoadAssetOperation::
// SetRequestedType): whether the object's wrapper, made when it has none, is of the managed
// class requestedClass (a ScriptingClassRef) or derives from it.
bool ScriptingWrapperIsOfClass(Object& object, void* requestedClass);
