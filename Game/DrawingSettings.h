#pragma once

// The player's drawing choices (tool mode, brush size, smoke, surface, zoom, picture),
// each a property that raises its own change event; the brush-size limits; and the first
// scene's script that picks those limits for the device and loads the workshop.

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace Game
{
// 0: burn a line at the tool's tip, tool shown; 1: burn a line under the finger, tool
// hidden; 2: burn dots.
enum class DrawingToolMode : int32_t
{
    TipLine = 0,
    FingerLine = 1,
    Dots = 2,
};
AOT_ENUM(DrawingToolMode)

class ToolModeHandler final : public aot::DelegateOf<void(DrawingToolMode)>
{
    AOT_CLASS(ToolModeHandler, aot::DelegateOf<void(DrawingToolMode)>)
    ToolModeHandler() {}
};
class FloatHandler final : public aot::DelegateOf<void(float)>
{
    AOT_CLASS(FloatHandler, aot::DelegateOf<void(float)>)
    FloatHandler() {}
};
class BoolHandler final : public aot::DelegateOf<void(bool)>
{
    AOT_CLASS(BoolHandler, aot::DelegateOf<void(bool)>)
    BoolHandler() {}
};
class IntHandler final : public aot::DelegateOf<void(int32_t)>
{
    AOT_CLASS(IntHandler, aot::DelegateOf<void(int32_t)>)
    IntHandler() {}
};
class TextureHandler final : public aot::DelegateOf<void(TalvoEngine::Texture2D*)>
{
    AOT_CLASS(TextureHandler, aot::DelegateOf<void(TalvoEngine::Texture2D*)>)
    TextureHandler() {}
};

// The lowest and highest raw brush size.
class BrushSizeLimits final : public System::Object
{
    AOT_CLASS(BrushSizeLimits, System::Object)
    static inline float Max = 16.0f;
    static inline float Min = 8.0f;

    // The two pairs the start-up scene chooses between.
    static constexpr float kTabletMin = 8.0f;
    static constexpr float kTabletMax = 16.0f;
    static constexpr float kPhoneMin = 6.0f;
    static constexpr float kPhoneMax = 14.0f;
    // No limits the game sets reach beyond these: a stored size outside them was not
    // written by the game.
    static constexpr float kLowestMin = kPhoneMin < kTabletMin ? kPhoneMin : kTabletMin;
    static constexpr float kHighestMax = kPhoneMax > kTabletMax ? kPhoneMax : kTabletMax;
};

class DrawingSettings final : public System::Object
{
    AOT_CLASS(DrawingSettings, System::Object)
    // Defaults, then the stored preferences. Use Instance: there is one.
    DrawingSettings();

    static DrawingSettings* get_Instance();

    DrawingToolMode get_ToolMode() { return toolMode; }
    void set_ToolMode(DrawingToolMode value);
    // The raw size as seen at the current zoom, rounded (halves to the even neighbour).
    float get_BrushSize();
    void set_BrushSize(float value);
    bool get_SmokeEnabled() { return smokeEnabled == 1; }
    void set_SmokeEnabled(bool value);
    int32_t get_SurfaceIndex() { return surfaceIndex; }
    void set_SurfaceIndex(int32_t value);
    float get_Zoom() { return zoom; }
    void set_Zoom(float value);
    TalvoEngine::Texture2D* get_Picture() { return picture; }
    // A destroyed or null texture changes nothing.
    void set_Picture(TalvoEngine::Texture2D* value);
    bool get_PictureVisible() { return pictureVisible == 1; }
    void set_PictureVisible(bool value);

    void add_ToolModeChanged(ToolModeHandler* handler) { ToolModeChanged = aot::CombineDelegates(ToolModeChanged, handler); }
    void remove_ToolModeChanged(ToolModeHandler* handler) { ToolModeChanged = aot::RemoveDelegate(ToolModeChanged, handler); }
    void add_BrushSizeChanged(FloatHandler* handler) { BrushSizeChanged = aot::CombineDelegates(BrushSizeChanged, handler); }
    void remove_BrushSizeChanged(FloatHandler* handler) { BrushSizeChanged = aot::RemoveDelegate(BrushSizeChanged, handler); }
    void add_SmokeEnabledChanged(BoolHandler* handler) { SmokeEnabledChanged = aot::CombineDelegates(SmokeEnabledChanged, handler); }
    void remove_SmokeEnabledChanged(BoolHandler* handler) { SmokeEnabledChanged = aot::RemoveDelegate(SmokeEnabledChanged, handler); }
    void add_SurfaceIndexChanged(IntHandler* handler) { SurfaceIndexChanged = aot::CombineDelegates(SurfaceIndexChanged, handler); }
    void remove_SurfaceIndexChanged(IntHandler* handler) { SurfaceIndexChanged = aot::RemoveDelegate(SurfaceIndexChanged, handler); }
    void add_ZoomChanged(FloatHandler* handler) { ZoomChanged = aot::CombineDelegates(ZoomChanged, handler); }
    void remove_ZoomChanged(FloatHandler* handler) { ZoomChanged = aot::RemoveDelegate(ZoomChanged, handler); }
    void add_PictureChanged(TextureHandler* handler) { PictureChanged = aot::CombineDelegates(PictureChanged, handler); }
    void remove_PictureChanged(TextureHandler* handler) { PictureChanged = aot::RemoveDelegate(PictureChanged, handler); }
    void add_PictureVisibleChanged(BoolHandler* handler) { PictureVisibleChanged = aot::CombineDelegates(PictureVisibleChanged, handler); }
    void remove_PictureVisibleChanged(BoolHandler* handler) { PictureVisibleChanged = aot::RemoveDelegate(PictureVisibleChanged, handler); }

    // Stored values are taken as they are (no clamping, no events), as long as the game
    // could have written them: a brush size or zoom that is not a number, infinite, or
    // outside every limit the setters keep to reads as missing, so the default holds.
    void LoadPreferences();
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 2.0f;
    void SavePreferences();

    // Forgets the instance so that the next use makes a new one from the preferences
    // (tests, and a fresh start of the managed side).
    static void ResetInstance() { s_Instance = nullptr; }

    DrawingToolMode toolMode;
    float brushSize;
    int32_t smokeEnabled;
    int32_t surfaceIndex;
    float zoom;
    TalvoEngine::Texture2D* picture;
    int32_t pictureVisible;
    ToolModeHandler* ToolModeChanged;
    FloatHandler* BrushSizeChanged;
    BoolHandler* SmokeEnabledChanged;
    IntHandler* SurfaceIndexChanged;
    FloatHandler* ZoomChanged;
    TextureHandler* PictureChanged;
    BoolHandler* PictureVisibleChanged;

    static inline DrawingSettings* s_Instance = nullptr;
};

// The first scene's one script: smaller brushes and the phone layout on phones.
class StartupDeviceSetup final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(StartupDeviceSetup, TalvoEngine::MonoBehaviour)
    StartupDeviceSetup() {}

    void Start();

    // The scenes it chooses between and the text of a phone's generation name.
    static constexpr char kTabletScene[] = "Workshop";
    static constexpr char kPhoneScene[] = "WorkshopPhone";
    static constexpr char kPhoneMarker[] = "IPhone";
};
} // namespace Game
