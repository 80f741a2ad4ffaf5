#pragma once

// Our manager's header first: it keeps the object model's interim declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace persistent_test
{
// What woke, in order: (instance ID, mode).
struct AwakeRecord
{
    int32_t instanceID;
    int32_t mode;
    int32_t classID;
};
std::vector<AwakeRecord>& AwakeLog();

// Every class of the tests logs its AwakeAfterLoad.
#define PERSISTENT_TEST_CLASS(TYPE, PARENT, ID, ABSTRACT)                                                              \
    class TYPE : public PARENT                                                                                         \
    {                                                                                                                  \
        TALVO_OBJECT_CLASS(TYPE, PARENT, ID, ABSTRACT)                                                                 \
    public:                                                                                                            \
        TYPE(MemoryLabel label, ObjectCreationMode mode) : PARENT(label, mode) {}                                      \
    };

class Logged : public Object
{
    TALVO_OBJECT_CLASS(Logged, Object, 299, true)
public:
    Logged(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override { AwakeLog().push_back({GetInstanceID(), mode, GetClassID()}); }
    // Logged with mode kConsistencyCheck.
    void CheckConsistency() override { AwakeLog().push_back({GetInstanceID(), kConsistencyCheck, GetClassID()}); }
    static constexpr int32_t kConsistencyCheck = -1;
};

PERSISTENT_TEST_CLASS(GameManager, Logged, 9, true)
PERSISTENT_TEST_CLASS(TimeManager, GameManager, 5, false)
PERSISTENT_TEST_CLASS(Texture2D, Logged, 28, false)
PERSISTENT_TEST_CLASS(Component, Logged, 2, false)
PERSISTENT_TEST_CLASS(Transform, Component, 4, false)
PERSISTENT_TEST_CLASS(RectTransform, Transform, 224, false)
PERSISTENT_TEST_CLASS(Canvas, Component, 223, false)
PERSISTENT_TEST_CLASS(Rigidbody, Component, 54, false)
PERSISTENT_TEST_CLASS(Collider2D, Component, 53, true)
PERSISTENT_TEST_CLASS(BoxCollider2D, Collider2D, 61, false)
PERSISTENT_TEST_CLASS(Animator, Component, 95, false)
PERSISTENT_TEST_CLASS(MonoBehaviour, Component, 114, false)

// A serialized asset with two references.
class Holder : public Logged
{
    TALVO_OBJECT_CLASS(Holder, Logged, 310, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Holder(MemoryLabel label, ObjectCreationMode mode) : Logged(label, mode) {}
    void AwakeAfterLoadOnLoadingThread() override { m_LoadingThreadHookRan = true; }

    int32_t m_Value = 0;
    PPtr<Holder> m_First;
    PPtr<Holder> m_Second;
    // Read through the loading thread's lookup, so its target is loaded with this one.
    Holder* m_Direct = nullptr;
    bool m_LoadingThreadHookRan = false;
    // Set by the recursion test: the next read dereferences m_First.
    static bool s_DereferenceWhileReading;
    static Object* s_DereferencedObject;
};

// A class that is registered without a factory, so files may hold it but nothing can
// produce it.
class Unproducible : public Logged
{
    TALVO_OBJECT_CLASS(Unproducible, Logged, 311, true)
public:
    Unproducible(MemoryLabel label, ObjectCreationMode mode) : Logged(label, mode) {}
};

// One stored object: its value and its two references (file ID, path ID).
struct StoredHolder
{
    int64_t pathID;
    int32_t value;
    int32_t firstFile = 0;
    int64_t firstPath = 0;
    int32_t secondFile = 0;
    int64_t secondPath = 0;
    int32_t directFile = 0;
    int64_t directPath = 0;
    int32_t classID = Holder::kClassID;
};

// Writes a file of holders with the given external references; answers success.
bool WriteHolderFile(const std::string& path, const std::vector<StoredHolder>& objects,
                     const std::vector<std::string>& externals = {}, uint32_t version = 0);

// Registers the test classes, makes a persistent manager and a scratch folder.
class PersistentFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }
    Holder* Loaded(int32_t instanceID) const;

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};
} // namespace persistent_test
