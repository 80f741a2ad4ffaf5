#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/UIKitNotifications/LocalNotification.h"

struct RenderSurfaceBase;

// The engine's entries the application controller, its views and its view controllers
// call. The defaults are the platform layer's Shell* functions; tests install recording
// ones to watch the order of the application's life without an engine. A null member
// does nothing and answers its "none" value.
struct TalvoEngineEntries
{
    void (*initEngine)(const char* bundlePath) = nullptr;
    void (*startEngine)() = nullptr;
    void (*loadFirstLevel)() = nullptr;
    void (*updateDisplayList)(void* displayManager) = nullptr;
    void (*cleanupEngine)() = nullptr;
    void (*setFocus)(bool focused) = nullptr;
    void (*setPaused)(bool paused) = nullptr;
    bool (*isPaused)() = nullptr;
    void (*willPause)() = nullptr;
    void (*willResume)() = nullptr;
    int32_t (*appInBackgroundBehavior)() = nullptr;

    void (*prepareFrameInput)() = nullptr;
    // Before each frame: the main display's surfaces are the frame's back buffer.
    void (*setBackBuffers)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    void (*playerLoop)() = nullptr;
    int32_t (*targetFrameRate)() = nullptr;
    int32_t (*preferredRenderingAPIs)(int32_t capacity, int32_t* out) = nullptr;
    void (*showPendingKeyboard)() = nullptr;
    void (*finishRendering)() = nullptr;
    // After each frame: commits the frame's Metal command buffer (nothing with OpenGL ES).
    void (*commitFrame)() = nullptr;

    void (*addLocalNotification)(const uikit::LocalNotification& notification) = nullptr;
    void (*addRemoteNotification)(const uikit::PropertyListRef& payload) = nullptr;
    void (*setDeviceToken)(const uint8_t* bytes, size_t length) = nullptr;
    void (*setRemoteNotificationError)(const char* localizedDescription) = nullptr;

    bool (*isAutorotating)() = nullptr;
    int32_t (*requestedOrientation)() = nullptr;
    bool (*isOrientationEnabled)(int32_t orientation) = nullptr;
    bool (*useOSAutorotation)() = nullptr;
    int32_t (*updateScreenSize)(int32_t width, int32_t height, int32_t orientation) = nullptr;

    // The main surface's wanted settings.
    void (*renderingResolution)(int32_t* width, int32_t* height) = nullptr;
    int32_t (*qualityAntiAliasing)(int32_t defaultValue) = nullptr;
    bool (*isLinearColorSpace)() = nullptr;
    bool (*disableDepthAndStencil)() = nullptr;
};

// The platform layer's functions.
TalvoEngineEntries DefaultTalvoEngineEntries();
const TalvoEngineEntries& GetTalvoEngineEntries();
void SetTalvoEngineEntries(const TalvoEngineEntries& entries);

// Where ShellInitEngine finds the player data: empty means "<bundle>/Data"; the program
// sets its data folder (TALVO_DATA_PATH or its option).
void SetTalvoDataFolder(const char* dataFolder);
const char* GetTalvoDataFolder();
