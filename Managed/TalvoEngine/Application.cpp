/*
 * Gives scripts their static services by forwarding to engine functions looked up by the names in
 * ApplicationCalls and PlayerPrefsCalls. Most methods are one such call, and the function pointer
 * type written in the call has to match the engine's signature. Two pieces of state live on the
 * managed side: the combined log handler and the display list. Log handlers are stored first and
 * forwarding is switched on after that; the engine then calls back through CallLogCallback. The
 * display list is built on first use and later replaced as a whole by the engine. The blocks at
 * the end describe the classes to the runtime.
 */
#include "Managed/TalvoEngine/Application.h"

#include "Managed/TalvoEngine/SceneManager.h"

namespace TalvoEngine
{
// Holds all registered handlers as one combined delegate; null means that nobody listens.
Application::LogCallback* Application::s_LogCallbackHandler = nullptr;

void Application::Quit()
{
    AOT_ICALL(void (*)(), ApplicationCalls::Quit)();
}

bool Application::get_isPlaying()
{
    // The engine's boolean is an icall::Bool, so the pointer type names that type and FromNative
    // turns the result into a C++ bool. The other boolean calls follow the same pattern.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), ApplicationCalls::get_isPlaying)());
}

bool Application::get_isEditor()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), ApplicationCalls::get_isEditor)());
}

int32_t Application::get_platform()
{
    return AOT_ICALL(int32_t (*)(), ApplicationCalls::get_platform)();
}

System::String* Application::get_persistentDataPath()
{
    return AOT_ICALL(System::String* (*)(), ApplicationCalls::get_persistentDataPath)();
}

void Application::OpenURL(System::String* url)
{
    AOT_ICALL(void (*)(System::String*), ApplicationCalls::OpenURL)(url);
}

SystemLanguage Application::get_systemLanguage()
{
    return AOT_ICALL(SystemLanguage (*)(), ApplicationCalls::get_systemLanguage)();
}

NetworkReachability Application::get_internetReachability()
{
    return AOT_ICALL(NetworkReachability (*)(), ApplicationCalls::get_internetReachability)();
}

void Application::SetLogCallbackDefined(bool defined)
{
    // Arguments need the opposite conversion: ToNative makes the icall::Bool that the engine's
    // signature takes.
    AOT_ICALL(void (*)(icall::Bool), ApplicationCalls::SetLogCallbackDefined)(icall::ToNative(defined));
}

void Application::AddLogHandler(LogCallback* handler)
{
    // Combine builds a new delegate and leaves its inputs unchanged. With a null list the result
    // is the handler itself; adding A and then B gives a list that runs A, B.
    System::Delegate* combined = System::Delegate::Combine(s_LogCallbackHandler, handler);
    // Combine returns the base delegate type, so the result is cast back with a type check before
    // it is stored.
    s_LogCallbackHandler = aot::CastClass<LogCallback*>(combined);
    // Comes after the store, so a message forwarded from here on finds the new handler in the
    // list. It is repeated on every add, with no record kept of an earlier call.
    SetLogCallbackDefined(true);
}

void Application::RemoveLogHandler(LogCallback* handler)
{
    // Remove takes out the last match: from A, B, A, removing A leaves A, B. A handler that is not
    // in the list changes nothing, and removing the last one left gives null, which
    // CallLogCallback tests for.
    System::Delegate* rest = System::Delegate::Remove(s_LogCallbackHandler, handler);
    s_LogCallbackHandler = aot::CastClass<LogCallback*>(rest);
}

void Application::CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    if (!invokedOnMainThread)
        return;
    // Read once: a handler may remove itself while the list runs.
    LogCallback* handler = s_LogCallbackHandler;
    // Delegates are immutable, so the copy read above keeps its handlers until the run ends. A
    // handler added during a message first hears the next one.
    if (handler != nullptr)
        handler->Invoke(logString, stackTrace, type);
}

void Application::LoadLevel(int32_t index)
{
    // Hands the index on unchanged, so any range check is left to SceneManager.
    SceneManagement::SceneManager::LoadScene(index, SceneManagement::LoadSceneMode::Single);
}

int32_t Screen::get_width()
{
    return AOT_ICALL(int32_t (*)(), ApplicationCalls::get_width)();
}

int32_t Screen::get_height()
{
    return AOT_ICALL(int32_t (*)(), ApplicationCalls::get_height)();
}

float Screen::get_dpi()
{
    return AOT_ICALL(float (*)(), ApplicationCalls::get_dpi)();
}

System::String* SystemInfo::get_operatingSystem()
{
    return AOT_ICALL(System::String* (*)(), ApplicationCalls::get_operatingSystem)();
}

// The common failure exit of the three setters. The message does not say which key was refused.
// Since this does not return, a setter that comes back normally has had its write accepted.
void PlayerPrefs::RaiseRefused(System::String* key)
{
    (void)key;
    aot::Raise(aot::New<PlayerPrefsException>(AOT_STRING("Could not store preference value")));
}

