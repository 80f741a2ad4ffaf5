/*
 * Gives scripts the active scene, scene names and scene loads by passing each request to the
 * engine's internal calls. A Scene carries nothing but its handle, so its name is asked for anew
 * on each call. Both LoadScene overloads end in LoadSceneAsyncNameIndexInternal, which takes a
 * name or a build index.
 */
#include "Managed/TalvoEngine/SceneManager.h"

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine::SceneManagement
{
System::String* Scene::get_name()
{
    return GetNameInternal(m_Handle);
}

bool Scene::Equals(System::Object* other)
{
    // The class is compared before unboxing because the unboxed bytes are read as a Scene; a boxed
    // int of the same number must not count as equal.
    if (other == nullptr || other->GetClass() != Scene::StaticClass())
        return false;
    return static_cast<const Scene*>(aot::Unbox(other))->m_Handle == m_Handle;
}

System::String* Scene::GetNameInternal(int32_t sceneHandle)
{
    return AOT_ICALL(System::String* (*)(int32_t), SceneManagerCalls::GetNameInternal)(sceneHandle);
}

Scene SceneManager::GetActiveScene()
{
    return icall::GetValue(AOT_ICALL(void (*)(Scene*), SceneManagerCalls::GetActiveScene));
}

void SceneManager::LoadScene(System::String* sceneName, LoadSceneMode mode)
{
    // A load by name passes -1 as the build index, while the overload by index passes a null name.
    // The returned operation is dropped.
    LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, true);
}

void SceneManager::LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, true);
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(System::String* sceneName, int32_t sceneBuildIndex,
                                                              bool isAdditive, bool mustCompleteNextFrame)
{
    using Load = AsyncOperation* (*)(System::String*, int32_t, icall::Bool, icall::Bool);
    return AOT_ICALL(Load, SceneManagerCalls::LoadSceneAsyncNameIndexInternal)(
        sceneName, sceneBuildIndex, icall::ToNative(isAdditive), icall::ToNative(mustCompleteNextFrame));
}

AOT_DEFINE_ENUM(LoadSceneMode, "TalvoEngine.SceneManagement", "LoadSceneMode", {"Single", 0}, {"Additive", 1})
} // namespace TalvoEngine::SceneManagement

using namespace TalvoEngine::SceneManagement;

AOT_DEFINE_CLASS(Scene, "TalvoEngine.SceneManagement", "Scene")
{
    AOT_FIELD(m_Handle).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_handle);
    AOT_METHOD(get_name);
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD(GetNameInternal);
}

AOT_DEFINE_CLASS(SceneManager, "TalvoEngine.SceneManagement", "SceneManager")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(GetActiveScene);
    // LoadScene is overloaded, so each registration spells out the signature that picks its
    // function.
    AOT_METHOD_SIG(LoadScene, void (*)(System::String*, LoadSceneMode));
    AOT_METHOD_SIG(LoadScene, void (*)(int32_t, LoadSceneMode));
    AOT_METHOD(LoadSceneAsyncNameIndexInternal);
}
