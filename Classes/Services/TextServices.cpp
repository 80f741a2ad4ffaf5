/*
 * Switches the text module's mesh generator cache on and off; removal releases the generators
 * first, then clears both hooks.
 */
#include "Classes/Services/TextServices.h"

#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

void InstallTextMeshCache()
{
    TextRendering::InstallTextMeshGeneratorCache();
}

void RemoveTextMeshCache()
{
    TextRendering::ReleaseTextMeshGenerators();
    TextRendering::SetTextMeshGeneratorHooks(nullptr, nullptr);
}
