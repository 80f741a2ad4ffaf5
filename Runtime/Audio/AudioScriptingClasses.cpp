/*
 * Keeps one heap record of managed method and class handles behind an atomic pointer and uses it
 * to tell scripts that the audio configuration changed. The first request builds the record and
 * registers the init and release functions with the scripting class cache. Each later init swaps
 * in a new record and deletes the old one, and a release empties the pointer, so a reference to
 * the record must not be kept across either.
 */
#include "Runtime/Audio/AudioScriptingClasses.h"

#include <atomic>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
std::atomic<AudioScriptingClasses*> s_AudioClasses{nullptr};
constexpr const char* kAudioEngineAssembly = "TalvoEngine.dll";

void LookUpAudioEntries(AudioScriptingClasses& classes)
{
    classes.invokePCMReaderCallback_Internal =
        RequireScriptingMethod(kAudioEngineAssembly, "TalvoEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    classes.invokePCMSetPositionCallback_Internal = RequireScriptingMethod(
        kAudioEngineAssembly, "TalvoEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    classes.invokeOnAudioConfigurationChanged = RequireScriptingMethod(kAudioEngineAssembly, "TalvoEngine",
                                                                       "AudioSettings", "InvokeOnAudioConfigurationChanged");
    // Looked up with the others; nothing here uses it, and its absence is no fault.
    classes.webCamDevice = FindScriptingClass(kAudioEngineAssembly, "TalvoEngine", "WebCamDevice");
}
} // namespace

void InitAudioScriptingClasses()
{
    // Filled before the exchange publishes it; published first, the record could be read while its
    // handles are still null.
    AudioScriptingClasses* fresh = TALVO_NEW(AudioScriptingClasses, kMemScriptManager)();
    LookUpAudioEntries(*fresh);
    if (AudioScriptingClasses* replaced = s_AudioClasses.exchange(fresh))
        TALVO_DELETE(replaced, kMemScriptManager);
}

void ReleaseAudioScriptingClasses()
{
    if (AudioScriptingClasses* current = s_AudioClasses.exchange(nullptr))
        TALVO_DELETE(current, kMemScriptManager);
}

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    if (s_AudioClasses.load() == nullptr)
        InitAudioScriptingClasses();
    // Tested apart from the null check above, because a direct call to InitAudioScriptingClasses
    // builds the record without registering anything.
    if (!IsScriptingClassCacheInitCallbackRegistered(&InitAudioScriptingClasses))
        RegisterScriptingClassCacheCallbacks(&InitAudioScriptingClasses, &ReleaseAudioScriptingClasses);
    return *s_AudioClasses.load();
}

const AudioScriptingClasses* FindAudioScriptingClasses()
{
    return s_AudioClasses.load();
}

void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged)
{
    // Without the engine assembly (audio alone, no scripts) there is nobody to tell.
    if (GetScriptingEngineImage() == nullptr)
        return;
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    // The lookup may have found no such method, and the notification is then dropped.
    if (classes.invokeOnAudioConfigurationChanged == nullptr)
        return;
    ScriptingInvocation invocation(classes.invokeOnAudioConfigurationChanged);
    invocation.Arguments().AddBoolean(deviceWasChanged);
    invocation.InvokeObject();
}
