#include "Classes/Services/TextServices.h"

#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

void InstallTextFrameHook()
{
    TextRendering::SetTextFrameHookInstaller([](void (*hook)()) { GetPlayerLoopHooks().textFrameStart = hook; });
}

void RemoveTextFrameHook()
{
    TextRendering::SetTextFrameHookInstaller(nullptr);
}

void InstallTextMeshCache()
{
    TextRendering::InstallTextMeshGeneratorCache();
}

void RemoveTextMeshCache()
{
    TextRendering::ReleaseTextMeshGenerators();
    TextRendering::SetTextMeshGeneratorHooks(nullptr, nullptr);
}
