/*
 * Starts and stops the text module and ties the text mesh cache to the engine's events. Creation
 * publishes the module and registers a per-frame cleanup and a full release of the cache;
 * destruction takes all of that back in turn and then empties the cache. Both do nothing when the
 * module is already in the wanted state.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRendering
{
namespace
{
TextRenderingModule* gTextRenderingModule = nullptr;
} // namespace

void TextRenderingFrameStart()
{
    TextMeshGenerator::CollectStale();
}

void ReleaseTextMeshGenerators()
{
    TextMeshGenerator::ReleaseAll();
}

void CreateTextRenderingModule()
{
    if (gTextRenderingModule != nullptr)
        return;
    gTextRenderingModule = TALVO_NEW(TextRenderingModule, kMemFont)();
    SetITextRendering(gTextRenderingModule);
    GetPlayerLoopHooks().textFrameStart = &TextRenderingFrameStart;
    // A rebuilt font texture leaves every laid-out text's UVs stale.
    SetTextMeshGeneratorRelease(&ReleaseTextMeshGenerators);
    GetEngineEventCallbacks().event08.Register(&ReleaseTextMeshGenerators);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
    // The same release function sits in several places; running it again on an emptied cache does
    // nothing.
    device.lists[0].Register(&ReleaseTextMeshGenerators);
    device.lists[1].Register(&ResetAllDynamicFontTextures);
}

void DestroyTextRenderingModule()
{
    if (gTextRenderingModule == nullptr)
        return;
    TALVO_DELETE(gTextRenderingModule, kMemFont);
    gTextRenderingModule = nullptr;
    SetITextRendering(nullptr);
    // Clears the slot only while it still holds this module's function, so a hook put there by
    // someone else survives.
    if (GetPlayerLoopHooks().textFrameStart == &TextRenderingFrameStart)
        GetPlayerLoopHooks().textFrameStart = nullptr;
    // A later start registers again: keep each list to one entry.
    GetEngineEventCallbacks().event08.Unregister(&ReleaseTextMeshGenerators);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
    device.lists[0].Unregister(&ReleaseTextMeshGenerators);
    device.lists[1].Unregister(&ResetAllDynamicFontTextures);
    // With the hooks gone nothing would age the remaining entries, so they and their meshes are
    // deleted here.
    ReleaseTextMeshGenerators();
    SetTextMeshGeneratorRelease(nullptr);
}
} // namespace TextRendering
