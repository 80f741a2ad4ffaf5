/*
 * Forwards the state and results of asynchronous operations to the engine and gives the native
 * operation back when the managed object is finalized. Each call passes the managed object itself
 * as its first argument; the native pointer in m_Ptr is not read here. The two asset-bundle
 * requests add their results on top of the shared base.
 */
#include "Managed/TalvoEngine/AsyncOperation.h"

namespace TalvoEngine
{
bool AsyncOperation::get_isDone()
{
    // Instance calls take the object as an explicit first parameter, so the pointer type lists it
    // before any other argument.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(AsyncOperation*), AsyncOperationCalls::get_isDone)(this));
}

float AsyncOperation::get_progress()
{
    return AOT_ICALL(float (*)(AsyncOperation*), AsyncOperationCalls::get_progress)(this);
}

int32_t AsyncOperation::get_priority()
{
    return AOT_ICALL(int32_t (*)(AsyncOperation*), AsyncOperationCalls::get_priority)(this);
}

void AsyncOperation::set_priority(int32_t value)
{
    AOT_ICALL(void (*)(AsyncOperation*, int32_t), AsyncOperationCalls::set_priority)(this, value);
}

bool AsyncOperation::get_allowSceneActivation()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(AsyncOperation*), AsyncOperationCalls::get_allowSceneActivation)(this));
}

void AsyncOperation::set_allowSceneActivation(bool value)
{
    AOT_ICALL(void (*)(AsyncOperation*, icall::Bool), AsyncOperationCalls::set_allowSceneActivation)(this, icall::ToNative(value));
}

void AsyncOperation::InternalDestroy()
{
    AOT_ICALL(void (*)(AsyncOperation*), AsyncOperationCalls::InternalDestroy)(this);
}

void AsyncOperation::Finalize()
{
    // The release is handed over as a lambda, leaving its place relative to the base finalizer to
    // the helper. A direct InternalDestroy call beside it would pass the same operation to the
    // engine twice.
    ReleaseBeforeBaseFinalizer(this, [this] { InternalDestroy(); });
}

TalvoEngine::Object* AssetBundleCreateRequest::get_assetBundle()
{
    return AOT_ICALL(TalvoEngine::Object* (*)(AssetBundleCreateRequest*), AsyncOperationCalls::get_assetBundle)(this);
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    AOT_ICALL(void (*)(AssetBundleCreateRequest*), AsyncOperationCalls::DisableCompatibilityChecks)(this);
}

TalvoEngine::Object* AssetBundleRequest::get_asset()
{
    return AOT_ICALL(TalvoEngine::Object* (*)(AssetBundleRequest*), AsyncOperationCalls::get_asset)(this);
}

aot::Array<TalvoEngine::Object*>* AssetBundleRequest::get_allAssets()
{
    return AOT_ICALL(aot::Array<TalvoEngine::Object*>* (*)(AssetBundleRequest*), AsyncOperationCalls::get_allAssets)(this);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::AsyncOperation, "TalvoEngine", "AsyncOperation")
{
    // Sequential layout keeps the fields in declared order, which matters because native code
    // writes m_Ptr.
    d.Flags(aot::kTypeAttrSequentialLayout);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_METHOD(InternalDestroy).Flags(aot::kMethodPrivate);
    // Family and virtual match how .NET declares Object.Finalize, which this overrides.
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(get_isDone);
    AOT_METHOD(get_progress);
    AOT_METHOD(get_priority);
    AOT_METHOD(set_priority);
    AOT_METHOD(get_allowSceneActivation);
    AOT_METHOD(set_allowSceneActivation);
}

AOT_DEFINE_CLASS(TalvoEngine::AssetBundleCreateRequest, "TalvoEngine", "AssetBundleCreateRequest")
{
    // The request classes add no fields, so they share the base's layout and its one native
    // pointer.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_METHOD(get_assetBundle);
    AOT_METHOD(DisableCompatibilityChecks);
}

AOT_DEFINE_CLASS(TalvoEngine::AssetBundleRequest, "TalvoEngine", "AssetBundleRequest")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_METHOD(get_asset);
    AOT_METHOD(get_allAssets);
}
