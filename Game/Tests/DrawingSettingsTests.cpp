// The drawing settings: defaults, stored values, the brush size as seen at the zoom,
// clamps, events in order; the start-up choice of brush limits by device.
#include "Game/Tests/GameTestSupport.h"

#include <cmath>
#include <limits>
#include <map>

using namespace GameTests;
using Game::DrawingSettings;

namespace
{
// The handlers capture nothing, so they reach the log through this function. The log outlives a
// test, which is why ListenedSettings empties it before it subscribes.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Subscribes one logger to each of the seven events. They all write to one log, so a test can
// compare the order and number of calls across different events. Call it once per test: a second
// call on the same instance would register the loggers again and double every line.
DrawingSettings* ListenedSettings()
{
    Heard().clear();
    DrawingSettings* settings = DrawingSettings::get_Instance();
    // std::to_string prints a float with six decimals, so a size of 16 is logged as "brush
    // 16.000000".
    settings->add_BrushSizeChanged(aot::MakeDelegate<Game::FloatHandler>([](float v) { Heard().push_back("brush " + std::to_string(v)); }));
    settings->add_ZoomChanged(aot::MakeDelegate<Game::FloatHandler>([](float v) { Heard().push_back("zoom " + std::to_string(v)); }));
    settings->add_ToolModeChanged(
        aot::MakeDelegate<Game::ToolModeHandler>([](Game::DrawingToolMode v) { Heard().push_back("tool " + std::to_string(static_cast<int>(v))); }));
    settings->add_SmokeEnabledChanged(aot::MakeDelegate<Game::BoolHandler>([](bool v) { Heard().push_back(v ? "smoke on" : "smoke off"); }));
    settings->add_SurfaceIndexChanged(aot::MakeDelegate<Game::IntHandler>([](int32_t v) { Heard().push_back("surface " + std::to_string(v)); }));
    // A null picture would be logged with id 0, which GameWorld::NextId never gives out, so it
    // could not be mistaken for a real texture.
    settings->add_PictureChanged(aot::MakeDelegate<Game::TextureHandler>([](TalvoEngine::Texture2D* t) {
        Heard().push_back("picture " + std::to_string(t != nullptr ? t->m_InstanceID : 0));
    }));
    settings->add_PictureVisibleChanged(aot::MakeDelegate<Game::BoolHandler>([](bool v) { Heard().push_back(v ? "shown" : "hidden"); }));
    return settings;
}
} // namespace

// GameWorld::Reset drops the settings instance before each test, so the first get_Instance call in
// a test is the one that loads the stored values. Preferences have to be in place before that
// call.
class DrawingSettingsTest : public GameTest
{
};

TEST_F(DrawingSettingsTest, FirstRunGivesTheDefaults)
{
    DrawingSettings* settings = DrawingSettings::get_Instance();
    EXPECT_EQ(settings, DrawingSettings::get_Instance());
    EXPECT_EQ(settings->get_ToolMode(), Game::DrawingToolMode::TipLine);
    EXPECT_EQ(settings->brushSize, 15.0f);
    // At zoom 1 the raw size and the size seen agree: 15 / 1 is 15.
    EXPECT_EQ(settings->get_BrushSize(), 15.0f);
    EXPECT_TRUE(settings->get_SmokeEnabled());
    EXPECT_EQ(settings->get_SurfaceIndex(), 12);
    EXPECT_EQ(settings->get_Zoom(), 1.0f);
    EXPECT_EQ(settings->get_Picture(), nullptr);
    EXPECT_FALSE(settings->get_PictureVisible());
    // Raising with only the built-in handler is fine.
    settings->set_SurfaceIndex(3);
    settings->set_Picture(nullptr);
}

TEST_F(DrawingSettingsTest, BrushSizeIsTheRawSizeAtTheZoomRoundedHalvesToEven)
{
    struct Case
    {
        float raw, zoom, seen;
    };
    // The halves are what tell the rounding apart: 15 / 2 = 7.5 gives 8, but 13 / 2 = 6.5 gives 6
    // and 5 / 2 = 2.5 gives 2, where rounding halves up would give 7 and 3. 14 / 1.5 is about 9.33
    // and gives 9.
    for (Case c : {Case{15, 2, 8}, Case{13, 2, 6}, Case{15, 1, 15}, Case{5, 2, 2}, Case{7, 2, 4}, Case{14, 1.5f, 9}, Case{16, 1.6f, 10}})
    {
        DrawingSettings* settings = DrawingSettings::get_Instance();
        // The fields are written directly to get past the setters: raw sizes 5 and 7 lie below the
        // minimum of 8 and set_BrushSize would raise them.
        settings->brushSize = c.raw;
        settings->zoom = c.zoom;
        EXPECT_EQ(settings->get_BrushSize(), c.seen) << c.raw << " at zoom " << c.zoom;
    }
}

