#include "Classes/Tests/PlayerScriptServicesProbe.h"

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/QualitySettings.h"
#include "Managed/TalvoEngine/SceneManager.h"

namespace player_script_probe
{
std::vector<std::string> Touches()
{
    std::vector<std::string> out;
    for (const TalvoEngine::Touch& touch : *TalvoEngine::Input::get_touches())
        out.push_back(std::to_string(touch.get_fingerId()) + ":" + std::to_string(static_cast<int>(touch.get_phase())));
    return out;
}

std::string GetTouchError(int index)
{
    try
    {
        TalvoEngine::Input::GetTouch(index);
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "";
}

std::vector<std::string>& HeardLog()
{
    static std::vector<std::string> heard;
    return heard;
}

void AddLogRecorder()
{
    TalvoEngine::Application::AddLogHandler(aot::MakeDelegate<TalvoEngine::Application::LogCallback>(
        [](System::String* message, System::String*, TalvoEngine::LogType type)
        { HeardLog().push_back(std::to_string(static_cast<int>(type)) + ":" + aot::StringToUTF8(message)); }));
}

void SetPreference(const char* key, const char* value)
{
    TalvoEngine::PlayerPrefs::SetString(System::String::New(key), System::String::New(value));
}

std::string GetPreference(const char* key)
{
    return aot::StringToUTF8(TalvoEngine::PlayerPrefs::GetString(System::String::New(key)));
}

int ActiveSceneHandle()
{
    return TalvoEngine::SceneManagement::SceneManager::GetActiveScene().get_handle();
}

std::string ActiveSceneName()
{
    return aot::StringToUTF8(TalvoEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
}

int Platform()
{
    return TalvoEngine::Application::get_platform();
}

int ActiveColorSpace()
{
    return TalvoEngine::QualitySettings::get_activeColorSpace();
}

std::string OperatingSystem()
{
    return aot::StringToUTF8(TalvoEngine::SystemInfo::get_operatingSystem());
}
} // namespace player_script_probe
