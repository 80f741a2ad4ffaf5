#pragma once

class Transform;
class LoadedScene;

// A transform's place in its scene's list of root transforms. The list is intrusive
// and circular through a sentinel node in the scene, so linking and unlinking never
// allocate. Only the scene code changes these fields.
struct SceneRootNode
{
    SceneRootNode* prev = nullptr;
    SceneRootNode* next = nullptr;
    Transform* owner = nullptr;
    // The scene the transform last joined; kept after unlinking.
    LoadedScene* scene = nullptr;

    bool IsLinked() const { return next != nullptr; }
};
