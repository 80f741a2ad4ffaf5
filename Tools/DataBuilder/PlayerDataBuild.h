#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tools/DataBuilder/DataFile.h"

class GameObject;
class Component;
class Object;
class Transform;

// Every file of one player data build. Files are made and filled in any order, then
// written together into a folder; objects are made through the engine's own classes.
class PlayerDataBuild
{
public:
    PlayerDataBuild() = default;
    PlayerDataBuild(const PlayerDataBuild&) = delete;
    PlayerDataBuild& operator=(const PlayerDataBuild&) = delete;

    // A new file (see DataFile for the names).
    DataFile& File(const std::string& name, const std::string& referenceName = std::string());
    DataFile* FindFile(const std::string& name);
    ObjectPlacement& Placement() { return m_Placement; }

    // A new object of the class, not yet in any file; null (with Error set) when the class
    // is not registered.
    Object* Make(int32_t classID);
    template <class T>
    T* Make()
    {
        return static_cast<T*>(Make(T::kClassID));
    }

    // The script asset of a managed class (assembly, namespace, class), made once per file,
    // at pathID (0: the file's next free script place).
    Object& Script(DataFile& file, const char* assembly, const char* className, const char* nameSpace = "",
                   int64_t pathID = 0);

    // Writes every file into folder; false with Error set at the first failure.
    bool WriteAll(const std::string& folder);

    void Fail(const std::string& error)
    {
        if (m_Error.empty())
            m_Error = error;
    }
    bool Failed() const { return !m_Error.empty(); }
    const std::string& Error() const { return m_Error; }

private:
    ObjectPlacement m_Placement;
    std::vector<std::unique_ptr<DataFile>> m_Files;
    std::map<std::pair<const DataFile*, std::string>, Object*> m_Scripts;
    std::string m_Error;
};

// A scene (or the prefabs of an assets file) put together in code: game objects with a
// transform, their components and script components, each placed in the file as made.
class SceneBuilder
{
public:
    SceneBuilder(PlayerDataBuild& build, DataFile& file) : m_Build(build), m_File(file) {}

    DataFile& File() { return m_File; }
    PlayerDataBuild& Build() { return m_Build; }

    // An active game object with a transform under parent (null: a root), on layer with tag.
    GameObject& Object(const char* name, GameObject* parent = nullptr, uint32_t layer = 0, uint16_t tag = 0);
    // An active UI element: a game object with a rect transform under parent (a root when
    // null), of the given size, centred on its parent, on the UI layer.
    GameObject& UIObject(const char* name, GameObject* parent, float width, float height, uint16_t tag = 0);
    // A component of an engine class on the game object; null (the build failed) when the
    // class cannot be added.
    Component* Add(GameObject& gameObject, int32_t classID);
    template <class T>
    T* Add(GameObject& gameObject)
    {
        return static_cast<T*>(Add(gameObject, T::kClassID));
    }
    // A script component of the managed class (by default one of the game's) with its
    // stored fields.
    Component* AddScript(GameObject& gameObject, const char* className, const ScriptFields& fields = ScriptFields(),
                         const char* assembly = "Game.dll", const char* nameSpace = "");
    // Stores the fields of a script component made by AddScript (made first so that
    // others could name it).
    void SetScriptFields(Component* component, const ScriptFields& fields);
    // An asset (material, texture, ...) in this file.
    void AddAsset(class Object& asset);

private:
    int64_t Place(class Object& object);

    PlayerDataBuild& m_Build;
    DataFile& m_File;
};

Transform& TransformOf(GameObject& gameObject);
