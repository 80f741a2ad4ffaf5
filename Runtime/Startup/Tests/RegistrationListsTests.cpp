/*
 * Checks the assembled start-up lists both as plain data and in use. The data tests read the spans
 * and compare them with the hand-kept order tables and size constants: a list that is still short
 * passes there, while an unknown, repeated or misplaced entry fails. The other tests hand the
 * lists to their consumers: the classes go through registration, initialisation and the callback
 * passes inside a fixture that builds and tears down the object model, the modules join the shared
 * global callback lists, and the internal calls go to a receiver that records their names. The
 * last test measures growth in those shared lists and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/InternalCallGroups.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Answers the entry's index in kEngineClassOrder, or a negative number that says what is wrong: -1
// when the name is not in the table, -2 when the name is there with another ID. {"MeshFilter", 33}
// gives 3, while {"MeshFilter", 34} gives -2. Both negatives fail the caller's check for a
// position of at least 0.
int ClassOrderPosition(const EngineClassRegistration& entry)
{
    for (size_t i = 0; i < std::size(kEngineClassOrder); ++i)
    {
        // The string_view makes this a comparison of characters; two const char* would compare
        // addresses, and equal names from different source files need not share one. The search
        // stops at the first equal name, so the ID is compared with that row alone.
        if (std::string_view(kEngineClassOrder[i].name) == entry.name)
            return kEngineClassOrder[i].classID == entry.classID ? static_cast<int>(i) : -2;
    }
    return -1;
}

// The same search for modules, which have no ID to disagree about: "Physics" gives 3, "Physics2D"
// gives 4, and a name outside the table gives -1.
int ModuleOrderPosition(const StaticModuleRegistration& entry)
{
    for (size_t i = 0; i < std::size(kStaticModuleOrder); ++i)
    {
        if (std::string_view(kStaticModuleOrder[i]) == entry.name)
            return static_cast<int>(i);
    }
    return -1;
}
} // namespace

// Until every subsystem has landed, the lists hold part of the entries: what is there
// must be complete, unique and in start-up order.
TEST(RegistrationLists, EntriesPresentAreWellFormedUniqueAndInOrder)
{
    std::span<const EngineClassRegistration> classes = GetEngineClassRegistrations();
    // An upper bound and not an equality, so that a build with only part of the subsystems passes.
    EXPECT_LE(classes.size(), kFullEngineClassCount);
    // The constant and the order table are written separately in the header; whoever adds a class
    // to one must change the other, or this fails.
    EXPECT_EQ(kFullEngineClassCount, std::size(kEngineClassOrder));
    std::set<int32_t> ids;
    // Starts below the first valid index, so that an entry at position 0 passes the strict
    // comparison.
    int previous = -1;
    for (const EngineClassRegistration& entry : classes)
    {
        const int position = ClassOrderPosition(entry);
        EXPECT_GE(position, 0) << entry.name << " is not in the class list or has another ID";
        // Strictly greater also rules out a repeated name, since the second one has the same
        // position as the first. Gaps are fine: positions 0, 3, 7 pass, and 0, 7, 3 fail at the
        // third entry.
        EXPECT_GT(position, previous) << entry.name << " is out of order";
        // Taken over even after a failure, so the next entry is compared with its direct
        // neighbour. After 0, 7, 3 a following 4 passes, and only the misplaced entry is reported.
        previous = position;
        // The position check works on names; this one catches two different names that carry the
        // same ID, which would also slip through if the order table itself held the duplicate.
        EXPECT_TRUE(ids.insert(entry.classID).second) << entry.name;
        // Only the register function is demanded here. The init, postInit and cleanup callbacks
        // are not checked, so an entry may leave them null.
        EXPECT_NE(nullptr, entry.registerFunction) << entry.name;
        EXPECT_NE(kClassIDObject, entry.classID) << "Object is registered through its descendants";
    }

    std::span<const StaticModuleRegistration> modules = GetStaticModuleRegistrations();
    EXPECT_LE(modules.size(), kFullStaticModuleCount);
    // The modules are numbered by their own table, so the class positions must not carry over.
    previous = -1;
    for (const StaticModuleRegistration& entry : modules)
    {
        const int position = ModuleOrderPosition(entry);
        // One comparison covers three mistakes. An unknown module has position -1, which is never
        // greater than previous because previous starts at -1 and cannot go lower; a repeated
        // module is equal to previous; a misplaced one is smaller.
        EXPECT_GT(position, previous) << entry.name;
        previous = position;
    }

    std::span<const InternalCallRegistration> calls = GetInternalCallRegistrations();
    EXPECT_LE(calls.size(), kFullInternalCallCount);
    std::set<std::string> names;
    std::set<std::string> classNames;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const std::string name = calls[i].name;
        // The name is a lookup key of class, "::" and method. Without the separator,
        // InternalCallClassName would take the whole name for a class and the grouping below would
        // be wrong.
        EXPECT_NE(std::string::npos, name.find("::")) << name;
        // Wrappers name a call with its parameter list, and the coverage test cuts that off at "("
        // before it looks the key up. A registered name that kept its list would therefore match
        // no call.
        EXPECT_EQ(std::string::npos, name.find('(')) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_NE(nullptr, calls[i].implementation) << name;
        // The entry holds a function that answers the implementation, so it is called here to
        // check the address it hands out as well.
        EXPECT_NE(nullptr, calls[i].implementation().address) << name;
        classNames.insert(std::string(InternalCallClassName(calls[i].name)));
        if (i > 0)
        {
            // Neighbours may compare equal, because the calls of one class stand side by side;
            // only a step backwards fails. Since every neighbour pair is in order, the calls of a
            // class form one unbroken run. The order of methods within a class is not checked.
            EXPECT_LE(CompareClassNamesIgnoringCase(InternalCallClassName(calls[i - 1].name),
                                                    InternalCallClassName(calls[i].name)),
                      0)
                << name;
        }
    }
    // The set counts distinct classes, however many calls each one has.
    EXPECT_LE(classNames.size(), kFullInternalCallClassCount);
}

// What scripts call every frame and at start: objects, components and game objects,
// input and location, application, time, random, preferences, log, scenes, resources and
// background operations. Each must be listed exactly once.
TEST(RegistrationLists, TheEverydayScriptCallsAreEachListedOnce)
{
    static const char* const kEverydayCalls[] = {
    "TalvoEngine.Object::Internal_CloneSingle",
    "TalvoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
    "TalvoEngine.Object::Destroy",
    "TalvoEngine.Object::DestroyObject",
    "TalvoEngine.Object::DestroyImmediate",
    "TalvoEngine.Object::FindObjectsOfType",
    "TalvoEngine.Object::FindSceneObjectsOfType",
    "TalvoEngine.Object::FindObjectsOfTypeIncludingAssets",
    "TalvoEngine.Object::get_name",
    "TalvoEngine.Object::set_name",
    "TalvoEngine.Object::get_hideFlags",
    "TalvoEngine.Object::set_hideFlags",
    "TalvoEngine.Object::DontDestroyOnLoad",
    "TalvoEngine.Object::ToString",
    "TalvoEngine.Object::DoesObjectWithInstanceIDExist",
    "TalvoEngine.Component::get_transform",
    "TalvoEngine.Component::get_gameObject",
    "TalvoEngine.Component::GetComponentFastPath",
    "TalvoEngine.Component::GetComponent",
    "TalvoEngine.Component::GetComponentsForListInternal",
    "TalvoEngine.Component::CompareTag",
    "TalvoEngine.Component::SendMessage",
    "TalvoEngine.Component::SendMessageUpwards",
    "TalvoEngine.Component::BroadcastMessage",
    "TalvoEngine.GameObject::GetComponent",
    "TalvoEngine.GameObject::GetComponentFastPath",
    "TalvoEngine.GameObject::GetComponentInChildren",
    "TalvoEngine.GameObject::GetComponentInParent",
    "TalvoEngine.GameObject::GetComponentsInternal",
    "TalvoEngine.GameObject::get_transform",
    "TalvoEngine.GameObject::get_layer",
    "TalvoEngine.GameObject::set_layer",
    "TalvoEngine.GameObject::SetActive",
    "TalvoEngine.GameObject::get_activeSelf",
    "TalvoEngine.GameObject::get_activeInHierarchy",
    "TalvoEngine.GameObject::get_tag",
    "TalvoEngine.GameObject::set_tag",
    "TalvoEngine.GameObject::FindGameObjectWithTag",
    "TalvoEngine.GameObject::SendMessage",
    "TalvoEngine.GameObject::Internal_AddComponentWithType",
    "TalvoEngine.GameObject::Internal_CreateGameObject",
    "TalvoEngine.Input::GetKeyDownInt",
    "TalvoEngine.Input::GetMouseButton",
    "TalvoEngine.Input::GetMouseButtonDown",
    "TalvoEngine.Input::GetMouseButtonUp",
    "TalvoEngine.Input::GetAxis",
    "TalvoEngine.Input::GetAxisRaw",
    "TalvoEngine.Input::GetButtonDown",
    "TalvoEngine.Input::INTERNAL_get_mousePosition",
    "TalvoEngine.Input::INTERNAL_get_mouseScrollDelta",
    "TalvoEngine.Input::get_mousePresent",
    "TalvoEngine.Input::get_touchCount",
    "TalvoEngine.Input::INTERNAL_CALL_GetTouch",
    "TalvoEngine.Input::set_imeCompositionMode",
    "TalvoEngine.Input::get_compositionString",
    "TalvoEngine.Input::INTERNAL_set_compositionCursorPos",
    "TalvoEngine.LocationService::Start",
    "TalvoEngine.Application::Quit",
    "TalvoEngine.Application::get_isPlaying",
    "TalvoEngine.Application::get_isEditor",
    "TalvoEngine.Application::get_platform",
    "TalvoEngine.Application::get_persistentDataPath",
    "TalvoEngine.Application::OpenURL",
    "TalvoEngine.Application::get_systemLanguage",
    "TalvoEngine.Application::get_internetReachability",
    "TalvoEngine.Application::SetLogCallbackDefined",
    "TalvoEngine.Time::get_time",
    "TalvoEngine.Time::get_deltaTime",
    "TalvoEngine.Time::get_unscaledTime",
    "TalvoEngine.Time::get_unscaledDeltaTime",
    "TalvoEngine.Time::get_realtimeSinceStartup",
    "TalvoEngine.Random::Range",
    "TalvoEngine.Random::RandomRangeInt",
    "TalvoEngine.PlayerPrefs::TrySetInt",
    "TalvoEngine.PlayerPrefs::TrySetFloat",
    "TalvoEngine.PlayerPrefs::TrySetSetString",
    "TalvoEngine.PlayerPrefs::GetInt",
    "TalvoEngine.PlayerPrefs::GetFloat",
    "TalvoEngine.PlayerPrefs::GetString",
    "TalvoEngine.PlayerPrefs::HasKey",
    "TalvoEngine.PlayerPrefs::DeleteKey",
    "TalvoEngine.PlayerPrefs::Save",
    "TalvoEngine.DebugLogHandler::Internal_Log",
    "TalvoEngine.DebugLogHandler::Internal_LogException",
    "TalvoEngine.Resources::Load",
    "TalvoEngine.Resources::LoadAsync",
    "TalvoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
    "TalvoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
    "TalvoEngine.SceneManagement.Scene::GetNameInternal",
    "TalvoEngine.AsyncOperation::InternalDestroy",
    "TalvoEngine.AsyncOperation::get_isDone",
    "TalvoEngine.AsyncOperation::get_progress",
    "TalvoEngine.AsyncOperation::get_priority",
    "TalvoEngine.AsyncOperation::set_priority",
    "TalvoEngine.AsyncOperation::get_allowSceneActivation",
    "TalvoEngine.AsyncOperation::set_allowSceneActivation",
    // What the game's burn marks and saved pictures call on meshes, renderers, materials,
    // sprites and textures.
    "TalvoEngine.Mesh::Internal_Create",
    "TalvoEngine.Mesh::SetVerticesInternal",
    "TalvoEngine.Mesh::SetTrianglesInternal",
    "TalvoEngine.Mesh::SetUVsInternal",
    "TalvoEngine.Mesh::SetColors32Internal",
    "TalvoEngine.Mesh::RecalculateBounds",
    "TalvoEngine.Renderer::set_material",
    "TalvoEngine.Renderer::get_material",
    "TalvoEngine.Shader::PropertyToID",
    "TalvoEngine.Material::INTERNAL_CALL_SetColor",
    "TalvoEngine.Material::Internal_CreateWithMaterial",
    "TalvoEngine.Sprite::INTERNAL_CALL_Create",
    "TalvoEngine.SpriteRenderer::INTERNAL_set_color",
    "TalvoEngine.Texture2D::Internal_Create",
    "TalvoEngine.Texture2D::EncodeToPNG",
    "TalvoEngine.Texture2D::INTERNAL_CALL_ReadPixels",
    "TalvoEngine.RectOffset::Init",
    "TalvoEngine.MeshFilter::set_sharedMesh",
    "TalvoEngine.RenderTexture::Internal_CreateRenderTexture",
    };
    // Counts each registered name, so that a missing entry and a double one can be told apart
    // below.
    std::map<std::string, int> listed;
    for (const InternalCallRegistration& call : GetInternalCallRegistrations())
        ++listed[call.name];
    // Indexing the map creates a zero for a name that was never registered, so a missing call is
    // reported as 0 against 1 under its own name. Registered calls outside the everyday list are
    // ignored.
    for (const char* name : kEverydayCalls)
        EXPECT_EQ(1, listed[name]) << name;
}

// The managed classes of the internal calls, in the order their groups are registered:
// the comparison used for sorting must reproduce it.
TEST(RegistrationLists, InternalCallClassesSortWithoutRegardToCase)
{
    // Several places depend on the case folding. Compared by raw ASCII values, the iOS classes
    // would come after WWW, because "i" is greater than "W"; folded, they stand between Input and
    // Light. Likewise GUI would come before GameObject, but folded it follows Graphics, as "r" is
    // less than "u". Where one name begins another, the shorter goes first: Animation, then
    // AnimationCurve.
    const char* const ordered[] = {
        "TalvoEngine.Animation",
        "TalvoEngine.AnimationCurve",
        "TalvoEngine.Animator",
        "TalvoEngine.Application",
        "TalvoEngine.AssetBundleCreateRequest",
        "TalvoEngine.AssetBundleRequest",
        "TalvoEngine.AsyncOperation",
        "TalvoEngine.AudioClip",
        "TalvoEngine.AudioSource",
        "TalvoEngine.Behaviour",
        "TalvoEngine.BitStream",
        "TalvoEngine.Camera",
        "TalvoEngine.Canvas",
        "TalvoEngine.CanvasGroup",
        "TalvoEngine.CanvasRenderer",
        "TalvoEngine.Collider",
        "TalvoEngine.Collider2D",
        "TalvoEngine.Component",
        "TalvoEngine.Coroutine",
        "TalvoEngine.CrashReport",
        "TalvoEngine.CullingGroup",
        "TalvoEngine.DebugLogHandler",
        "TalvoEngine.Event",
        "TalvoEngine.Experimental.Director.Playable",
        "TalvoEngine.Font",
        "TalvoEngine.GameObject",
        "TalvoEngine.Gizmos",
        "TalvoEngine.Gradient",
        "TalvoEngine.Graphics",
        "TalvoEngine.GUI",
        "TalvoEngine.GUILayer",
        "TalvoEngine.GUILayoutUtility",
        "TalvoEngine.GUISettings",
        "TalvoEngine.GUIStyle",
        "TalvoEngine.GUIStyleState",
        "TalvoEngine.GUIText",
        "TalvoEngine.GUITexture",
        "TalvoEngine.GUIUtility",
        "TalvoEngine.Input",
        "TalvoEngine.iOS.ADBannerView",
        "TalvoEngine.iOS.ADInterstitialAd",
        "TalvoEngine.iOS.Device",
        "TalvoEngine.iOS.LocalNotification",
        "TalvoEngine.iOS.NotificationServices",
        "TalvoEngine.iOS.RemoteNotification",
        "TalvoEngine.Light",
        "TalvoEngine.LocationService",
        "TalvoEngine.Material",
        "TalvoEngine.Mesh",
        "TalvoEngine.MeshFilter",
        "TalvoEngine.MonoBehaviour",
        "TalvoEngine.NetworkMessageInfo",
        "TalvoEngine.NetworkPlayer",
        "TalvoEngine.NetworkView",
        "TalvoEngine.NetworkViewID",
        "TalvoEngine.Object",
        "TalvoEngine.ParticleSystem",
        "TalvoEngine.Physics",
        "TalvoEngine.Physics2D",
        "TalvoEngine.PlayerPrefs",
        "TalvoEngine.QualitySettings",
        "TalvoEngine.Quaternion",
        "TalvoEngine.Random",
        "TalvoEngine.RectOffset",
        "TalvoEngine.RectTransform",
        "TalvoEngine.RectTransformUtility",
        "TalvoEngine.Renderer",
        "TalvoEngine.RenderTexture",
        "TalvoEngine.Resources",
        "TalvoEngine.Rigidbody",
        "TalvoEngine.SceneManagement.Scene",
        "TalvoEngine.SceneManagement.SceneManager",
        "TalvoEngine.Screen",
        "TalvoEngine.ScriptableObject",
        "TalvoEngine.Shader",
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "TalvoEngine.SocialPlatforms.GameCenter.GcLeaderboard",
        "TalvoEngine.SortingLayer",
        "TalvoEngine.Sprite",
        "TalvoEngine.SpriteRenderer",
        "TalvoEngine.Sprites.DataUtility",
        "TalvoEngine.SystemInfo",
        "TalvoEngine.TextGenerator",
        "TalvoEngine.Texture",
        "TalvoEngine.Texture2D",
        "TalvoEngine.Time",
        "TalvoEngine.TouchScreenKeyboard",
        "TalvoEngine.Transform",
        "TalvoEngine.UnhandledExceptionHandler",
        "TalvoEngine.WWW",
    };
    // Ties the list above to the header's count: a managed class that gains its first internal
    // call needs a line here, in sorted position, and a higher constant.
    ASSERT_EQ(kFullInternalCallClassCount, std::size(ordered));
    // Strictly less, unlike the check on the calls, since each class appears here once. Comparing
    // neighbours is enough, because the ordering is transitive.
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(CompareClassNamesIgnoringCase(ordered[i - 1], ordered[i]), 0) << ordered[i - 1] << " " << ordered[i];
    // Names that differ only in case count as the same class for the ordering.
    EXPECT_EQ(0, CompareClassNamesIgnoringCase("TalvoEngine.GUI", "talvoengine.gui"));
    EXPECT_EQ("TalvoEngine.Transform", InternalCallClassName("TalvoEngine.Transform::INTERNAL_get_position"));
    // A name without "::" comes back whole instead of empty.
    EXPECT_EQ("NoSeparator", InternalCallClassName("NoSeparator"));
}

// Gives each of its tests a newly initialised object model. TearDown also runs when an ASSERT ends
// a test early, which is why it makes a class clean-up pass of its own; after a complete run of
// the test below that is the second pass, so the clean-up callbacks must bear being run again. The
// pass comes before CleanupObjectModel, while the object model still stands.
class RegistrationListsEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeObjectModel(); }
    void TearDown() override
    {
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }
};

// Follows the class lists through the registry: registration, lookup by ID, then the init and
// clean-up passes.
TEST_F(RegistrationListsEngineTest, EveryListedClassEndsUpRegisteredWithItsAncestors)
{
    RegisterEngineClasses();
    InitializeEngineClasses();
    for (const EngineClassRegistration& entry : GetEngineClassRegistrations())
    {
        const ClassInfo* info = FindClassInfo(entry.classID);
        // Fatal, because the next line reads through info. The name check then shows that the ID
        // leads to the listed class and not to another one that took the same number.
        ASSERT_NE(nullptr, info) << entry.name;
        EXPECT_STREQ(entry.name, info->name);
    }
    // The fixed list must not name Object, as the first test checks, so finding it here shows that
    // registering a class brings in its ancestors too.
    EXPECT_NE(nullptr, FindClassInfo(kClassIDObject)) << "Object comes in through its descendants";
    // Classes beyond the fixed list come after it: the skinned mesh renderer and the LOD
    // group (a behaviour of this engine's own, inside the class matrix).
    bool skinned = false;
    // Both flags are tested after the loop, so an empty late list fails instead of passing without
    // a single check.
    bool lodGroup = false;
    for (const EngineClassRegistration& entry : GetLateEngineClassRegistrations())
    {
        const ClassInfo* info = FindClassInfo(entry.classID);
        ASSERT_NE(nullptr, info) << entry.name;
        EXPECT_STREQ(entry.name, info->name);
        skinned = skinned || entry.classID == 137;
        // Recognised by name and ancestry, whatever its ID; 8 is the ID of Behaviour in the class
        // order table. The renderer above is recognised by its ID alone.
        lodGroup = lodGroup || (std::string_view(entry.name) == "LODGroup" && IsDerivedFromClassID(entry.classID, 8));
    }
    EXPECT_TRUE(skinned);
    EXPECT_TRUE(lodGroup);

    // Class callbacks registered with the classes run with the registry's passes.
    EXPECT_EQ(nullptr, GetBehaviourManagerPtr());
    // The behaviour manager serves as the sign that the callbacks ran: registration alone must
    // leave it null, the init pass must create it, and the clean-up pass must take it away again.
    RunClassInitCallbacks();
    EXPECT_NE(nullptr, GetBehaviourManagerPtr());
    RunClassCleanupCallbacks();
    EXPECT_EQ(nullptr, GetBehaviourManagerPtr());
}

// Checks the two lists that are not classes: where the modules' functions land among the global
// callbacks, and that the internal calls are passed on completely and in order.
TEST(RegistrationLists, ModulesJoinTheThreeListsInOrderAndInternalCallsReachTheRuntime)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The callback lists are shared and may already hold entries, so the counts before
    // registration serve as the base for everything below.
    const uint32_t before[3] = {callbacks.moduleRegistered.Count(), callbacks.initializeEngine.Count(),
                                callbacks.shutdownEngine.Count()};
    RegisterStaticModules();
    const size_t modules = GetStaticModuleRegistrations().size();
    // Each list grows by the full number of modules, even when a module has no initialise or
    // clean-up function. That keeps the slots aligned, and the loop below relies on it: with two
    // entries already present, the module at index 3 has slot 5.
    EXPECT_EQ(before[0] + modules, callbacks.moduleRegistered.Count());
    EXPECT_EQ(before[1] + modules, callbacks.initializeEngine.Count());
    EXPECT_EQ(before[2] + modules, callbacks.shutdownEngine.Count());
    for (size_t i = 0; i < modules; ++i)
    {
        const StaticModuleRegistration& module = GetStaticModuleRegistrations()[i];
        // A module without the function still takes up a slot, but what the slot holds is not
        // checked.
        if (module.initialize != nullptr)
        {
            EXPECT_EQ(module.initialize, callbacks.initializeEngine[static_cast<uint32_t>(before[1] + i)]);
        }
        if (module.cleanup != nullptr)
        {
            EXPECT_EQ(module.cleanup, callbacks.shutdownEngine[static_cast<uint32_t>(before[2] + i)]);
        }
    }
    // Empties the lists completely, including entries counted in before, so that later tests in
    // the same process do not meet these modules' callbacks.
    callbacks.moduleRegistered.Clear();
    callbacks.initializeEngine.Clear();
    callbacks.shutdownEngine.Clear();

    // Static so that the lambda below can use it without capturing it; a lambda with captures does
    // not convert to a plain function pointer. It outlives the test, so it is cleared first in
    // case the test is repeated in one process.
    static std::vector<std::string> seen;
    seen.clear();
    RegisterInternalCallGroups(
        [](const char* name, aot::InternalCallFunction implementation)
        {
            seen.push_back(name);
            // Non-fatal checks suit a callback: an ASSERT would leave only the lambda, not the
            // test.
            EXPECT_NE(nullptr, implementation.address);
            EXPECT_NE(nullptr, implementation.form);
        });
    std::span<const InternalCallRegistration> calls = GetInternalCallRegistrations();
    // Fatal, because the loop below indexes seen by the positions in calls.
    ASSERT_EQ(calls.size(), seen.size());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].name, seen[i]);
    // Nothing is asserted about a null receiver; the call only has to return.
    RegisterInternalCallGroups(nullptr);
}
