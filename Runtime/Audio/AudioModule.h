#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The audio module as the core reaches it (IAudio): created at engine start-up, removed
// at shutdown.
class AudioModule : public IAudio
{
public:
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) override;
    void ReleaseCustomFilter(AudioCustomFilter* filter) override;
    void SetCustomFilterBypass(AudioCustomFilter* filter, bool bypass) override;
    void* GetCustomFilterProcessing(AudioCustomFilter* filter) override;
    void* GetCustomFilterProcessingIfExists(AudioCustomFilter* filter) override;
    void SetListenerPause(bool pause) override;
    void SetPause(bool pause) override;
    void FixedUpdate() override;
    void Update() override;
    bool IsFormatSupported(const char* name) override;
    Object* CreateClipFromDownload(WWW* download, bool stream, bool keepCompressed, int32_t type) override;
    void ApplySettings(int32_t mode) override;
    bool SetOutputDevice(const void* identifier) override;
    void SetPreferredOutputDevice(const void* identifier) override;
    int32_t GetNumOutputDrivers() override;
};

// The module registration's start-up and shut-down callbacks.
void InitializeAudioModule();
void CleanupAudioModule();
