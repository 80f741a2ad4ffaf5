#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

namespace TextRendering
{
class Font;

// The managed classes and the one method the native text code looks up, found again
// after every load of the script assemblies.
struct TextRenderingScriptClasses
{
    ScriptingClassRef characterInfo = nullptr;
    ScriptingClassRef font = nullptr;
    ScriptingMethodRef font_InvokeTextureRebuilt_Internal = nullptr;
    bool hasFontInvokeTextureRebuilt = false;
    ScriptingClassRef textGenerator = nullptr;
    ScriptingClassRef uiCharInfo = nullptr;
    ScriptingClassRef uiLineInfo = nullptr;
    ScriptingClassRef uiVertex = nullptr;
};

const TextRenderingScriptClasses& GetTextRenderingScriptClasses();

// Tells scripts that the font's texture was rebuilt ("InvokeTextureRebuilt_Internal"
// with the font's wrapper). Tests may watch the calls instead.
void NotifyFontTextureRebuiltScripts(Font& font);
void SetFontTextureRebuiltScriptsHookForTesting(void (*hook)(Font& font));
} // namespace TextRendering
