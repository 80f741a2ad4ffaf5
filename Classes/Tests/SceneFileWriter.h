#pragma once

// A scene file written in code for the player tests: objects made in memory are written
// with their references turned into this file's path IDs; game objects, transforms and
// script components are written field by field. And the quad the lighting tests draw, and a
// loaded component found by its game object's name.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Classes/Tests/PlayerDataWriter.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Tools/DataBuilder/DataFile.h"

namespace player_scene_file
{
// Objects made in memory, written with their references turned into this file's path IDs.
class SceneFile
{
public:
    explicit SceneFile(SerializedFileWriter& writer) : m_Writer(writer) {}

    template <class T>
    T& Make(int32_t classID, int64_t pathID)
    {
        Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            _exit(20);
        object->Reset();
        Place(*object, pathID);
        m_Objects.emplace_back(object, 0);
        return *static_cast<T*>(object);
    }
    void Place(const Object& object, int64_t pathID) { m_Places[object.GetInstanceID()] = pathID; }
    // An object of another file (its file ID in this one) that objects here refer to.
    void AddOutside(const Object& object, int32_t fileID, int64_t pathID)
    {
        m_Outside[object.GetInstanceID()] = {fileID, pathID};
    }
    // An object made elsewhere, written with the others.
    void Add(Object& object, int64_t pathID)
    {
        Place(object, pathID);
        m_Objects.emplace_back(&object, 0);
    }
    // A component of the game object at ownerPathID (its first stored field).
    template <class T>
    T& MakeComponent(int32_t classID, int64_t pathID, int64_t ownerPathID)
    {
        T& component = Make<T>(classID, pathID);
        m_Objects.back().second = ownerPathID;
        return component;
    }

    // A game object with its components (class ID, path ID), a layer and a name.
    void AddGameObject(int64_t pathID, const std::vector<std::pair<int32_t, int64_t>>& components, uint32_t layer,
                       const char* name)
    {
        StoredBytes bytes;
        bytes.Put(static_cast<int32_t>(components.size()));
        for (const auto& [classID, component] : components)
            bytes.Put(classID).Reference(component);
        bytes.Put(layer).Text(name).Put<uint16_t>(0).Put<uint8_t>(1);
        m_Writer.AddObjectData(pathID, GameObject::kClassID, GameObject::kClassID, -1, bytes.Bytes().data(),
                               bytes.Bytes().size());
    }
    void AddTransform(int64_t pathID, int64_t owner, const Vector3f& position, const Vector3f& scale)
    {
        StoredBytes bytes;
        bytes.Reference(owner).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
        bytes.Put(position.x).Put(position.y).Put(position.z).Put(scale.x).Put(scale.y).Put(scale.z);
        bytes.Put<int32_t>(0).Reference(0);
        m_Writer.AddObjectData(pathID, Transform::kClassID, Transform::kClassID, -1, bytes.Bytes().data(),
                               bytes.Bytes().size());
    }
    // A script component: its game object, enabled, its script (a script asset of this file)
    // and its fields.
    void AddScript(int64_t pathID, int64_t owner, bool enabled, int64_t scriptPathID, const StoredBytes& fields)
    {
        StoredBytes bytes;
        bytes.Reference(owner).Put<uint8_t>(enabled ? 1 : 0).Align().Reference(scriptPathID).Text("");
        std::vector<uint8_t> all = bytes.Bytes();
        all.insert(all.end(), fields.Bytes().begin(), fields.Bytes().end());
        m_Writer.AddObjectData(pathID, MonoBehaviour::kClassID, MonoBehaviour::kClassID,
                               m_Writer.AddScriptType(0, scriptPathID), all.data(), all.size());
    }

    void WriteObjects()
    {
        for (const auto& [object, owner] : m_Objects)
        {
            TypeTree tree(kMemTypeTree);
            BuildObjectTypeTree(*object, tree, kTransferFileReferences);
            BlockMemoryCacheWriter block(kMemTempAlloc);
            WriteObjectToMemory(*object, block, kTransferNone);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            block.CopyTo(bytes);
            std::string error;
            if (!RewriteReferences(tree, bytes.data(), bytes.size(), &SceneFile::Resolve, this, error))
            {
                std::fprintf(stderr, "scene object %s: %s\n", object->GetClassName(), error.c_str());
                _exit(21);
            }
            if (owner != 0)
            {
                const int32_t file = 0;
                std::memcpy(bytes.data(), &file, 4);
                std::memcpy(bytes.data() + 4, &owner, 8);
            }
            const int32_t classID = object->GetClassID();
            if (!m_Writer.HasType(classID))
                m_Writer.AddType(classID, &tree);
            m_Writer.AddObjectData(m_Places[object->GetInstanceID()], classID, classID, -1, bytes.data(),
                                   bytes.size());
        }
    }

private:
    static bool Resolve(void* context, int32_t instanceID, LocalReference& out)
    {
        const SceneFile& self = *static_cast<const SceneFile*>(context);
        out = LocalReference();
        if (instanceID == 0)
            return true;
        auto outside = self.m_Outside.find(instanceID);
        if (outside != self.m_Outside.end())
        {
            out.fileID = outside->second.first;
            out.pathID = outside->second.second;
            return true;
        }
        auto found = self.m_Places.find(instanceID);
        if (found == self.m_Places.end())
            return false;
        out.pathID = found->second;
        return true;
    }

    SerializedFileWriter& m_Writer;
    std::map<int32_t, int64_t> m_Places;
    std::map<int32_t, std::pair<int32_t, int64_t>> m_Outside;
    std::vector<std::pair<Object*, int64_t>> m_Objects;
};

// The loaded component of type T on the game object named objectName, or null.
template <class T>
T* FindLoaded(const char* objectName)
{
    struct Search
    {
        const char* name;
        T* found;
    } search{objectName, nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData)
        {
            Search& wanted = *static_cast<Search*>(userData);
            Component* component = dynamic_cast<Component*>(object);
            if (component != nullptr && dynamic_cast<T*>(component) != nullptr && component->GetGameObjectPtr() != nullptr &&
                std::strcmp(component->GetGameObject().GetName(), wanted.name) == 0)
                wanted.found = static_cast<T*>(component);
        },
        &search);
    return search.found;
}

inline Mesh& QuadMesh(Mesh& mesh)
{
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    const Vector2f lightmapUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetUVs(0, lightmapUVs, 4);
    mesh.SetUVs(1, lightmapUVs, 4);
    // Realtime lightmap UVs: the same square.
    mesh.SetUVs(2, lightmapUVs, 4);
    mesh.SetTriangles(indices, 6, 0, 0);
    mesh.RecalculateBounds();
    return mesh;
}

// A shader as player data stores it: each GLSL program typed by its "#version" line, parsed
// by the player when it loads.
inline Shader* BakeForPlayerData(const std::string& text)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    if (!Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error))
    {
        std::fprintf(stderr, "shader text: %s\n", error.c_str());
        _exit(31);
    }
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetBakedSource(baked.data(), baked.size(), blob);
    return shader;
}

#ifdef TALVO_BUILTIN_SHADER_DIR
// One of the engine's built-in shader files as player data stores its text (expanded as the
// data builder does); exits 30 when it cannot be read.
inline std::string ReadBuiltinShader(const char* file)
{
    std::string text, error;
    if (!Vantrel::ReadShaderFileExpanded(std::string(TALVO_BUILTIN_SHADER_DIR "/") + file, text, error))
        _exit(30);
    return text;
}
#endif
} // namespace player_scene_file
