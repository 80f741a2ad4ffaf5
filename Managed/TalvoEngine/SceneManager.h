#pragma once

// Scenes as scripts see them: a value naming a loaded scene by its handle, and the
// scene manager's active scene and scene loads.

#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine::SceneManagement
{
struct SceneManagerCalls
{
    static constexpr char GetNameInternal[] = "TalvoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)";
    static constexpr char GetActiveScene[] =
        "TalvoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(TalvoEngine.SceneManagement.Scene&)";
    static constexpr char LoadSceneAsyncNameIndexInternal[] =
        "TalvoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
        "System.Boolean,System.Boolean)";
};

enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};
AOT_ENUM(LoadSceneMode)

// A loaded scene, by the handle the engine's scene manager gave it (0: no scene).
struct Scene
{
    AOT_STRUCT(Scene)
    int32_t get_handle() const { return m_Handle; }
    // Null when no loaded scene has this handle.
    System::String* get_name();
    // Equal only to a boxed Scene (exactly) of the same handle.
    bool Equals(System::Object* other);
    int32_t GetHashCode() { return m_Handle; }

    static System::String* GetNameInternal(int32_t sceneHandle);

    int32_t m_Handle;
};
static_assert(sizeof(Scene) == 4, "a scene is its handle");

class SceneManager final : public System::Object
{
    AOT_CLASS(SceneManager, System::Object)
    // The scene with handle 0 when none is active.
    static Scene GetActiveScene();
    // The three forms ask for the same load and leave it to finish in the next frame.
    static void LoadScene(System::String* sceneName) { LoadScene(sceneName, LoadSceneMode::Single); }
    static void LoadScene(System::String* sceneName, LoadSceneMode mode);
    static void LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode);
    static void LoadScene(int32_t sceneBuildIndex) { LoadScene(sceneBuildIndex, LoadSceneMode::Single); }

    // Null when the scene cannot be loaded (the engine logs why).
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(System::String* sceneName, int32_t sceneBuildIndex,
                                                           bool isAdditive, bool mustCompleteNextFrame);
};
} // namespace TalvoEngine::SceneManagement
