#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/InternalCallForm.h"

// The three start-up lists that tie the statically linked engine together: the optional
// modules, every engine class's registry callbacks and every native implementation of
// a managed engine method. Each subsystem keeps its entries in its own fragment in
// Runtime/Startup/Lists/; the build assembles the fragments into one table per list,
// ordered as the engine's start-up order demands (see README.md).

struct StaticModuleRegistration
{
    const char* name;
    void (*initialize)(); // joins the engine-initialisation list; null: nothing to do
    void (*cleanup)();    // joins the shutdown list; null: nothing to do
};

struct EngineClassRegistration
{
    const char* name;
    int32_t classID;
    ClassRegisterFunction registerFunction;
    ClassCallbackFunction init;
    ClassCallbackFunction postInit;
    ClassCallbackFunction cleanup;
};

struct InternalCallRegistration
{
    // "Namespace.Class::Method", without the parameter list.
    const char* name;
    // Answers the implementation: the native function's thunk of the boundary form
    // (Runtime/Scripting/InternalCallForm.h), with the form's type.
    ScriptingInternalCallFunction (*implementation)();
};

// The complete lists, as fixed for this engine: every module and class in start-up
// order. Fragments may only add entries named here, and are sorted into this order.
inline constexpr const char* kStaticModuleOrder[] = {
    "Animation", "Audio", "ParticleSystem", "Physics", "Physics2D", "TextRendering", "UICanvas", "IMGUI",
};

struct EngineClassOrderEntry
{
    const char* name;
    int32_t classID;
};

inline constexpr EngineClassOrderEntry kEngineClassOrder[] = {
    {"QualitySettings", 47},
    {"GlobalGameManager", 6},
    {"GameManager", 9},
    {"MeshFilter", 33},
    {"Component", 2},
    {"EditorExtension", 18},
    {"Mesh", 43},
    {"NamedObject", 130},
    {"Renderer", 25},
    {"GUITexture", 131},
    {"GUIElement", 133},
    {"Behaviour", 8},
    {"GUILayer", 92},
    {"Texture", 27},
    {"Texture2D", 28},
    {"RenderTexture", 84},
    {"NetworkView", 148},
    {"RectTransform", 224},
    {"Transform", 4},
    {"Shader", 48},
    {"TextAsset", 49},
    {"Material", 21},
    {"Sprite", 213},
    {"SpriteRenderer", 212},
    {"Camera", 20},
    {"MonoBehaviour", 114},
    {"Light", 108},
    {"GameObject", 1},
    {"ParticleSystem", 198},
    {"Rigidbody", 54},
    {"Collider", 56},
    {"Collider2D", 53},
    {"AudioClip", 83},
    {"SampleClip", 271},
    {"AudioSource", 82},
    {"AudioBehaviour", 180},
    {"Animation", 111},
    {"Animator", 95},
    {"DirectorPlayer", 320},
    {"GUIText", 132},
    {"Font", 128},
    {"Canvas", 223},
    {"CanvasGroup", 225},
    {"CanvasRenderer", 222},
    {"MeshRenderer", 23},
    {"RuntimeAnimatorController", 93},
    {"PreloadData", 150},
    // Not among the engine's own classes, but a bundle's object is read from its file
    // like any other, so the class needs its factory.
    {"AssetBundle", 142},
    {"Cubemap", 89},
    {"Texture3D", 117},
    {"LevelGameManager", 3},
    {"TimeManager", 5},
    {"AudioManager", 11},
    {"InputManager", 13},
    {"Physics2DSettings", 19},
    {"GraphicsSettings", 30},
    {"PhysicsManager", 55},
    {"AnimationClip", 74},
    {"Motion", 207},
    {"TagManager", 78},
    {"AudioListener", 81},
    {"ScriptMapper", 94},
    {"DelayedCallManager", 98},
    {"RenderSettings", 104},
    {"MonoScript", 115},
    {"MonoManager", 116},
    {"FlareLayer", 124},
    {"PlayerSettings", 129},
    {"BuildSettings", 141},
    {"ResourceManager", 147},
    {"NetworkManager", 149},
    {"MasterServerInterface", 155},
    {"LightmapSettings", 157},
    {"ParticleSystemRenderer", 199},
    {"RuntimeInitializeOnLoadManager", 300},
};

// Sizes of the complete lists once every subsystem has added its entries.
constexpr size_t kFullStaticModuleCount = 8;
constexpr size_t kFullEngineClassCount = 75;
// Beyond the managed API's list: GUIStyleState::SetBackgroundInternal, with which the GUI's
// code-built fallback skin sets its backgrounds, and the twelve calls through which the ad
// classes create, place, show and reload the shell's ads.
constexpr size_t kFullInternalCallCount = 616;
constexpr size_t kFullInternalCallClassCount = 90;

// The assembled lists, in start-up order.
std::span<const StaticModuleRegistration> GetStaticModuleRegistrations();
std::span<const EngineClassRegistration> GetEngineClassRegistrations();
// Classes built beyond the fixed list (TALVO_LATE_ENGINE_CLASS), registered after it.
std::span<const EngineClassRegistration> GetLateEngineClassRegistrations();
std::span<const InternalCallRegistration> GetInternalCallRegistrations();

// Once, on the first use of the module lists (install it with
// SetStaticModuleRegistration(&RegisterStaticModules)): per module, a do-nothing entry
// on the list nobody runs, its initialise function on the engine-initialisation list
// and its clean-up function on the shutdown list.
void RegisterStaticModules();
// Right before InitializeEngineClasses: every class's registry callbacks, the fixed list's
// in its order, then the late classes'.
void RegisterEngineClasses();
// The third, RegisterInternalCallGroups, is declared beside the scripting runtime that calls
// it (Runtime/Scripting/InternalCallGroups.h).

// The class part of an internal call's name ("TalvoEngine.Transform" of
// "TalvoEngine.Transform::INTERNAL_get_position"); the whole name when it has no "::".
constexpr std::string_view InternalCallClassName(const char* name)
{
    const std::string_view whole(name);
    const size_t separator = whole.find("::");
    return separator == std::string_view::npos ? whole : whole.substr(0, separator);
}

// Orders class names without regard to case (ASCII); the internal calls are grouped by it.
constexpr int CompareClassNamesIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const size_t count = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char x = static_cast<unsigned char>(lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
