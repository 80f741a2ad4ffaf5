#pragma once

// The application and player services scripts reach through static classes: the
// application (quit, platform facts, data folder, URLs, language, reachability and the
// managed end of the engine's log forwarding), the screen, the system, the preferences
// and the list of displays the engine keeps up to date.

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
// Full names of the internal calls of these classes, as the engine knows them.
struct ApplicationCalls
{
    static constexpr char Quit[] = "TalvoEngine.Application::Quit()";
    static constexpr char get_isPlaying[] = "TalvoEngine.Application::get_isPlaying()";
    static constexpr char get_isEditor[] = "TalvoEngine.Application::get_isEditor()";
    static constexpr char get_platform[] = "TalvoEngine.Application::get_platform()";
    static constexpr char get_persistentDataPath[] = "TalvoEngine.Application::get_persistentDataPath()";
    static constexpr char OpenURL[] = "TalvoEngine.Application::OpenURL(System.String)";
    static constexpr char get_systemLanguage[] = "TalvoEngine.Application::get_systemLanguage()";
    static constexpr char SetLogCallbackDefined[] = "TalvoEngine.Application::SetLogCallbackDefined(System.Boolean)";
    static constexpr char get_internetReachability[] = "TalvoEngine.Application::get_internetReachability()";
    static constexpr char get_width[] = "TalvoEngine.Screen::get_width()";
    static constexpr char get_height[] = "TalvoEngine.Screen::get_height()";
    static constexpr char get_dpi[] = "TalvoEngine.Screen::get_dpi()";
    static constexpr char get_operatingSystem[] = "TalvoEngine.SystemInfo::get_operatingSystem()";
};

struct PlayerPrefsCalls
{
    static constexpr char TrySetInt[] = "TalvoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)";
    static constexpr char TrySetFloat[] = "TalvoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)";
    static constexpr char TrySetSetString[] = "TalvoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)";
    static constexpr char GetInt[] = "TalvoEngine.PlayerPrefs::GetInt(System.String,System.Int32)";
    static constexpr char GetFloat[] = "TalvoEngine.PlayerPrefs::GetFloat(System.String,System.Single)";
    static constexpr char GetString[] = "TalvoEngine.PlayerPrefs::GetString(System.String,System.String)";
    static constexpr char HasKey[] = "TalvoEngine.PlayerPrefs::HasKey(System.String)";
    static constexpr char DeleteKey[] = "TalvoEngine.PlayerPrefs::DeleteKey(System.String)";
    static constexpr char Save[] = "TalvoEngine.PlayerPrefs::Save()";
};

// The device's first preferred language; Unknown when none matched.
enum class SystemLanguage : int32_t
{
    Afrikaans = 0,
    Arabic = 1,
    Basque = 2,
    Belarusian = 3,
    Bulgarian = 4,
    Catalan = 5,
    Chinese = 6,
    Czech = 7,
    Danish = 8,
    Dutch = 9,
    English = 10,
    Estonian = 11,
    Faroese = 12,
    Finnish = 13,
    French = 14,
    German = 15,
    Greek = 16,
    Hebrew = 17,
    Hungarian = 18,
    Icelandic = 19,
    Indonesian = 20,
    Italian = 21,
    Japanese = 22,
    Korean = 23,
    Latvian = 24,
    Lithuanian = 25,
    Norwegian = 26,
    Polish = 27,
    Portuguese = 28,
    Romanian = 29,
    Russian = 30,
    SerboCroatian = 31,
    Slovak = 32,
    Slovenian = 33,
    Spanish = 34,
    Swedish = 35,
    Thai = 36,
    Turkish = 37,
    Ukrainian = 38,
    Vietnamese = 39,
    ChineseSimplified = 40,
    ChineseTraditional = 41,
    Unknown = 42,
};
AOT_ENUM(SystemLanguage)

enum class NetworkReachability : int32_t
{
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};
AOT_ENUM(NetworkReachability)

class Application final : public System::Object
{
    AOT_CLASS(Application, System::Object)
    class LogCallback;

