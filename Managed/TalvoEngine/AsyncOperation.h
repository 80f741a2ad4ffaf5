#pragma once

// The asset-bundle kinds of asynchronous operations. The engine makes them (it finds
// the classes by name) and writes the native operation into AsyncOperation's field.

#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine
{
// Full names of the internal calls of asynchronous operations, as the engine knows them.
struct AsyncOperationCalls
{
    static constexpr char InternalDestroy[] = "TalvoEngine.AsyncOperation::InternalDestroy()";
    static constexpr char get_isDone[] = "TalvoEngine.AsyncOperation::get_isDone()";
    static constexpr char get_progress[] = "TalvoEngine.AsyncOperation::get_progress()";
    static constexpr char get_priority[] = "TalvoEngine.AsyncOperation::get_priority()";
    static constexpr char set_priority[] = "TalvoEngine.AsyncOperation::set_priority(System.Int32)";
    static constexpr char get_allowSceneActivation[] = "TalvoEngine.AsyncOperation::get_allowSceneActivation()";
    static constexpr char set_allowSceneActivation[] = "TalvoEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)";
    static constexpr char get_assetBundle[] = "TalvoEngine.AssetBundleCreateRequest::get_assetBundle()";
    static constexpr char DisableCompatibilityChecks[] = "TalvoEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()";
    static constexpr char get_asset[] = "TalvoEngine.AssetBundleRequest::get_asset()";
    static constexpr char get_allAssets[] = "TalvoEngine.AssetBundleRequest::get_allAssets()";
};

// Loads an asset bundle.
class AssetBundleCreateRequest final : public AsyncOperation
{
    AOT_CLASS(AssetBundleCreateRequest, AsyncOperation)
    AssetBundleCreateRequest() {}

    // The loaded bundle's managed object (the engine's bundle object; the managed bundle
    // class comes with the asset-bundle API).
    TalvoEngine::Object* get_assetBundle();
    void DisableCompatibilityChecks();
};

// Loads assets from a bundle.
class AssetBundleRequest final : public AsyncOperation
{
    AOT_CLASS(AssetBundleRequest, AsyncOperation)
    AssetBundleRequest() {}

    // The first loaded asset, or null when nothing was loaded.
    TalvoEngine::Object* get_asset();
    // Every loaded asset in the operation's order (empty when nothing was loaded).
    aot::Array<TalvoEngine::Object*>* get_allAssets();
};
} // namespace TalvoEngine
