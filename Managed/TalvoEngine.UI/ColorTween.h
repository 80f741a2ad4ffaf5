#pragma once

// Short colour and float animations run on a host component's coroutines: a tween value
// says what to interpolate and whom to tell; a runner runs at most one at a time.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/ScriptEvent.h"
#include "Platform/AotRuntime/AotCoroutine.h"

namespace TalvoEngine::UI
{
aot::Class* TweenRunnerDefinition();
// The warning of a runner started before Init.
void LogTweenRunnerWithoutHost();

class ColorTweenCallback final : public Events::ScriptEvent<Color>
{
    AOT_CLASS(ColorTweenCallback, Events::ScriptEvent<Color>)
    ColorTweenCallback() {}
};

class FloatTweenCallback final : public Events::ScriptEvent<float>
{
    AOT_CLASS(FloatTweenCallback, Events::ScriptEvent<float>)
    FloatTweenCallback() {}
};

struct ColorTween
{
    AOT_STRUCT(ColorTween)
    enum class Mode : int32_t
    {
        All = 0,
        RGB = 1,
        Alpha = 2,
    };

    Color get_startColor() { return m_StartColor; }
    void set_startColor(Color value) { m_StartColor = value; }
    Color get_targetColor() { return m_TargetColor; }
    void set_targetColor(Color value) { m_TargetColor = value; }
    Mode get_tweenMode() { return m_TweenMode; }
    void set_tweenMode(Mode value) { m_TweenMode = value; }
    float get_duration() { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    // The colour at that progress, with the channels the mode leaves alone kept at the start's.
    void TweenValue(float progress);
    void AddOnChangedCallback(Events::ScriptEventAction<Color>* callback);
    bool ValidTarget() { return m_Target != nullptr; }

    ColorTweenCallback* m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    Mode m_TweenMode;
    float m_Duration;
    bool m_IgnoreTimeScale;
};
AOT_ENUM(ColorTween::Mode)

struct FloatTween
{
    AOT_STRUCT(FloatTween)

    float get_startValue() { return m_StartValue; }
    void set_startValue(float value) { m_StartValue = value; }
    float get_targetValue() { return m_TargetValue; }
    void set_targetValue(float value) { m_TargetValue = value; }
    float get_duration() { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    void TweenValue(float progress);
    void AddOnChangedCallback(Events::ScriptEventAction<float>* callback);
    bool ValidTarget() { return m_Target != nullptr; }

    FloatTweenCallback* m_Target;
    float m_StartValue;
    float m_TargetValue;
    float m_Duration;
    bool m_IgnoreTimeScale;
};

// T is ColorTween or FloatTween.
template <typename T>
class TweenRunner final : public System::Object
{
    AOT_CLASS(TweenRunner, System::Object)
    TweenRunner() {}

    void Init(MonoBehaviour* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

    // Leaves the value where the running tween put it; nothing when idle.
    void StopTween()
    {
        if (m_Tween != nullptr && m_CoroutineContainer != nullptr)
            m_CoroutineContainer->StopCoroutine(m_Tween);
        m_Tween = nullptr;
    }

    // Stops the running tween first. On an inactive host the end value is applied at once.
    void StartTween(T info)
    {
        if (m_CoroutineContainer == nullptr)
        {
            LogTweenRunnerWithoutHost();
            return;
        }
        StopTween();
        if (!m_CoroutineContainer->get_gameObject()->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = Start(info);
        m_CoroutineContainer->StartCoroutine(m_Tween);
    }

    // One step a frame: time first, then the value, so the last value is the end value.
    static aot::Enumerator Start(T tweenInfo)
    {
        if (!tweenInfo.ValidTarget())
            co_return;
        float elapsed = 0.0f;
        while (elapsed < tweenInfo.get_duration())
        {
            elapsed += tweenInfo.get_ignoreTimeScale() ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
            tweenInfo.TweenValue(Mathf::Clamp01(elapsed / tweenInfo.get_duration()));
            co_yield nullptr;
        }
        tweenInfo.TweenValue(1.0f);
    }

    MonoBehaviour* m_CoroutineContainer;
    System::Collections::IEnumerator* m_Tween;

private:
    static void Describe(aot::ClassBuilder<TweenRunner>& d)
    {
        using Self = TweenRunner;
        d.GetClass()->genericDefinition = TweenRunnerDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_FIELD(m_CoroutineContainer).Flags(aot::kFieldPrivate);
        AOT_FIELD(m_Tween).Flags(aot::kFieldPrivate);
        AOT_METHOD(Init);
        AOT_METHOD(StartTween);
        AOT_METHOD(StopTween);
    }
};

template <typename T>
aot::Class* TweenRunner<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<TweenRunner>(slot, "TalvoEngine.UI", "TweenRunner`1", &TweenRunner::Describe);
}
} // namespace TalvoEngine::UI