    // The platform code this player reports.
    static constexpr int32_t kPlatformIPhone = 8;

    static void Quit();
    static bool get_isPlaying();
    static bool get_isEditor();
    static int32_t get_platform();
    static System::String* get_persistentDataPath();
    static void OpenURL(System::String* url);
    static SystemLanguage get_systemLanguage();
    static NetworkReachability get_internetReachability();
    static void SetLogCallbackDefined(bool defined);

    // Handlers run in the order they were added; a handler added twice runs twice.
    static void AddLogHandler(LogCallback* handler);
    // Removes one registration. The engine keeps forwarding; messages then reach nobody.
    static void RemoveLogHandler(LogCallback* handler);
    // Called by the engine, by name, for every log message once the forwarder is in.
    // Messages logged off the main thread reach no handler.
    static void CallLogCallback(System::String* logString, System::String* stackTrace, LogType type,
                                bool invokedOnMainThread);
    // Superseded by SceneManager.LoadScene.
    static void LoadLevel(int32_t index);

    static LogCallback* s_LogCallbackHandler;
};

class Application::LogCallback final : public aot::DelegateOf<void(System::String*, System::String*, LogType)>
{
    AOT_CLASS(LogCallback, aot::DelegateOf<void(System::String*, System::String*, LogType)>)
    LogCallback() {}
};

class Screen final : public System::Object
{
    AOT_CLASS(Screen, System::Object)
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
};

class SystemInfo final : public System::Object
{
    AOT_CLASS(SystemInfo, System::Object)
    // The operating system's name and version.
    static System::String* get_operatingSystem();
};

class PlayerPrefsException final : public System::Exception
{
    AOT_CLASS(PlayerPrefsException, System::Exception)
    explicit PlayerPrefsException(System::String* message) : System::Exception(message) {}
};

// Script preferences kept by the platform between runs.
class PlayerPrefs final : public System::Object
{
    AOT_CLASS(PlayerPrefs, System::Object)
    // The setters raise PlayerPrefsException when the platform refused the write.
    static void SetInt(System::String* key, int32_t value);
    static void SetFloat(System::String* key, float value);
    static void SetString(System::String* key, System::String* value);
    static int32_t GetInt(System::String* key, int32_t defaultValue);
    static int32_t GetInt(System::String* key) { return GetInt(key, 0); }
    static float GetFloat(System::String* key, float defaultValue);
    static float GetFloat(System::String* key) { return GetFloat(key, 0.0f); }
    static System::String* GetString(System::String* key, System::String* defaultValue);
    // A missing key gives the empty string, not null.
    static System::String* GetString(System::String* key);
    static bool HasKey(System::String* key);
    static void DeleteKey(System::String* key);
    static void Save();

private:
    [[noreturn]] static void RaiseRefused(System::String* key);
};

// One connected screen. The engine replaces the list when screens come and go
// (RecreateDisplayList) and then tells scripts (FireDisplaysUpdated), both by name.
class Display final : public System::Object
{
    AOT_CLASS(Display, System::Object)
    class DisplaysUpdatedDelegate;

    explicit Display(intptr_t nativeDisplay) { m_NativeDisplay = nativeDisplay; }

    static aot::Array<Display*>* get_displays();
    static Display* get_main();

    // One display per native handle, in the given order; the first becomes the main
    // display. An empty list keeps the previous list and main display. The engine passes
    // the handles as an IntPtr array.
    static void RecreateDisplayList(aot::Array<void*>* nativeDisplays);
    static void FireDisplaysUpdated();

    intptr_t m_NativeDisplay;

    static aot::Array<Display*>* s_Displays;
    static Display* s_MainDisplay;
    static DisplaysUpdatedDelegate* onDisplaysUpdated;

private:
    // The class constructor's work: one display of handle 0, made on first use.
    static void EnsureDisplays();
};

class Display::DisplaysUpdatedDelegate final : public aot::DelegateOf<void()>
{
    AOT_CLASS(DisplaysUpdatedDelegate, aot::DelegateOf<void()>)
    DisplaysUpdatedDelegate() {}
};
} // namespace TalvoEngine
