#pragma once

// A small stand-in for the engine that the game's tests run in: game objects with their
// components, transforms, the awake, start and destroy messages, prefab copies, meshes,
// renderers, preferences, the data folder and the random source, all answered through
// the internal calls the managed engine API makes. Destruction waits for Flush, as the
// engine's waits for the end of the frame.

#include <map>
#include <string>
#include <vector>

#include "Game/BurnMarkManager.h"
#include "Game/DrawingSettings.h"
#include "Game/StrokeMeshBuilder.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace GameTests
{
struct Entity
{
    int32_t id = 0;
    bool isGameObject = false;
    int32_t owner = 0;               // the game object of a component
    std::vector<int32_t> components; // of a game object, transform first
    std::string name;
    std::string tag = "Untagged";
    int32_t layer = 0;
    bool active = true;
    // A behaviour's own switch (enabled).
    bool enabled = true;
    bool destroyed = false;
    TalvoEngine::Vector3 position;
    TalvoEngine::Vector3 localScale{1.0f, 1.0f, 1.0f};
    TalvoEngine::Color color;                // sprite renderers
    int32_t material = 0;                    // renderers: instance ID of the shared material
    int32_t mesh = 0;                        // mesh filters: instance ID of the shared mesh
    std::vector<TalvoEngine::Vector3> vertices; // meshes: what was last uploaded
    std::vector<int32_t> triangles;
    std::vector<TalvoEngine::Vector2> uvs;
    std::vector<TalvoEngine::Color> colors;
    std::vector<std::string> meshCalls;
    // Transforms: the parent's transform and the children's, in order. Positions are kept
    // flat (local and world alike), and a rect transform's anchored position is its x, y.
    int32_t parent = 0;
    std::vector<int32_t> children;
    TalvoEngine::Vector2 sizeDelta;
    // Materials: texture instance IDs by property ID.
    std::map<int32_t, int32_t> textures;
    // Textures: their size.
    int32_t width = 0;
    int32_t height = 0;
};

class GameWorld
{
public:
    // Installs the stubs and empties the world, the preferences and the log.
    static void Reset();

    static Entity& Of(const TalvoEngine::Object* wrapper);
    static Entity& OfId(int32_t id);
    static bool Has(int32_t id) { return Entities().count(id) != 0; }
    static std::map<int32_t, Entity>& Entities();
    // A live bound wrapper of an asset class (a material, a texture).
    template <typename T>
    static T* MakeAsset(const char* name);
    // Binds a wrapper the engine was asked to make (a texture made by a script) to a new
    // entity of that name; its instance ID.
    static int32_t BindNew(TalvoEngine::Object* wrapper, const char* name);
    // A game object carrying a T as the scene would have it (T awake), its transform first.
    template <typename T>
    static T* MakeWithComponent(const char* name)
    {
        auto* go = aot::New<TalvoEngine::GameObject>(System::String::New(name));
        return go->AddComponent<T>();
    }
    // A game object with a rect transform (its size delta as given) under parent.
    static TalvoEngine::GameObject* MakeRectObject(const char* name, TalvoEngine::GameObject* parent = nullptr,
                                                   TalvoEngine::Vector2 size = TalvoEngine::Vector2(0.0f, 0.0f));
    // Puts child's transform under parent's: its position becomes relative to the parent's.
    static void SetParent(TalvoEngine::GameObject* child, TalvoEngine::GameObject* parent);
    static TalvoEngine::Vector3 WorldPosition(int32_t transform);
    // The dot prefab: a game object with a sprite renderer and a dot mark pointing at them.
    static TalvoEngine::GameObject* MakeDotPrefab();
    // A manager with a dot prefab, a stroke material and the given tables, started.
    static Game::BurnMarkManager* MakeManager(std::vector<TalvoEngine::Color> colours, std::vector<float> thresholds, bool start = true);

    static void SendMessage(TalvoEngine::Object* target, const char* message);
    static void SendMessage(TalvoEngine::Object* target, const char* message, bool argument);
    // Carries out the destructions asked for so far (and those they ask for).
    static void Flush();
    static std::vector<int32_t> LiveWithTag(const std::string& tag);

    // Preferences and the data folder.
    static std::map<std::string, int32_t>& IntPrefs();
    static std::map<std::string, float>& FloatPrefs();
    static int& PrefsSaves();
    static std::string& DataPath();
    // The answer of the integer random range: the lowest, or the highest allowed when set.
    static bool& RandomTakesHighest();
    static std::vector<std::pair<int32_t, int32_t>>& RandomRanges();
    static std::vector<std::string>& Log();
    static std::vector<std::string>& LoadedScenes();
    static int32_t& DeviceGeneration();

    static int32_t NextId();
    static System::Object* WrapperById(int32_t id);
    static void Keep(System::Object* object);
};

template <typename T>
T* GameWorld::MakeAsset(const char* name)
{
    int32_t id = NextId();
    auto* wrapper = static_cast<T*>(aot::ObjectNew(T::StaticClass()));
    wrapper->m_InstanceID = id;
    wrapper->m_CachedPtr = reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000 + id * 16));
    Entity& entity = Entities()[id];
    entity.id = id;
    entity.name = name;
    Keep(wrapper);
    return wrapper;
}

// Points, levels and sizes as the managed lists a stroke piece is built from.
System::Collections::Generic::List<TalvoEngine::Vector3>* Points(std::initializer_list<TalvoEngine::Vector3> points);
template <typename T>
System::Collections::Generic::List<T>* ListOf(std::vector<T> values)
{
    auto* list = aot::New<System::Collections::Generic::List<T>>();
    for (T value : values)
        list->Add(value);
    return list;
}
} // namespace GameTests
