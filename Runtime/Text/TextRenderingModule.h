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
// Every cached laid-out text released: with the module, at the engine event and device
// loss the module registers for, and whenever a font texture is rebuilt while it runs.
void ReleaseTextMeshGenerators();
} // namespace TextRendering
