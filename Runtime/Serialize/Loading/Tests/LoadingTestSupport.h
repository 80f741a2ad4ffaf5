#pragma once

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

namespace loading_test
{
struct AwakeRecord
{
    int32_t instanceID;
    int32_t mode;
};
std::vector<AwakeRecord>& AwakeLog();

// An asset with a value and one reference; registered under a class ID of the caller's
// choice through the template parameter, so the loaders see real asset classes.
template <int32_t kID>
class TestAssetT : public Object
{
    TALVO_OBJECT_CLASS(TestAssetT, Object, kID, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    TestAssetT(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override { AwakeLog().push_back({GetInstanceID(), mode}); }
    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
};

// Material-like (asset, traversed) and texture-like (asset, never traversed).
using TestMaterial = TestAssetT<21>;
using TestTexture = TestAssetT<28>;
// A scene object that is not an asset.
using TestSceneObject = TestAssetT<320>;
// An object of the asset-bundle class, which unloading never frees.
using TestBundle = TestAssetT<142>;

// A component (runtime root when not persistent) with one reference.
class TestComponent : public Component
{
    TALVO_OBJECT_CLASS(TestComponent, Component, 321, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    TestComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    PPtr<Object> m_Ref;
};

// A script-component stand-in: a root only when attached to a game object.
class TestBehaviour : public Component
{
    TALVO_OBJECT_CLASS(MonoBehaviour, Component, 114, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    PPtr<Object> m_Ref;
};

// A project-wide manager stored in a scene file by mistake: scene loads skip it.
class TestGlobalManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(TestGlobalManager, GlobalGameManager, 5, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    TestGlobalManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
};

// One stored object with a value and one reference (file ID, path ID).
struct Stored
{
    int64_t pathID;
    int32_t classID;
    int32_t value = 0;
    int32_t refFile = 0;
    int64_t refPath = 0;
};

// Writes a file of value-and-reference objects; the file holds every class it needs.
bool WriteTestFile(const std::string& path, const std::vector<Stored>& objects,
                   const std::vector<std::string>& externals = {});
// Writes a file whose object 1 is preload data naming the given (file ID, path ID) assets,
// followed by the objects.
bool WriteSharedAssetsFile(const std::string& path, const std::vector<std::pair<int32_t, int64_t>>& preload,
                           const std::vector<Stored>& objects);

// Captures console lines and log messages.
class OutputCapture
{
public:
    OutputCapture();
    ~OutputCapture();
    static std::vector<std::string>& Lines();
    bool Contains(const std::string& text) const;

private:
    static int Console(int type, const char* format, va_list args);
    static void Log(const char* message, const char*, LogType, bool);
};

// Object model, class registry, file system, read manager and a persistent manager.
class LoadingFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }
    // Runs frames (the preload manager's integration) until the predicate holds; false
    // when it did not within the bound.
    bool RunFramesUntil(const std::function<bool()>& done, int maxFrames = 4000);

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};
} // namespace loading_test
