#pragma once

// What the lit-scene frame tests share: shader texts with keyword variants, shaders baked
// as player data stores them, the game's shader files, a floor and a cube, and the objects
// of a scene file written in path order.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneMeshes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"

namespace lit_scene
{
using Talvo::Material;

// A sub-program pair: the GLSL ES 3 text with its defines first.
inline std::string Program(const std::string& defines, const std::string& vertex, const std::string& fragment)
{
    return "#version 300 es\n" + defines + "#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment +
           "#endif\n";
}

struct Variant
{
    std::string keywords; // the shader language's quoted list
    std::string defines;
};

inline std::string Pass(const std::string& state, const std::vector<Variant>& variants, const std::string& vertex,
                 const std::string& fragment)
{
    std::string vp = "    Program \"vp\" {";
    std::string fp = "    Program \"fp\" {";
    for (const Variant& v : variants)
    {
        const std::string keywords = v.keywords.empty() ? "" : " Keywords { " + v.keywords + " }";
        vp += " SubProgram {" + keywords + " \"" + Program(v.defines, vertex, fragment) + "\" }";
        fp += " SubProgram {" + keywords + " \"\" }";
    }
    return "  Pass {\n    " + state + "\n    Cull Off\n" + vp + " }\n" + fp + " }\n  }\n";
}

// A shader baked as player data stores it; the child exits 30 when it does not bake and 32
// when its sub-program data is refused.
inline Shader* BakedShader(const std::string& text)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    if (!Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error))
    {
        std::fprintf(stderr, "shader text: %s\n", error.c_str());
        _exit(30);
    }
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader->SetBakedSource(baked.data(), baked.size(), blob))
        _exit(32);
    return shader;
}

// A shader file of the game's shader folder as player data stores its text (expanded as the
// data builder does); the child exits 31 when it is unreadable.
inline std::string ReadShaderFile(const char* name)
{
    std::string text, error;
    if (!Vantrel::ReadShaderFileExpanded(std::string(TALVO_BUILTIN_SHADER_DIR) + "/" + name, text, error))
        _exit(31);
    return text;
}

using scene_meshes::MakeMesh;
using scene_meshes::MeshData;

// A square of side 1 in the xz plane facing up.
inline MeshData Floor()
{
    MeshData quad;
    quad.positions = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}};
    quad.normals.assign(4, Vector3f(0.0f, 1.0f, 0.0f));
    quad.indices = {0, 2, 1, 0, 3, 2};
    return quad;
}

// A cube of side 1, four vertices a face.
inline MeshData Cube()
{
    MeshData cube;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (const float side : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * side;
            const Vector3f u = axes[(axis + 1) % 3];
            const Vector3f v = axes[(axis + 2) % 3];
            const auto first = static_cast<uint32_t>(cube.positions.size());
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            {
                cube.positions.push_back((n + u * a + v * b) * 0.5f);
                cube.normals.push_back(n);
            }
            if (side > 0)
                cube.indices.insert(cube.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
            else
                cube.indices.insert(cube.indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
        }
    }
    return cube;
}

// Every object of the scene file, in path order, and those of other files it refers to.
struct SceneObjects
{
    std::vector<Object*> objects;
    std::vector<DataReference> outside;

    void AddGameObject(GameObject& object)
    {
        objects.push_back(&object);
        for (int32_t i = 0; i < object.GetComponentCount(); ++i)
            objects.push_back(&object.GetComponentAtIndex(i));
    }

    void Write(SerializedFileWriter& writer) const
    {
        std::vector<DataReference> references = outside;
        for (size_t i = 0; i < objects.size(); ++i)
            references.push_back({objects[i], 0, static_cast<int64_t>(i + 1)});
        for (size_t i = 0; i < objects.size(); ++i)
            AddObjectWithReferences(writer, static_cast<int64_t>(i + 1), *objects[i], references);
    }
};

inline Transform& TransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.GetTransform());
}

inline void AddShape(SceneObjects& scene, const char* name, Mesh* mesh, Material* material, const Vector3f& position,
              const Vector3f& scale, const Vector3f& euler = Vector3f::zero)
{
    GameObject* object = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    TransformOf(*object).SetPosition(position);
    TransformOf(*object).SetLocalEulerAngles(euler);
    TransformOf(*object).SetLocalScale(scale);
    object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    scene.AddGameObject(*object);
}

} // namespace lit_scene
