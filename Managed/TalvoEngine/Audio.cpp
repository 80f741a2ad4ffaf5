#include "Managed/TalvoEngine/Audio.h"

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
float AudioClip::get_length()
{
    return AOT_ICALL(float (*)(AudioClip*), "TalvoEngine.AudioClip::get_length()")(this);
}

void AudioClip::InvokePCMReaderCallback_Internal(aot::Array<float>* data)
{
    if (m_PCMReaderCallback != nullptr)
        m_PCMReaderCallback->Invoke(data);
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (m_PCMSetPositionCallback != nullptr)
        m_PCMSetPositionCallback->Invoke(position);
}

AudioSettings::AudioConfigurationChangeHandler* AudioSettings::OnAudioConfigurationChanged = nullptr;

void AudioSettings::add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    OnAudioConfigurationChanged = aot::CastClass<AudioConfigurationChangeHandler*>(
        System::Delegate::Combine(OnAudioConfigurationChanged, handler));
}

void AudioSettings::remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler)
{
    OnAudioConfigurationChanged = aot::CastClass<AudioConfigurationChangeHandler*>(
        System::Delegate::Remove(OnAudioConfigurationChanged, handler));
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (OnAudioConfigurationChanged != nullptr)
        OnAudioConfigurationChanged->Invoke(deviceWasChanged);
}

float AudioSource::get_volume()
{
    return AOT_ICALL(float (*)(AudioSource*), "TalvoEngine.AudioSource::get_volume()")(this);
}

void AudioSource::set_volume(float value)
{
    AOT_ICALL(void (*)(AudioSource*, float), "TalvoEngine.AudioSource::set_volume(System.Single)")(this, value);
}

float AudioSource::get_pitch()
{
    return AOT_ICALL(float (*)(AudioSource*), "TalvoEngine.AudioSource::get_pitch()")(this);
}

void AudioSource::set_pitch(float value)
{
    AOT_ICALL(void (*)(AudioSource*, float), "TalvoEngine.AudioSource::set_pitch(System.Single)")(this, value);
}

AudioClip* AudioSource::get_clip()
{
    return AOT_ICALL(AudioClip * (*)(AudioSource*), "TalvoEngine.AudioSource::get_clip()")(this);
}

void AudioSource::set_clip(AudioClip* value)
{
    AOT_ICALL(void (*)(AudioSource*, AudioClip*), "TalvoEngine.AudioSource::set_clip(TalvoEngine.AudioClip)")(this,
                                                                                                             value);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    AOT_ICALL(void (*)(AudioSource*, AudioClip*, float),
              "TalvoEngine.AudioSource::PlayOneShot(TalvoEngine.AudioClip,System.Single)")(this, clip, volumeScale);
}

void AudioSource::PlayOneShot(AudioClip* clip)
{
    PlayOneShot(clip, 1.0f);
}

void AudioSource::set_playOnAwake(bool value)
{
    AOT_ICALL(void (*)(AudioSource*, icall::Bool), "TalvoEngine.AudioSource::set_playOnAwake(System.Boolean)")(
        this, icall::ToNative(value));
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::AudioClip, "TalvoEngine", "AudioClip")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_PCMReaderCallback).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_PCMSetPositionCallback).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_length);
    AOT_METHOD(InvokePCMReaderCallback_Internal);
    AOT_METHOD(InvokePCMSetPositionCallback_Internal);
}

AOT_DEFINE_CLASS(TalvoEngine::AudioClip::PCMReaderCallback, "TalvoEngine", "PCMReaderCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::AudioClip>();
}

AOT_DEFINE_CLASS(TalvoEngine::AudioClip::PCMSetPositionCallback, "TalvoEngine", "PCMSetPositionCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::AudioClip>();
}

AOT_DEFINE_CLASS(TalvoEngine::AudioSettings, "TalvoEngine", "AudioSettings")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_STATIC_FIELD(OnAudioConfigurationChanged);
    AOT_METHOD(add_OnAudioConfigurationChanged);
    AOT_METHOD(remove_OnAudioConfigurationChanged);
    AOT_METHOD(InvokeOnAudioConfigurationChanged);
}

AOT_DEFINE_CLASS(TalvoEngine::AudioSettings::AudioConfigurationChangeHandler, "TalvoEngine",
                 "AudioConfigurationChangeHandler")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::AudioSettings>();
}

AOT_DEFINE_CLASS(TalvoEngine::AudioBehaviour, "TalvoEngine", "AudioBehaviour")
{
}

AOT_DEFINE_CLASS(TalvoEngine::AudioSource, "TalvoEngine", "AudioSource")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_volume);
    AOT_METHOD(set_volume);
    AOT_METHOD(get_pitch);
    AOT_METHOD(set_pitch);
    AOT_METHOD(get_clip);
    AOT_METHOD(set_clip);
    AOT_METHOD_SIG(PlayOneShot, void (Self::*)(TalvoEngine::AudioClip*, float));
    AOT_METHOD_SIG(PlayOneShot, void (Self::*)(TalvoEngine::AudioClip*));
    AOT_METHOD(set_playOnAwake);
}

AOT_DEFINE_CLASS(TalvoEngine::AudioListener, "TalvoEngine", "AudioListener")
{
    d.Flags(aot::kTypeAttrSealed);
}
