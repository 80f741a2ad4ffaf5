#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
TextRenderingModule* gTextRenderingModule = nullptr;
void (*gGeneratorFrameStart)() = nullptr;
void (*gGeneratorReleaseAll)() = nullptr;
} // namespace

void SetTextMeshGeneratorHooks(void (*frameStart)(), void (*releaseAll)())
{
    gGeneratorFrameStart = frameStart;
    gGeneratorReleaseAll = releaseAll;
    SetTextMeshGeneratorRelease(releaseAll);
}

void TextRenderingFrameStart()
{
    if (gGeneratorFrameStart != nullptr)
        gGeneratorFrameStart();
}

void ReleaseTextMeshGenerators()
{
    if (gGeneratorReleaseAll != nullptr)
        gGeneratorReleaseAll();
}

bool AreTextMeshGeneratorHooksInstalled()
{
    return gGeneratorFrameStart != nullptr && gGeneratorReleaseAll != nullptr;
}

void CreateTextRenderingModule()
{
    if (gTextRenderingModule != nullptr)
        return;
    gTextRenderingModule = TALVO_NEW(TextRenderingModule, kMemFont)();
    SetITextRendering(gTextRenderingModule);
    GetPlayerLoopHooks().textFrameStart = &TextRenderingFrameStart;
    GetEngineEventCallbacks().event08.Register(&ReleaseTextMeshGenerators);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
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
    if (GetPlayerLoopHooks().textFrameStart == &TextRenderingFrameStart)
        GetPlayerLoopHooks().textFrameStart = nullptr;
    // A later start registers again: keep each list to one entry.
    GetEngineEventCallbacks().event08.Unregister(&ReleaseTextMeshGenerators);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
    device.lists[0].Unregister(&ReleaseTextMeshGenerators);
    device.lists[1].Unregister(&ResetAllDynamicFontTextures);
    ReleaseTextMeshGenerators();
}
} // namespace TextRendering
