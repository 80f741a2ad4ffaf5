/*
 * Defines two audio filters and a configuration listener, with the functions through which a test
 * adds them and reads what they did. The filters run on the mixer thread, so their counts travel
 * through atomics, while the configuration text, a string, needs a mutex. RegisterScriptImage
 * lists the classes under kScriptAssembly, and AddScript attaches one to a game object. The
 * results are process-wide and nothing here resets them.
 */
#include "Classes/Tests/AudioFiltersScripts.h"

#include <mutex>

#include "Managed/TalvoEngine/Audio.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace AudioFilterScene
{
namespace te = TalvoEngine;

std::atomic<int32_t> g_HalvingCalls{0};
std::atomic<int32_t> g_ThrowingCalls{0};
// Written by HalvingFilter alone; blocks that only ThrowingFilter gets leave it unchanged.
std::atomic<int32_t> g_LastBlockLength{0};
std::mutex g_ChangesMutex;
std::string g_Changes;

class HalvingFilter final : public te::MonoBehaviour
{
    AOT_CLASS(HalvingFilter, te::MonoBehaviour)
    HalvingFilter() {}

    void OnAudioFilterRead(aot::Array<float>* data, int32_t channels)
    {
        (void)channels;
        for (int32_t i = 0; i < data->Length(); ++i)
            (*data)[i] *= 0.5f;
        // The length is stored before the count rises, so a reader that sees a nonzero
        // HalvingCalls() and then asks for LastBlockLength() gets the length of a block that was
        // really halved.
        g_LastBlockLength.store(data->Length());
        ++g_HalvingCalls;
    }
};

AOT_DEFINE_CLASS(HalvingFilter, "AudioFilterScene", "HalvingFilter")
{
    AOT_METHOD(OnAudioFilterRead);
}

class ThrowingFilter final : public te::MonoBehaviour
{
    AOT_CLASS(ThrowingFilter, te::MonoBehaviour)
    ThrowingFilter() {}

    void OnAudioFilterRead(aot::Array<float>* data, int32_t channels)
    {
        (void)channels;
        // Counted first because the raise below leaves the function; an increment after it would
        // never run.
        ++g_ThrowingCalls;
        // Silence that must never reach the output: the engine drops a throwing block.
        for (int32_t i = 0; i < data->Length(); ++i)
            (*data)[i] = 0.0f;
        aot::RaiseInvalidOperation("the kiln is cold");
    }
};

AOT_DEFINE_CLASS(ThrowingFilter, "AudioFilterScene", "ThrowingFilter")
{
    AOT_METHOD(OnAudioFilterRead);
}

class ConfigurationWatcher final : public te::MonoBehaviour
{
    AOT_CLASS(ConfigurationWatcher, te::MonoBehaviour)
    ConfigurationWatcher() {}

    void Start()
    {
        // The handler captures nothing, so it holds no reference to the component. A call with
        // true followed by one with false leaves "1 0 ".
        te::AudioSettings::add_OnAudioConfigurationChanged(
            aot::MakeDelegate<te::AudioSettings::AudioConfigurationChangeHandler>(
                [](bool deviceWasChanged)
                {
                    std::lock_guard<std::mutex> lock(g_ChangesMutex);
                    g_Changes += deviceWasChanged ? "1 " : "0 ";
                }));
    }
};

AOT_DEFINE_CLASS(ConfigurationWatcher, "AudioFilterScene", "ConfigurationWatcher")
{
    AOT_METHOD(Start);
}
} // namespace AudioFilterScene

namespace audio_filters_player
{
aot::Class* HalvingFilterClass()
{
    return AudioFilterScene::HalvingFilter::StaticClass();
}

aot::Class* ThrowingFilterClass()
{
    return AudioFilterScene::ThrowingFilter::StaticClass();
}

aot::Class* ConfigurationWatcherClass()
{
    return AudioFilterScene::ConfigurationWatcher::StaticClass();
}

int32_t HalvingCalls()
{
    return AudioFilterScene::g_HalvingCalls.load();
}

int32_t ThrowingCalls()
{
    return AudioFilterScene::g_ThrowingCalls.load();
}

int32_t LastBlockLength()
{
    return AudioFilterScene::g_LastBlockLength.load();
}

std::string ConfigurationChanges()
{
    // The returned copy is made before the lock is released, so a handler cannot append halfway
    // through it.
    std::lock_guard<std::mutex> lock(AudioFilterScene::g_ChangesMutex);
    return AudioFilterScene::g_Changes;
}

std::string AddScript(System::Object* gameObject, aot::Class* scriptClass)
{
    auto* go = aot::As<TalvoEngine::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    return go->AddComponent(aot::ClassGetSystemType(scriptClass)) != nullptr ? "ok" : "the script was not added";
}

void RegisterScriptImage()
{
    // The list holds function addresses, so building it does not call StaticClass().
    aot::RegisterImage(kScriptAssembly, {&HalvingFilterClass, &ThrowingFilterClass, &ConfigurationWatcherClass});
}
} // namespace audio_filters_player
