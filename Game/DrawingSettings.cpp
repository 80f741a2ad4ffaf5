/*
 * Keeps the drawing settings in one shared object and tells listeners when a setter is called. The
 * first get_Instance creates the object, and its constructor loads the stored preferences over the
 * defaults. Each setter stores its value, limited where a range applies, and then raises the
 * matching event, so handlers already see the new state. SavePreferences writes the values back
 * when called; the setters do not save. StartupDeviceSetup picks the scene and the brush limits
 * from the device's name.
 */
#include "Game/DrawingSettings.h"

#include <cmath>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/SceneManager.h"
#include "Managed/TalvoEngine/iOS.h"

namespace Game
{
// The numbers are what the preferences store, so renumbering a mode would change the meaning of
// values already saved.
AOT_DEFINE_ENUM(DrawingToolMode, "", "DrawingToolMode", {"TipLine", 0}, {"FingerLine", 1}, {"Dots", 2})
} // namespace Game

AOT_DEFINE_CLASS(Game::ToolModeHandler, "", "ToolModeHandler") {}
AOT_DEFINE_CLASS(Game::FloatHandler, "", "FloatHandler") {}
AOT_DEFINE_CLASS(Game::BoolHandler, "", "BoolHandler") {}
AOT_DEFINE_CLASS(Game::IntHandler, "", "IntHandler") {}
AOT_DEFINE_CLASS(Game::TextureHandler, "", "TextureHandler") {}

AOT_DEFINE_CLASS(Game::BrushSizeLimits, "", "BrushSizeLimits")
{
    // Sealed and abstract together are how .NET metadata marks a static class.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_STATIC_FIELD(Max);
    AOT_STATIC_FIELD(Min);
}