TEST_F(DrawingSettingsTest, SettersClampRaiseEvenForTheSameValueAndNeverSave)
{
    DrawingSettings* settings = ListenedSettings();
    // The limits after a reset are 8 and 16, so 20 is heard as 16 and 3 as 8. Zoom is held between
    // 1 and 2: 0.5 becomes 1 and 2.7 becomes 2.
    settings->set_BrushSize(20.0f);
    settings->set_BrushSize(3.0f);
    settings->set_Zoom(0.5f);
    settings->set_Zoom(2.7f);
    // The value is already 2 here and the event still comes, so a handler can't take a call as
    // proof of a change.
    settings->set_Zoom(2.7f);
    settings->set_ToolMode(static_cast<Game::DrawingToolMode>(7)); // stored as it is
    settings->set_SmokeEnabled(false);
    settings->set_SurfaceIndex(-4);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"brush 16.000000", "brush 8.000000", "zoom 1.000000", "zoom 2.000000", "zoom 2.000000", "tool 7",
                                                 "smoke off", "surface -4"}));
    EXPECT_EQ(settings->smokeEnabled, 0);
    EXPECT_EQ(static_cast<int>(settings->get_ToolMode()), 7);
    EXPECT_EQ(GameWorld::PrefsSaves(), 0);
    EXPECT_TRUE(GameWorld::IntPrefs().empty());

    // A phone's limits.
    Game::BrushSizeLimits::Min = 6.0f;
    Game::BrushSizeLimits::Max = 14.0f;
    Heard().clear();
    // The same instance now clamps 20 to 14 and 3 to 6: the limits are read at each call and not
    // kept from when the settings were made.
    settings->set_BrushSize(20.0f);
    settings->set_BrushSize(3.0f);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"brush 14.000000", "brush 6.000000"}));
}

TEST_F(DrawingSettingsTest, APictureIsShownAfterItIsAnnouncedAndANullOrDestroyedOneChangesNothing)
{
    DrawingSettings* settings = ListenedSettings();
    settings->set_Picture(nullptr);
    auto* gone = GameWorld::MakeAsset<TalvoEngine::Texture2D>("gone");
    // Clearing the native pointer gives the wrapper the state GameWorld's MarkDestroyed leaves
    // behind: the managed object is still there, its engine object is gone.
    gone->m_CachedPtr = nullptr;
    settings->set_Picture(gone);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(settings->get_Picture(), nullptr);

    auto* photo = GameWorld::MakeAsset<TalvoEngine::Texture2D>("photo");
    settings->set_Picture(photo);
    // One call raises two events, and the picture comes first, so a handler that reacts to "shown"
    // runs after the new picture has been announced.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"picture " + std::to_string(photo->m_InstanceID), "shown"}));
    EXPECT_EQ(settings->get_Picture(), photo);
    EXPECT_TRUE(settings->get_PictureVisible());
}

