/*
 * Reads each input into a new settings object, then checks, wakes, queries, writes and destroys
 * it, so no settings object is carried from one input to the next. The initializer has to run
 * first, because it registers the class and builds the type tree that all later inputs share.
 */
#include "Runtime/Physics2D/Tests/Fuzz/Physics2DSettingsFuzzTarget.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gSettingsTree = nullptr;

Physics2DSettings* NewSettings()
{
    return static_cast<Physics2DSettings*>(
        CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void Physics2DSettingsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Physics2DSettings::kClassID, &RegisterClass<Physics2DSettings>,
                           &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
    InitializeEngineClasses();
    RunClassInitCallbacks();
    // Needed only as the object the tree is built from; the tree is kept after it is destroyed.
    Physics2DSettings* settings = NewSettings();
    gSettingsTree = new TypeTree();
    BuildObjectTypeTree(*settings, *gSettingsTree, 0);
    DestroyObject(settings);
}

int Physics2DSettingsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Physics2DSettings* settings = NewSettings();
    // The type tree bit is tested first and wins: a first byte of 3 reads through the tree, 1
    // byte-swapped and 0 plain.
    if ((data[0] & 2) != 0)
        ReadFieldsWithTree(*settings, *gSettingsTree, bytes);
    else if ((data[0] & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*settings, bytes);
    else
        ReadFields<StreamReadTransfer>(*settings, bytes);
    settings->CheckConsistency();
    settings->AwakeAfterLoad(0);
    settings->GetIgnoreLayerCollision(0, 31);
    // The output is not looked at; the call runs the writer over whatever values the input left.
    WriteFields(*settings);
    DestroyObject(settings);
    return 0;
}