AOT_DEFINE_CLASS(Game::DrawingSettings, "", "DrawingSettings")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(toolMode).Flags(aot::kFieldPrivate);
    AOT_FIELD(brushSize).Flags(aot::kFieldPrivate);
    AOT_FIELD(smokeEnabled).Flags(aot::kFieldPrivate);
    AOT_FIELD(surfaceIndex).Flags(aot::kFieldPrivate);
    AOT_FIELD(zoom).Flags(aot::kFieldPrivate);
    AOT_FIELD(picture).Flags(aot::kFieldPrivate);
    AOT_FIELD(pictureVisible).Flags(aot::kFieldPrivate);
    AOT_FIELD(ToolModeChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(BrushSizeChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(SmokeEnabledChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(SurfaceIndexChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(ZoomChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(PictureChanged).Flags(aot::kFieldPrivate);
    AOT_FIELD(PictureVisibleChanged).Flags(aot::kFieldPrivate);
    // Registered by hand because the runtime name differs from the C++ member's name.
    d.AddStaticField("instance", &Self::s_Instance, aot::kFieldPrivate);
    AOT_METHOD(get_Instance);
    AOT_METHOD(get_ToolMode);
    AOT_METHOD(set_ToolMode);
    AOT_METHOD(get_BrushSize);
    AOT_METHOD(set_BrushSize);
    AOT_METHOD(get_SmokeEnabled);
    AOT_METHOD(set_SmokeEnabled);
    AOT_METHOD(get_SurfaceIndex);
    AOT_METHOD(set_SurfaceIndex);
    AOT_METHOD(get_Zoom);
    AOT_METHOD(set_Zoom);
    AOT_METHOD(get_Picture);
    AOT_METHOD(set_Picture);
    AOT_METHOD(get_PictureVisible);
    AOT_METHOD(set_PictureVisible);
    AOT_METHOD(add_ToolModeChanged);
    AOT_METHOD(remove_ToolModeChanged);
    AOT_METHOD(add_BrushSizeChanged);
    AOT_METHOD(remove_BrushSizeChanged);
    AOT_METHOD(add_SmokeEnabledChanged);
    AOT_METHOD(remove_SmokeEnabledChanged);
    AOT_METHOD(add_SurfaceIndexChanged);
    AOT_METHOD(remove_SurfaceIndexChanged);
    AOT_METHOD(add_ZoomChanged);
    AOT_METHOD(remove_ZoomChanged);
    AOT_METHOD(add_PictureChanged);
    AOT_METHOD(remove_PictureChanged);
    AOT_METHOD(add_PictureVisibleChanged);
    AOT_METHOD(remove_PictureVisibleChanged);
    AOT_METHOD(LoadPreferences);
    AOT_METHOD(SavePreferences);
}

AOT_DEFINE_CLASS(Game::StartupDeviceSetup, "", "StartupDeviceSetup")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
// The one handler every event starts with, so raising never meets an empty list.
template <typename A>
void Nothing(A)
{
}

template <typename D, typename A>
D* DoNothingHandler()
{
    // One handler exists for each pair of types, so BrushSizeChanged and ZoomChanged begin with
    // the same object.
    static D* const s_Handler = aot::BindStaticDelegate<D, &Nothing<A>>();
    return s_Handler;
}

template <typename D, typename A>
void Raise(D* handlers, A value)
{
    if (handlers != nullptr)
        handlers->Invoke(value);
}

// Preference keys.
System::String* ToolModeKey() { return AOT_STRING("DrawingToolMode"); }
// Loading and saving both take their key from these functions; a changed text would leave the
// value stored under the old one unread.
System::String* BrushSizeKey() { return AOT_STRING("DrawingBrushSize"); }
System::String* SmokeKey() { return AOT_STRING("DrawingSmoke"); }
System::String* SurfaceKey() { return AOT_STRING("DrawingSurface"); }
System::String* ZoomKey() { return AOT_STRING("DrawingZoom"); }
System::String* PictureShownKey() { return AOT_STRING("DrawingPictureShown"); }

// A stored float outside [lowest, highest], or not a number, reads as missing.
float StoredFloat(System::String* key, float fallback, float lowest, float highest)
{
    float value = TalvoEngine::PlayerPrefs::GetFloat(key, fallback);
    // A value out of range is replaced by the fallback, not moved to the nearest limit: a stored
    // zoom above kMaxZoom loads as 1.
    return std::isfinite(value) && value >= lowest && value <= highest ? value : fallback;
}

// Halves to the even neighbour, everything else to the nearest, in single precision.
float RoundHalfEven(float x)
{
    float whole = std::floor(x);
    // 2.5 has the even floor 2 and gives 2; 3.5 has the odd floor 3 and gives 4; -2.5 has the
    // floor -3 and gives -2. Halves are settled here, so the next line just rounds to the nearest:
    // -2.7 gives -3.
    if (x - whole == 0.5f)
        return std::fmod(whole, 2.0f) == 0.0f ? whole : whole + 1.0f;
    return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}
} // namespace

DrawingSettings::DrawingSettings()
{
    brushSize = 15.0f;
    smokeEnabled = 1;
    surfaceIndex = 12;
    zoom = 1.0f;
    ToolModeChanged = DoNothingHandler<ToolModeHandler, DrawingToolMode>();
    BrushSizeChanged = DoNothingHandler<FloatHandler, float>();
    SmokeEnabledChanged = DoNothingHandler<BoolHandler, bool>();
    SurfaceIndexChanged = DoNothingHandler<IntHandler, int32_t>();
    ZoomChanged = DoNothingHandler<FloatHandler, float>();
    PictureChanged = DoNothingHandler<TextureHandler, TalvoEngine::Texture2D*>();
    PictureVisibleChanged = DoNothingHandler<BoolHandler, bool>();
    // Loading comes last so that stored values replace the defaults above. It writes the fields
    // directly and raises no event.
    LoadPreferences();
}

DrawingSettings* DrawingSettings::get_Instance()
{
    if (s_Instance == nullptr)
        s_Instance = aot::New<DrawingSettings>();
    return s_Instance;
}

void DrawingSettings::set_ToolMode(DrawingToolMode value)
{
    toolMode = value;
    Raise(ToolModeChanged, value);
}

float DrawingSettings::get_BrushSize()
{
    // The result is the size on the zoomed work piece, not the value last set: at zoom 2, a
    // brushSize of 15 gives 7.5 and so 8, while 13 gives 6.5 and so 6. It changes with the zoom
    // although BrushSizeChanged is not raised then.
    return RoundHalfEven(brushSize / zoom);
}

void DrawingSettings::set_BrushSize(float value)
{
    brushSize = value < BrushSizeLimits::Min ? BrushSizeLimits::Min : (value > BrushSizeLimits::Max ? BrushSizeLimits::Max : value);
    // Handlers get the limited size before the division by zoom, which can differ from what
    // get_BrushSize returns.
    Raise(BrushSizeChanged, brushSize);
}

void DrawingSettings::set_SmokeEnabled(bool value)
{
    smokeEnabled = value ? 1 : 0;
    Raise(SmokeEnabledChanged, value);
}

void DrawingSettings::set_SurfaceIndex(int32_t value)
{
    surfaceIndex = value;
    Raise(SurfaceIndexChanged, value);
}

void DrawingSettings::set_Zoom(float value)
{
    // The zoom is a divisor here and in the marks and tools, so kMinZoom must stay above zero.
    zoom = value < kMinZoom ? kMinZoom : (value > kMaxZoom ? kMaxZoom : value);
    Raise(ZoomChanged, zoom);
}

void DrawingSettings::set_Picture(TalvoEngine::Texture2D* value)
{
    // A null picture is ignored, so it cannot clear the current one; hiding is done with
    // set_PictureVisible. For a real picture, PictureChanged is raised before
    // PictureVisibleChanged.
    if (!TalvoEngine::Object::op_Inequality(value, nullptr))
        return;
    picture = value;
    Raise(PictureChanged, value);
    set_PictureVisible(true);
}

void DrawingSettings::set_PictureVisible(bool value)
{
    pictureVisible = value ? 1 : 0;
    Raise(PictureVisibleChanged, value);
}

void DrawingSettings::LoadPreferences()
{
    using TalvoEngine::PlayerPrefs;
    toolMode = static_cast<DrawingToolMode>(PlayerPrefs::GetInt(ToolModeKey(), 0));
    // The range comes from constants, not from Min and Max, which StartupDeviceSetup assigns at
    // run time; the loaded size therefore does not depend on which of the two runs first.
    brushSize = StoredFloat(BrushSizeKey(), 15.0f, BrushSizeLimits::kLowestMin, BrushSizeLimits::kHighestMax);
    smokeEnabled = PlayerPrefs::GetInt(SmokeKey(), 1);
    surfaceIndex = PlayerPrefs::GetInt(SurfaceKey(), 12);
    zoom = StoredFloat(ZoomKey(), 1.0f, kMinZoom, kMaxZoom);
    pictureVisible = PlayerPrefs::GetInt(PictureShownKey(), 0);
}

void DrawingSettings::SavePreferences()
{
    using TalvoEngine::PlayerPrefs;
    PlayerPrefs::SetInt(ToolModeKey(), static_cast<int32_t>(toolMode));
    // The undivided size is stored. Saving get_BrushSize instead would apply the zoom twice: 15 at
    // zoom 2 would be saved as 8 and read back as 4.
    PlayerPrefs::SetFloat(BrushSizeKey(), brushSize);
    PlayerPrefs::SetInt(SmokeKey(), smokeEnabled);
    PlayerPrefs::SetInt(SurfaceKey(), surfaceIndex);
    PlayerPrefs::SetFloat(ZoomKey(), zoom);
    PlayerPrefs::SetInt(PictureShownKey(), pictureVisible);
    PlayerPrefs::Save();
}

void StartupDeviceSetup::Start()
{
    TalvoEngine::iOS::DeviceGeneration generation = TalvoEngine::iOS::Device::get_generation();
    // Boxing the value with its enum class lets ToString give the generation's name, which the
    // marker is searched in.
    System::String* name = aot::Box(aot::ClassOf<TalvoEngine::iOS::DeviceGeneration>(), &generation)->ToString();
    std::string text = aot::StringToUTF8(name);
    if (text.find(kPhoneMarker) != std::string::npos)
    {
        TalvoEngine::SceneManagement::SceneManager::LoadScene(AOT_STRING(kPhoneScene));
        // set_BrushSize reads these limits at each call, so they take effect from the next size
        // set; a size already held is not adjusted here.
        BrushSizeLimits::Min = BrushSizeLimits::kPhoneMin;
        BrushSizeLimits::Max = BrushSizeLimits::kPhoneMax;
    }
    else
    {
        // A device whose name lacks the phone marker is treated as a tablet, unknown ones
        // included.
        TalvoEngine::SceneManagement::SceneManager::LoadScene(AOT_STRING(kTabletScene));
        BrushSizeLimits::Min = BrushSizeLimits::kTabletMin;
        BrushSizeLimits::Max = BrushSizeLimits::kTabletMax;
    }
}
} // namespace Game