void PlayerPrefs::SetInt(System::String* key, int32_t value)
{
    // The engine reports a refused write through its result; it is turned into an exception here
    // so that the caller cannot overlook it.
    if (!icall::FromNative(AOT_ICALL(icall::Bool (*)(System::String*, int32_t), PlayerPrefsCalls::TrySetInt)(key, value)))
        RaiseRefused(key);
}

void PlayerPrefs::SetFloat(System::String* key, float value)
{
    if (!icall::FromNative(AOT_ICALL(icall::Bool (*)(System::String*, float), PlayerPrefsCalls::TrySetFloat)(key, value)))
        RaiseRefused(key);
}

void PlayerPrefs::SetString(System::String* key, System::String* value)
{
    using TrySet = icall::Bool (*)(System::String*, System::String*);
    // The doubled Set is part of the name the engine call is looked up by, so it has to stay as
    // spelled in PlayerPrefsCalls.
    if (!icall::FromNative(AOT_ICALL(TrySet, PlayerPrefsCalls::TrySetSetString)(key, value)))
        RaiseRefused(key);
}

int32_t PlayerPrefs::GetInt(System::String* key, int32_t defaultValue)
{
    // The default travels with the call, so a read takes one engine call and needs no HasKey test
    // first.
    return AOT_ICALL(int32_t (*)(System::String*, int32_t), PlayerPrefsCalls::GetInt)(key, defaultValue);
}

float PlayerPrefs::GetFloat(System::String* key, float defaultValue)
{
    return AOT_ICALL(float (*)(System::String*, float), PlayerPrefsCalls::GetFloat)(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
{
    using Get = System::String* (*)(System::String*, System::String*);
    return AOT_ICALL(Get, PlayerPrefsCalls::GetString)(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key)
{
    return GetString(key, AOT_STRING(""));
}

bool PlayerPrefs::HasKey(System::String* key)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(System::String*), PlayerPrefsCalls::HasKey)(key));
}

void PlayerPrefs::DeleteKey(System::String* key)
{
    AOT_ICALL(void (*)(System::String*), PlayerPrefsCalls::DeleteKey)(key);
}

void PlayerPrefs::Save()
{
    AOT_ICALL(void (*)(), PlayerPrefsCalls::Save)();
}

// Null doubles as the mark that the list has not been built yet. The list and the main display are
// set together, and the main display is the list's element 0.
aot::Array<Display*>* Display::s_Displays = nullptr;
Display* Display::s_MainDisplay = nullptr;
// Null until a script subscribes.
Display::DisplaysUpdatedDelegate* Display::onDisplaysUpdated = nullptr;

void Display::EnsureDisplays()
{
    if (s_Displays != nullptr)
        return;
    // One display with handle 0 gives scripts a valid element 0 before the engine has reported any
    // screen.
    s_Displays = aot::Array<Display*>::New(1);
    (*s_Displays)[0] = aot::New<Display>(intptr_t{0});
    // Taken from the array rather than made anew, so displays[0] and the main display are the same
    // object.
    s_MainDisplay = (*s_Displays)[0];
}

aot::Array<Display*>* Display::get_displays()
{
    EnsureDisplays();
    // Returns the array itself, not a copy. A script that keeps it across RecreateDisplayList goes
    // on holding the earlier Display objects.
    return s_Displays;
}

Display* Display::get_main()
{
    // Without this the main display would still be null when a script asks for it before the list.
    EnsureDisplays();
    return s_MainDisplay;
}

void Display::RecreateDisplayList(aot::Array<void*>* nativeDisplays)
{
    // Runs ahead of the early return, so that even an empty report arriving as the very first call
    // leaves the one-display default in place.
    EnsureDisplays();
    // No screens reported: the list scripts hold stays usable rather than emptied.
    if (nativeDisplays == nullptr || nativeDisplays->Length() == 0)
        return;
    const int32_t count = nativeDisplays->Length();
    // The new list is filled before it is stored, so an exception part way leaves the previous
    // list and main display untouched.
    aot::Array<Display*>* displays = aot::Array<Display*>::New(count);
    // Every handle gets a new Display, even one that was in the old list, so object identity does
    // not carry over. Two handles give two displays, the first of them being the main one.
    for (int32_t i = 0; i < count; ++i)
        (*displays)[i] = aot::New<Display>(reinterpret_cast<intptr_t>((*nativeDisplays)[i]));
    s_Displays = displays;
    s_MainDisplay = (*displays)[0];
}

void Display::FireDisplaysUpdated()
{
    // The list is not touched here; handlers see the new screens because RecreateDisplayList has
    // run before.
    if (onDisplaysUpdated != nullptr)
        onDisplaysUpdated->Invoke();
}

