/*
 * Holds one RenderSettings object, installed in its game manager slot, and the type tree built
 * from it. Each input resets that object, fills it with the reader its first byte chooses and then
 * puts the loaded settings to use, on top of the shader state created at start-up.
 * RenderSettingsFieldsFuzzInitialize must run before the first input, since the entry dereferences
 * the object.
 */
#include "Runtime/Camera/Tests/Fuzz/RenderSettingsFieldsFuzzTarget.h"

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Tests/ShaderStateSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
RenderSettings* g_FuzzSettings = nullptr;
TypeTree* g_FuzzSettingsTree = nullptr;

void ReadSettingsFields(RenderSettings& settings, uint8_t reader, const uint8_t* bytes, size_t size)
{
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        // The tree tells the transfer how the bytes are laid out, and InitRead bounds the read to
        // `size` bytes from offset 0.
        transfer.Init(g_FuzzSettingsTree->Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        settings.ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        settings.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        settings.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}
} // namespace

void RenderSettingsFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    InitializeShaderStateForTests();
    RegisterGameManagerClasses();
    RegisterClassCallbacks(RenderSettings::kClassID, &RegisterClass<RenderSettings>, &RenderSettings::InitializeClass,
                           nullptr, &RenderSettings::CleanupClass);
    InitializeEngineClasses();
    RunClassInitCallbacks();
    RegisterBasicTypeConversions();
    g_FuzzSettings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The object the inputs are read into is the registered manager itself, so code that looks up
    // this slot finds the loaded values.
    SetGameManager(kRenderSettingsManagerSlot, g_FuzzSettings);
    g_FuzzSettingsTree = new TypeTree();
    BuildObjectTypeTree(*g_FuzzSettings, *g_FuzzSettingsTree, 0);
}

int RenderSettingsFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    RenderSettings& settings = *g_FuzzSettings;
    // The object is reused, so fields this input does not reach must not keep the last input's
    // values.
    settings.Reset();
    // Taken mod 3, so a first byte of 5 picks reader 2, the type tree; one byte alone leaves zero
    // field bytes.
    ReadSettingsFields(settings, data[0] % 3, data + 1, size - 1);
    UseLoadedRenderSettings(settings);
    return 0;
}
