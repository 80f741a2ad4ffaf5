/*
 * Caches the script classes and methods the text code needs and tells scripts when a font's
 * texture was rebuilt. The first request fills the table and registers its lookup and release with
 * the scripting class cache; the notification then takes its method from that table.
 */
#include "Runtime/Text/TextRenderingScriptClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
TextRenderingScriptClasses* gTextScriptClasses = nullptr;
void (*gTextureRebuiltScriptsHook)(Font& font) = nullptr;

void LookUpTextScriptClasses()
{
    // A repeated lookup refills the same object, so references handed out earlier stay valid until
    // the release.
    if (gTextScriptClasses == nullptr)
        gTextScriptClasses = TALVO_NEW(TextRenderingScriptClasses, kMemScriptManager)();
    TextRenderingScriptClasses& c = *gTextScriptClasses;
    const char* assembly = "TalvoEngine.dll";
    const char* space = "TalvoEngine";
    c.characterInfo = FindScriptingClass(assembly, space, "CharacterInfo");
    c.font = FindScriptingClass(assembly, space, "Font");
    c.font_InvokeTextureRebuilt_Internal = FindScriptingMethod(assembly, space, "Font", "InvokeTextureRebuilt_Internal");
    c.hasFontInvokeTextureRebuilt = c.font_InvokeTextureRebuilt_Internal != nullptr;
    c.textGenerator = FindScriptingClass(assembly, space, "TextGenerator");
    c.uiCharInfo = FindScriptingClass(assembly, space, "UICharInfo");
    c.uiLineInfo = FindScriptingClass(assembly, space, "UILineInfo");
    c.uiVertex = FindScriptingClass(assembly, space, "UIVertex");
}

void ReleaseTextScriptClasses()
{
    TALVO_DELETE(gTextScriptClasses, kMemScriptManager);
    // Back to null, so that the next request looks everything up again.
    gTextScriptClasses = nullptr;
}
} // namespace

const TextRenderingScriptClasses& GetTextRenderingScriptClasses()
{
    if (gTextScriptClasses == nullptr)
    {
        LookUpTextScriptClasses();
        // After a release the callbacks may still be registered; the test keeps them from being
        // added twice.
        if (!IsScriptingClassCacheInitCallbackRegistered(&LookUpTextScriptClasses))
            RegisterScriptingClassCacheCallbacks(&LookUpTextScriptClasses, &ReleaseTextScriptClasses);
    }
    return *gTextScriptClasses;
}

void NotifyFontTextureRebuiltScripts(Font& font)
{
    // A test hook replaces the script call entirely, so neither the classes nor a wrapper is
    // needed.
    if (gTextureRebuiltScriptsHook != nullptr)
    {
        gTextureRebuiltScriptsHook(font);
        return;
    }
    const TextRenderingScriptClasses& classes = GetTextRenderingScriptClasses();
    ScriptingWrapperProvider wrapperOf = GetScriptingWrapperProvider();
    // Without the method or a wrapper provider there is nobody to tell, and the rebuild goes on
    // silently.
    if (classes.font_InvokeTextureRebuilt_Internal == nullptr || wrapperOf == nullptr)
        return;
    ScriptingObjectRef wrapper = wrapperOf(&font);
    // A font without a script object has nothing to pass as the argument, so the call is skipped.
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(classes.font_InvokeTextureRebuilt_Internal);
    invocation.arguments.AddObject(wrapper);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}

void SetFontTextureRebuiltScriptsHookForTesting(void (*hook)(Font& font))
{
    gTextureRebuiltScriptsHook = hook;
}
} // namespace TextRendering