// The names and numbers repeat the header's enumerators by hand, so both lists have to change
// together; English, for example, is 10 in both.
AOT_DEFINE_ENUM(SystemLanguage, "TalvoEngine", "SystemLanguage", {"Afrikaans", 0}, {"Arabic", 1}, {"Basque", 2},
                {"Belarusian", 3}, {"Bulgarian", 4}, {"Catalan", 5}, {"Chinese", 6}, {"Czech", 7}, {"Danish", 8},
                {"Dutch", 9}, {"English", 10}, {"Estonian", 11}, {"Faroese", 12}, {"Finnish", 13}, {"French", 14},
                {"German", 15}, {"Greek", 16}, {"Hebrew", 17}, {"Hungarian", 18}, {"Icelandic", 19},
                {"Indonesian", 20}, {"Italian", 21}, {"Japanese", 22}, {"Korean", 23}, {"Latvian", 24},
                {"Lithuanian", 25}, {"Norwegian", 26}, {"Polish", 27}, {"Portuguese", 28}, {"Romanian", 29},
                {"Russian", 30}, {"SerboCroatian", 31}, {"Slovak", 32}, {"Slovenian", 33}, {"Spanish", 34},
                {"Swedish", 35}, {"Thai", 36}, {"Turkish", 37}, {"Ukrainian", 38}, {"Vietnamese", 39},
                {"ChineseSimplified", 40}, {"ChineseTraditional", 41}, {"Unknown", 42})
AOT_DEFINE_ENUM(NetworkReachability, "TalvoEngine", "NetworkReachability", {"NotReachable", 0},
                {"ReachableViaCarrierDataNetwork", 1}, {"ReachableViaLocalAreaNetwork", 2})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(Application, "TalvoEngine", "Application")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_LogCallbackHandler).Flags(aot::kFieldPrivate);
    AOT_METHOD(Quit);
    AOT_METHOD(get_isPlaying);
    AOT_METHOD(get_isEditor);
    AOT_METHOD(get_platform);
    AOT_METHOD(get_persistentDataPath);
    AOT_METHOD(OpenURL);
    AOT_METHOD(get_systemLanguage);
    AOT_METHOD(get_internetReachability);
    AOT_METHOD(SetLogCallbackDefined);
    AOT_METHOD(AddLogHandler);
    AOT_METHOD(RemoveLogHandler);
    // The engine reaches this method by name, so the entry has to stay although no code here calls
    // it.
    AOT_METHOD(CallLogCallback);
    AOT_METHOD(LoadLevel);
}

AOT_DEFINE_CLASS(Application::LogCallback, "TalvoEngine", "LogCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    // Nests the delegate type inside Application, as the C++ declaration does.
    d.DeclaringClass<Application>();
}

AOT_DEFINE_CLASS(Screen, "TalvoEngine", "Screen")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_width);
    AOT_METHOD(get_height);
    AOT_METHOD(get_dpi);
}

AOT_DEFINE_CLASS(SystemInfo, "TalvoEngine", "SystemInfo")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_operatingSystem);
}

AOT_DEFINE_CLASS(PlayerPrefsException, "TalvoEngine", "PlayerPrefsException")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_CONSTRUCTOR(System::String*);
}

AOT_DEFINE_CLASS(PlayerPrefs, "TalvoEngine", "PlayerPrefs")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(SetInt);
    AOT_METHOD(SetFloat);
    AOT_METHOD(SetString);
    // GetInt has two overloads, so the signature is spelled out to select one of them. GetFloat
    // and GetString need the same; the methods with a single form use plain AOT_METHOD.
    AOT_METHOD_SIG(GetInt, int32_t (*)(System::String*, int32_t));
    AOT_METHOD_SIG(GetInt, int32_t (*)(System::String*));
    AOT_METHOD_SIG(GetFloat, float (*)(System::String*, float));
    AOT_METHOD_SIG(GetFloat, float (*)(System::String*));
    AOT_METHOD_SIG(GetString, System::String* (*)(System::String*, System::String*));
    AOT_METHOD_SIG(GetString, System::String* (*)(System::String*));
    AOT_METHOD(HasKey);
    AOT_METHOD(DeleteKey);
    AOT_METHOD(Save);
}

AOT_DEFINE_CLASS(Display, "TalvoEngine", "Display")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_NativeDisplay).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Displays);
    AOT_STATIC_FIELD(s_MainDisplay);
    AOT_STATIC_FIELD(onDisplaysUpdated);
    AOT_METHOD(get_displays);
    AOT_METHOD(get_main);
    // This entry and FireDisplaysUpdated serve the engine's calls by name. EnsureDisplays has no
    // entry because just the methods above use it.
    AOT_METHOD(RecreateDisplayList);
    AOT_METHOD(FireDisplaysUpdated);
}

AOT_DEFINE_CLASS(Display::DisplaysUpdatedDelegate, "TalvoEngine", "DisplaysUpdatedDelegate")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<Display>();
}
