/*
 * Gives settings tests a captured log, a helper that turns a record into a type tree and matching
 * bytes, and a fixture that runs the object model without a persistent manager. The fixture
 * empties the log before installing its handler, and on teardown it destroys the objects obtained
 * from Make before the classes are cleaned up.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

namespace settings_test
{
// The static inside an inline function is one list for the whole program, created on first use.
inline std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

inline void Capture(const char* message, const char*, LogType, bool)
{
    Logged().push_back(message);
}

// A record as some stored layout had it: its type tree (root "Base" of the class) and
// its bytes, from one Transfer template of the test's own.
template <class Record>
void BuildStored(Record& record, const char* className, int32_t version, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    // The first pass records only the shape of the record; the version is set while the root node
    // is open.
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", className, nullptr, 0);
    build.SetVersion(version);
    record.Transfer(build);
    build.EndTransfer();

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    record.Transfer(write);
    // The cached writer has to finish before the blocks are copied out.
    write.GetCachedWriter().CompleteWriting();
    writer.CopyTo(bytes);
}

class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterClass<PlayerSettings>,
                               &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, nullptr);
        RegisterClassCallbacks(BuildSettings::kClassID, &RegisterClass<BuildSettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterBasicTypeConversions();
        Logged().clear();
        RegisterLogHandler(&Capture);
    }

    void TearDown() override
    {
        UnregisterLogHandler(&Capture);
        // Default hooks go back in so that those set by one test do not reach the next.
        SetPlayerSettingsHooks(PlayerSettingsHooks());
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        ClearConversionFunctions();
    }

    // The fixture destroys the object in TearDown, so a test must not destroy it itself.
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }

    std::vector<Object*> m_Made;
};
} // namespace settings_test
