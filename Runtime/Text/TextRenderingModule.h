#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace TextRendering
{
// The text module behind ITextRendering.
class TextRenderingModule : public ITextRendering
{
};

// The module's start and end, from the engine's module lists.
void CreateTextRenderingModule();
void DestroyTextRenderingModule();

// Once a frame before anything lays text out: the generator cache drops what was not
// used lately.
void TextRenderingFrameStart();
// The player loop's text hook is set through this (the player installs it); without it the
// module runs no per-frame step.
void SetTextFrameHookInstaller(void (*installer)(void (*hook)()));
// The text mesh generators' per-frame step and their release, installed by the generator
// cache; null until it exists.
void SetTextMeshGeneratorHooks(void (*frameStart)(), void (*releaseAll)());
void ReleaseTextMeshGenerators();
// Whether the generator cache's hooks are in place.
bool AreTextMeshGeneratorHooksInstalled();
} // namespace TextRendering