TEST_F(DrawingSettingsTest, RemovingAHandlerTakesOutOneRegistration)
{
    DrawingSettings* settings = DrawingSettings::get_Instance();
    static int calls = 0;
    // The counter is static so that the handler needs no capture; it is set back here because it
    // keeps its value if the test is run again in the same process.
    calls = 0;
    auto* handler = aot::MakeDelegate<Game::IntHandler>([](int32_t) { ++calls; });
    settings->add_SurfaceIndexChanged(handler);
    // The same delegate is now registered twice. Taking out one leaves a count of 1 after one
    // change; removing both would leave 0 and removing none 2.
    settings->add_SurfaceIndexChanged(handler);
    settings->remove_SurfaceIndexChanged(handler);
    settings->set_SurfaceIndex(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(DrawingSettingsTest, StoredValuesAreLoadedUnclampedAndSavedUnderTheSameKeys)
{
    // A tablet's brush size on a phone, whose limits are 6 to 14: it stays until set.
    Game::BrushSizeLimits::Min = Game::BrushSizeLimits::kPhoneMin;
    Game::BrushSizeLimits::Max = Game::BrushSizeLimits::kPhoneMax;
    // These have to be stored before get_Instance below, which reads them while making the
    // instance.
    GameWorld::IntPrefs() = {{"DrawingToolMode", 2}, {"DrawingSmoke", 0}, {"DrawingSurface", 40}, {"DrawingPictureShown", 1}};
    GameWorld::FloatPrefs() = {{"DrawingBrushSize", 16.0f}, {"DrawingZoom", 1.75f}};
    DrawingSettings* settings = DrawingSettings::get_Instance();
    EXPECT_EQ(settings->get_ToolMode(), Game::DrawingToolMode::Dots);
    // 16 is above the phone's maximum of 14 and is kept, as loading does not apply the device's
    // limits.
    EXPECT_EQ(settings->brushSize, 16.0f);
    EXPECT_EQ(settings->get_Zoom(), 1.75f);
    EXPECT_EQ(settings->get_BrushSize(), 9.0f); // 16 / 1.75 rounds to 9
    EXPECT_FALSE(settings->get_SmokeEnabled());
    EXPECT_EQ(settings->get_SurfaceIndex(), 40);
    EXPECT_TRUE(settings->get_PictureVisible());
    // Only the shown flag is stored, not the picture, so after a load the flag can be true with no
    // picture set.
    EXPECT_EQ(settings->get_Picture(), nullptr);

    // With the stores emptied, every key found below must have been written by SavePreferences and
    // can't be left from the load.
    GameWorld::IntPrefs().clear();
    GameWorld::FloatPrefs().clear();
    // The zoom differs from the loaded 1.75, which shows that the current value is saved. The
    // brush size was not set and goes back as 16.
    settings->set_Zoom(1.5f);
    settings->SavePreferences();
    EXPECT_EQ(GameWorld::IntPrefs(),
              (std::map<std::string, int32_t>{{"DrawingToolMode", 2}, {"DrawingSmoke", 0}, {"DrawingSurface", 40}, {"DrawingPictureShown", 1}}));
    EXPECT_EQ(GameWorld::FloatPrefs(), (std::map<std::string, float>{{"DrawingBrushSize", 16.0f}, {"DrawingZoom", 1.5f}}));
    EXPECT_EQ(GameWorld::PrefsSaves(), 1);
}

// What no run of the game can have stored (a brush size or zoom that is not a number,
// endless, zero, or beyond every limit the game sets) is damage: it reads as missing, the
// default holds, and the default is what is saved back.
TEST_F(DrawingSettingsTest, StoredSizesAndZoomsTheGameCannotWriteReadAsMissing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float brush, zoom;
        float loadedBrush, loadedZoom;
    };
    // A stored brush size is accepted from 6, the phone's minimum, to 16, the tablet's maximum,
    // whatever the current device, and a zoom from 1 to 2. So 5.9 and 16.1 fall back to 15, while
    // 6 is kept even though the limits in force start at 8.
    const Case cases[] = {
        {nan, nan, 15, 1}, {inf, -inf, 15, 1}, {0, 0, 15, 1}, {-8, -1.5f, 15, 1},
        {5.9f, 0.99f, 15, 1}, {16.1f, 2.01f, 15, 1}, {20, 3, 15, 1},
        // The edges of what the game stores are kept.
        {6, 1, 6, 1}, {16, 2, 16, 2}, {14, 1.5f, 14, 1.5f},
    };
    for (const Case& c : cases)
    {
        // The world is not reset between cases, so the instance has to go for the next
        // get_Instance to load again.
        DrawingSettings::ResetInstance();
        GameWorld::FloatPrefs() = {{"DrawingBrushSize", c.brush}, {"DrawingZoom", c.zoom}};
        DrawingSettings* settings = DrawingSettings::get_Instance();
        EXPECT_EQ(settings->brushSize, c.loadedBrush) << c.brush;
        EXPECT_EQ(settings->get_Zoom(), c.loadedZoom) << c.zoom;
        // The smallest size the accepted ranges allow is 6 at zoom 2, which is seen as 3.
        EXPECT_TRUE(std::isfinite(settings->get_BrushSize()) && settings->get_BrushSize() >= 3.0f) << c.brush << " at " << c.zoom;
        settings->SavePreferences();
        EXPECT_EQ(GameWorld::FloatPrefs(), (std::map<std::string, float>{{"DrawingBrushSize", c.loadedBrush}, {"DrawingZoom", c.loadedZoom}}));
    }
}

TEST_F(DrawingSettingsTest, StartupPicksTheLimitsAndSceneByDeviceFamily)
{
    struct Case
    {
        TalvoEngine::iOS::DeviceGeneration generation;
        const char* scene;
        float min, max;
    };
    using TalvoEngine::iOS::DeviceGeneration;
    // The phone comes first: it moves the limits away from the 8 and 16 a reset leaves, so the
    // tablet case passes only if Start really writes them. An unknown device is treated as a
    // tablet.
    for (Case c : {Case{DeviceGeneration::IPhoneGeneration8, "WorkshopPhone", 6, 14}, Case{DeviceGeneration::IPadGeneration10, "Workshop", 8, 16},
                   Case{DeviceGeneration::Unknown, "Workshop", 8, 16}})
    {
        // Scene names are appended to the log, so without this the next case would also see the
        // last one's scene.
        GameWorld::LoadedScenes().clear();
        GameWorld::DeviceGeneration() = static_cast<int32_t>(c.generation);
        auto* setup = GameWorld::MakeWithComponent<Game::StartupDeviceSetup>("Setup");
        // Making the component runs Awake but not Start, so Start is sent by hand, after the
        // device generation is set.
        GameWorld::SendMessage(setup, "Start");
        EXPECT_EQ(GameWorld::LoadedScenes(), std::vector<std::string>{c.scene});
        EXPECT_EQ(Game::BrushSizeLimits::Min, c.min);
        EXPECT_EQ(Game::BrushSizeLimits::Max, c.max);
    }
}
