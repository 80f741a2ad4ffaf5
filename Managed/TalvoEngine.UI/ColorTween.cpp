/*
 * Turns a progress value into an interpolated colour or float and sends it to the listeners of the
 * tween's event. A running TweenRunner coroutine calls TweenValue once a frame and then a last
 * time with 1; on an inactive host that last call is the only one. The event object is made by the
 * first AddOnChangedCallback, so add a callback before handing the tween to a runner, which takes
 * its own copy of the struct. The rest registers the types and their members with the runtime.
 */
#include "Managed/TalvoEngine.UI/ColorTween.h"

#include "Managed/TalvoEngine/Canvas.h"

namespace TalvoEngine::UI
{
aot::Class* TweenRunnerDefinition()
{
    // Made once, on the first call, so the colour runner and the float runner both point to the
    // same generic definition.
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.UI", "TweenRunner`1", 1);
    return s_Definition;
}

void LogTweenRunnerWithoutHost()
{
    Debug::LogWarning(AOT_STRING("A tween runner was started before Init gave it a host component; the tween does not run."));
}

void ColorTween::TweenValue(float progress)
{
    if (m_Target == nullptr)
        return;
    Color value = Color::Lerp(m_StartColor, m_TargetColor, progress);
    // Lerp has mixed all four channels, so the ones the mode excludes are put back. In Alpha mode,
    // red (1, 0, 0, 1) towards (0, 0, 1, 0) gives (1, 0, 0, 0.5) at progress 0.5.
    if (m_TweenMode == Mode::Alpha)
    {
        value.r = m_StartColor.r;
        value.g = m_StartColor.g;
        value.b = m_StartColor.b;
    }
    else if (m_TweenMode == Mode::RGB)
    {
        value.a = m_StartColor.a;
    }
    m_Target->Invoke(value);
}

void ColorTween::AddOnChangedCallback(Events::ScriptEventAction<Color>* callback)
{
    // A null target means no listener yet. Later callbacks join the same event, which copies of
    // this struct share through the pointer.
    if (m_Target == nullptr)
        m_Target = aot::New<ColorTweenCallback>();
    m_Target->AddListener(callback);
}

void FloatTween::TweenValue(float progress)
{
    if (m_Target == nullptr)
        return;
    // The clamp keeps the result between the two ends: from 2 to 6, progress 0.25 gives 3 and
    // progress 1.5 gives 6.
    m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * Mathf::Clamp01(progress));
}

void FloatTween::AddOnChangedCallback(Events::ScriptEventAction<float>* callback)
{
    if (m_Target == nullptr)
        m_Target = aot::New<FloatTweenCallback>();
    m_Target->AddListener(callback);
}

AOT_DEFINE_CLASS(ColorTweenCallback, "TalvoEngine.UI", "ColorTweenCallback")
{
    d.Flags(aot::kTypeAttrSerializable);
}

AOT_DEFINE_CLASS(FloatTweenCallback, "TalvoEngine.UI", "FloatTweenCallback")
{
    d.Flags(aot::kTypeAttrSerializable);
}

// These values repeat the C++ enum's and must change together with it.
AOT_DEFINE_ENUM(ColorTween::Mode, "TalvoEngine.UI", "ColorTween/Mode", {"All", 0}, {"RGB", 1}, {"Alpha", 2})

AOT_DEFINE_CLASS(ColorTween, "TalvoEngine.UI", "ColorTween")
{
    AOT_FIELD(m_Target).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_StartColor).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TargetColor).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TweenMode).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Duration).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_IgnoreTimeScale).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_startColor);
    AOT_METHOD(set_startColor);
    AOT_METHOD(get_targetColor);
    AOT_METHOD(set_targetColor);
    AOT_METHOD(get_tweenMode);
    AOT_METHOD(set_tweenMode);
    AOT_METHOD(get_duration);
    AOT_METHOD(set_duration);
    AOT_METHOD(get_ignoreTimeScale);
    AOT_METHOD(set_ignoreTimeScale);
    AOT_METHOD(TweenValue);
    AOT_METHOD(AddOnChangedCallback);
    AOT_METHOD(ValidTarget);
}

AOT_DEFINE_CLASS(FloatTween, "TalvoEngine.UI", "FloatTween")
{
    AOT_FIELD(m_Target).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_StartValue).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TargetValue).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Duration).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_IgnoreTimeScale).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_startValue);
    AOT_METHOD(set_startValue);
    AOT_METHOD(get_targetValue);
    AOT_METHOD(set_targetValue);
    AOT_METHOD(get_duration);
    AOT_METHOD(set_duration);
    AOT_METHOD(get_ignoreTimeScale);
    AOT_METHOD(set_ignoreTimeScale);
    AOT_METHOD(TweenValue);
    AOT_METHOD(AddOnChangedCallback);
    AOT_METHOD(ValidTarget);
}
} // namespace TalvoEngine::UI
