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
// used lately. The module puts it into the player loop's text point when it starts.
void TextRenderingFrameStart();
// The text mesh generators' per-frame step and their release, installed by the generator
// cache; null until it exists.
void SetTextMeshGeneratorHooks(void (*frameStart)(), void (*releaseAll)());
void ReleaseTextMeshGenerators();
// Whether the generator cache's hooks are in place.
bool AreTextMeshGeneratorHooksInstalled();
} // namespace TextRendering
