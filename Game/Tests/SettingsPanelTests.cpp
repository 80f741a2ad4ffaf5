// The settings panel: opening and closing, a picture from the album, the screenshot handed
// to the share sheet with the panel's own controls hidden for the frame that is read.
#include "Game/Tests/GameTestSupport.h"

#include <fstream>

#include "Game/SettingsPanel.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Platform/NativeUtilities/NativeUtilities.h"

using namespace GameTests;
using ManagedTests::Stub;
using TalvoEngine::Rect;
using TalvoEngine::Texture2D;

namespace
{
// One entry per texture creation the stub sees, with the arguments as the engine call passed them.
// The mipmap flag stays an int32_t because managed booleans reach the stubs in that form.
struct MadeTexture
{
    int32_t width, height;
    TalvoEngine::TextureFormat format;
    int32_t mipmap;
};

// Stands in for the engine with stubs that write what they receive into the vectors below, so a
// test can check the arguments and also the order of calls. The panel is fully wired and started
// before a test body runs.
class SettingsPanelTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        nativeutils::Reset();
        // The settings are reached through a shared instance, so it is reset before get_Instance
        // is called further down and again in TearDown. Otherwise the choices of one test would
        // carry over into the next.
        Game::DrawingSettings::ResetInstance();
        Game::NativeUtilities::ImagePicked = nullptr;
        // Assigned for each test because the size lives in function statics that outlast the
        // fixture, and the sharing test turns the screen to 768 by 1024.
        ScreenWidth() = 1024;
        ScreenHeight() = 768;
        // The lambda asks ScreenWidth() at call time instead of holding a number, so a test can
        // change the size after Start and the panel sees the new one.
        Stub<"TalvoEngine.Screen::get_width()", int32_t()>::Set([] { return ScreenWidth(); });
        Stub<"TalvoEngine.Screen::get_height()", int32_t()>::Set([] { return ScreenHeight(); });
        Stub<"TalvoEngine.Texture2D::Internal_Create(TalvoEngine.Texture2D,System.Int32,System.Int32,TalvoEngine."
             "TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
             void(Texture2D*, int32_t, int32_t, TalvoEngine::TextureFormat, int32_t, int32_t, intptr_t)>::
            Set([this](Texture2D* self, int32_t w, int32_t h, TalvoEngine::TextureFormat format, int32_t mip, int32_t, intptr_t) {
                GameWorld::BindNew(self, "Texture");
                // The size is kept with the texture's world entry, which is where the width stub
                // looks it up when get_width is called.
                GameWorld::Of(self).width = w;
                GameWorld::Of(self).height = h;
                made.push_back({w, h, format, mip});
            });
        Stub<"TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)", int32_t(TalvoEngine::Texture*)>::Set(
            [](TalvoEngine::Texture* t) { return GameWorld::Of(t).width; });
        // Records the call without switching anything. The order and the flags in enabledCalls are
        // therefore what a test has to go by, not the state of the behaviour.
        Stub<"TalvoEngine.Behaviour::set_enabled(System.Boolean)", void(TalvoEngine::Behaviour*, int32_t)>::Set(
            [this](TalvoEngine::Behaviour* behaviour, int32_t on) {
                enabledCalls.push_back({behaviour->m_InstanceID, on != 0});
            });
        Stub<"TalvoEngine.Texture2D::INTERNAL_CALL_ReadPixels(TalvoEngine.Texture2D,TalvoEngine.Rect&,System.Int32,System."
             "Int32,System.Boolean)",
             void(Texture2D*, Rect*, int32_t, int32_t, int32_t)>::Set([this](Texture2D* target, Rect* source, int32_t x, int32_t y, int32_t) {
            // The rectangle is copied, since the pointer belongs to the caller. Storing the number
            // of enabled calls so far places the read in the sequence: with two hidden controls, 2
            // means both were switched off and neither is back on.
            reads.push_back({target->m_InstanceID, *source, x, y, enabledCalls.size()});
        });
        Stub<"TalvoEngine.Texture2D::Apply(System.Boolean,System.Boolean)", void(Texture2D*, int32_t, int32_t)>::Set(
            [this](Texture2D*, int32_t, int32_t) { ++applies; });

        panel = GameWorld::MakeWithComponent<Game::SettingsPanel>("Settings Panel");
        panel->busyBlocker = aot::New<TalvoEngine::GameObject>(System::String::New("Busy"));
        panel->busyBlocker->SetActive(false);
        panel->mainControls = aot::New<TalvoEngine::GameObject>(System::String::New("Main Controls"));
        panel->hiddenDuringCapture = aot::Array<TalvoEngine::Behaviour*>::New(2);
        // Panels serve here simply as behaviours with an instance id. They are not sent Start, so
        // they add no texture to made.
        for (int32_t i = 0; i < 2; ++i)
            (*panel->hiddenDuringCapture)[i] = GameWorld::MakeWithComponent<Game::SettingsPanel>("Hidden");
        panel->brushSlider = GameWorld::MakeWithComponent<TalvoEngine::UI::Slider>("Brush");
        panel->toolToggle0 = GameWorld::MakeWithComponent<TalvoEngine::UI::Toggle>("Tip Line");
        panel->toolToggle1 = GameWorld::MakeWithComponent<TalvoEngine::UI::Toggle>("Finger Line");
        panel->toolToggle2 = GameWorld::MakeWithComponent<TalvoEngine::UI::Toggle>("Dots");
        panel->smokeToggle = GameWorld::MakeWithComponent<TalvoEngine::UI::Toggle>("Smoke");
        panel->pictureToggle = GameWorld::MakeWithComponent<TalvoEngine::UI::Toggle>("Picture");
        settings = Game::DrawingSettings::get_Instance();
        // The stored choices the panel starts from.
        settings->toolMode = Game::DrawingToolMode::FingerLine;
        // Lies halfway along the slider's range of 8 to 16: (12 - 8) / (16 - 8) = 0.5, a value the
        // float comparison can match exactly.
        settings->brushSize = 12.0f;
        // Smoke is off while the picture is on, so a panel that mixed up the two toggles would
        // fail the start test.
        settings->smokeEnabled = 0;
        settings->pictureVisible = 1;
        // Comes last because Start makes the screen texture through the stubs and copies the
        // settings into the controls, so the stubs, the controls and the stored choices must all
        // be in place.
        GameWorld::SendMessage(panel, "Start");
    }
    void TearDown() override
    {
        nativeutils::Reset();
        Game::NativeUtilities::ImagePicked = nullptr;
        Game::DrawingSettings::ResetInstance();
        GameTest::TearDown();
    }
    // A static behind a function gives the captureless screen stubs something to read without a
    // fixture pointer. It is zero until SetUp assigns it.
    static int32_t& ScreenWidth()
    {
        static int32_t s_Width;
        return s_Width;
    }
    static int32_t& ScreenHeight()
    {
        static int32_t s_Height;
        return s_Height;
    }
    // An album holding one file.
    void AlbumWith(const char* name)
    {
        std::filesystem::create_directories(m_Folder / "album");
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before a pick can read it.
        std::ofstream(m_Folder / "album" / name, std::ios::binary) << "image bytes";
        nativeutils::Configure({(m_Folder / "album").string(), ""});
    }
    void LoadImageAnswers(bool decoded)
    {
        // Calling this again replaces the answer, which the loop over failed picks relies on. The
        // bytes are kept in loaded so a test can tell which file reached the decoder.
        Stub<"TalvoEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)", int32_t(Texture2D*, aot::Array<uint8_t>*, int32_t)>::Set(
            [this, decoded](Texture2D* self, aot::Array<uint8_t>* bytes, int32_t) {
                loaded = std::string(bytes->begin(), bytes->end());
                // The size is set even when the answer is a refusal, so the return value is the
                // one sign of failure the panel gets from this call.
                GameWorld::Of(self).width = 640;
                GameWorld::Of(self).height = 480;
                return decoded ? 1 : 0;
            });
    }

    struct Read
    {
        int32_t texture;
        Rect source;
        int32_t x, y;
        // Length of enabledCalls at the moment of the read, which ties the two separate records
        // into one order.
        size_t enabledCallsBefore;
    };
    Game::SettingsPanel* panel = nullptr;
    Game::DrawingSettings* settings = nullptr;
    std::vector<MadeTexture> made;
    // Instance id and new state, in call order. Hiding and showing again both land here, so one
    // capture of two controls leaves four entries.
    std::vector<std::pair<int32_t, bool>> enabledCalls;
    std::vector<Read> reads;
    int32_t applies = 0;
    std::string loaded;
};
} // namespace

TEST_F(SettingsPanelTest, StartMakesAnRgbScreenTextureOfTheScreenSize)
{
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].width, 1024);
    EXPECT_EQ(made[0].height, 768);
    EXPECT_EQ(made[0].format, TalvoEngine::TextureFormat::RGB24);
    EXPECT_EQ(made[0].mipmap, 0);
    ASSERT_NE(panel->screenTexture, nullptr);
    // Goes through the width stub, so it also shows that the texture the panel kept is one that
    // was created with the screen's width.
    EXPECT_EQ(panel->screenTexture->get_width(), 1024);
}

TEST_F(SettingsPanelTest, TheControlsStartFromTheSettingsAndWriteThemBack)
{
    EXPECT_EQ(panel->brushSlider->get_value(), 0.5f) << "size 12 between 8 and 16";
    EXPECT_FALSE(panel->toolToggle0->get_isOn());
    EXPECT_TRUE(panel->toolToggle1->get_isOn()) << "only the current mode's toggle";
    EXPECT_FALSE(panel->toolToggle2->get_isOn());
    EXPECT_FALSE(panel->smokeToggle->get_isOn());
    EXPECT_TRUE(panel->pictureToggle->get_isOn());

    panel->brushSlider->set_value(1.0f);
    // The test calls the handler itself after moving the control, here and for the toggles below.
    // At 1.0 the size is 8 + 1.0 * (16 - 8) = 16.
    panel->OnBrushSliderChanged();
    EXPECT_EQ(settings->brushSize, 16.0f) << "the raw size";
    // The mode starts as FingerLine, so choosing Dots and then TipLine makes both calls change
    // something.
    panel->SelectToolMode2();
    EXPECT_EQ(settings->get_ToolMode(), Game::DrawingToolMode::Dots);
    panel->SelectToolMode0();
    EXPECT_EQ(settings->get_ToolMode(), Game::DrawingToolMode::TipLine);
    panel->smokeToggle->set_isOn(true);
    panel->OnSmokeToggleChanged();
    EXPECT_TRUE(settings->get_SmokeEnabled());
    panel->pictureToggle->set_isOn(false);
    panel->OnPictureToggleChanged();
    EXPECT_FALSE(settings->get_PictureVisible());
}

TEST_F(SettingsPanelTest, OpeningAndClosingSwitchTheMainControlsRaiseTheEventsAndCloseSaves)
{
    std::vector<std::string> heard;
    panel->add_Opened(aot::MakeDelegate<Game::PanelHandler>([&heard] { heard.push_back("opened"); }));
    panel->add_Closed(aot::MakeDelegate<Game::PanelHandler>([&heard] { heard.push_back("closed"); }));
    settings->set_ToolMode(Game::DrawingToolMode::Dots);
    // Counted after the tool mode is set, so a save made by the setter itself could not be
    // mistaken for the one that Close must make.
    int32_t savesBefore = GameWorld::PrefsSaves();

    panel->Open();
    EXPECT_FALSE(panel->mainControls->get_activeSelf());
    EXPECT_EQ(GameWorld::PrefsSaves(), savesBefore) << "opening stores nothing";
    panel->Close();
    EXPECT_TRUE(panel->mainControls->get_activeSelf());
    EXPECT_EQ(heard, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_EQ(GameWorld::PrefsSaves(), savesBefore + 1);
    // Dots is stored as the number 2, and it was chosen before the panel opened, so Close writes
    // the current settings and not just changes made while open.
    EXPECT_EQ(GameWorld::IntPrefs()["DrawingToolMode"], 2);

    panel->Hide();
    EXPECT_FALSE(panel->get_gameObject()->get_activeSelf());
}

TEST_F(SettingsPanelTest, APickedPictureBecomesThePictureAndShowsIt)
{
    AlbumWith("photo.jpg");
    LoadImageAnswers(true);
    // The setting and its toggle both start off, so finding them on afterwards can be put down to
    // the pick.
    settings->pictureVisible = 0;
    panel->pictureToggle->set_isOn(false);
    panel->PickPicture();
    EXPECT_EQ(loaded, "image bytes") << "the album's file is decoded";
    ASSERT_NE(settings->get_Picture(), nullptr);
    EXPECT_EQ(settings->get_Picture()->get_width(), 640);
    EXPECT_TRUE(settings->get_PictureVisible());
    EXPECT_TRUE(panel->pictureToggle->get_isOn());
    EXPECT_FALSE(panel->busyBlocker->get_activeSelf());
    EXPECT_EQ(Game::NativeUtilities::ImagePicked, nullptr) << "the handler lives for one pick only";
}

TEST_F(SettingsPanelTest, ACancelledOrUndecodablePickChangesNothingAndReleasesTheBlocker)
{
    struct Case
    {
        const char* what;
        bool album;
        bool decoded;
    };
    // Each case fails for one reason. The cancelled pick has a decoder that would accept, and the
    // refused image does come from an album, so neither result can hide behind the other.
    const Case cases[] = {{"cancelled: no image in the album", false, true}, {"an image the decoder refuses", true, false}};
    for (const Case& c : cases)
    {
        // Clears the album configured by an earlier case. The folder may stay on disk, but the
        // picker is pointed at it again only when the case asks for an album.
        nativeutils::Reset();
        if (c.album)
            AlbumWith("broken.png");
        LoadImageAnswers(c.decoded);
        settings->pictureVisible = 0;
        panel->pictureToggle->set_isOn(false);
        panel->PickPicture();
        EXPECT_EQ(settings->get_Picture(), nullptr) << c.what;
        EXPECT_FALSE(panel->pictureToggle->get_isOn()) << c.what;
        EXPECT_FALSE(settings->get_PictureVisible()) << c.what;
        EXPECT_FALSE(panel->busyBlocker->get_activeSelf()) << c.what;
        EXPECT_EQ(Game::NativeUtilities::ImagePicked, nullptr) << c.what;
        // A picture that cannot be shown says so; a cancelled pick says nothing.
        const bool told = !GameWorld::Log().empty() &&
                          GameWorld::Log().back().find(Game::NativeUtilities::kUnreadablePicture) != std::string::npos;
        // The message is expected exactly when decoding fails: false for the cancelled case, whose
        // decoder accepts, and true for the refused image.
        EXPECT_EQ(told, !c.decoded) << c.what;
        // Emptied so the next case cannot find this one's message as the last entry.
        GameWorld::Log().clear();
    }
}

TEST_F(SettingsPanelTest, SharingReadsTheScreenWithTheHiddenControlsOffForThatFrameOnly)
{
    System::Collections::IEnumerator* capture = nullptr;
    // Keeps the inner routine instead of running it, so the test can step the capture by hand and
    // look at the state between frames.
    Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
         TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
        [&](TalvoEngine::MonoBehaviour*, System::Object* routine) -> TalvoEngine::Coroutine* {
            capture = aot::CastClass<System::Collections::IEnumerator*>(routine);
            return nullptr;
        });
    // Three known bytes take the place of a real encoding, and finding them in the share at the
    // end shows that the encoded screenshot is what was handed over.
    Stub<"TalvoEngine.Texture2D::EncodeToPNG()", aot::Array<uint8_t>*(Texture2D*)>::Set([](Texture2D*) {
        auto* png = aot::Array<uint8_t>::New(3);
        (*png)[0] = 'P';
        (*png)[1] = 'N';
        (*png)[2] = 'G';
        return png;
    });
    // The screen turned after the panel started: the old texture takes the new screen's read.
    ScreenWidth() = 768;
    ScreenHeight() = 1024;

    System::Collections::IEnumerator* share = panel->ShareRoutine();
    // The first step of the outer routine starts the capture through the stub above, which is what
    // fills in the capture pointer.
    ASSERT_TRUE(share->MoveNext()) << "waits for the capture";
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(capture->MoveNext());
    EXPECT_NE(aot::As<TalvoEngine::WaitForEndOfFrame*>(capture->get_Current()), nullptr);
    EXPECT_TRUE(panel->busyBlocker->get_activeSelf());
    EXPECT_TRUE(enabledCalls.empty()) << "nothing hidden before the first frame ends";
    // The second step switches the controls off and then waits for another frame end. Reading
    // straight away would still pick up the frame drawn with the controls in it.
    ASSERT_TRUE(capture->MoveNext());
    EXPECT_NE(aot::As<TalvoEngine::WaitForEndOfFrame*>(capture->get_Current()), nullptr);
    ASSERT_EQ(enabledCalls.size(), 2u);
    EXPECT_TRUE(reads.empty()) << "the frame with the controls hidden is not drawn yet";
    // The last step does the read, switches the controls back on and releases the blocker, all
    // without a further wait.
    EXPECT_FALSE(capture->MoveNext());

    const auto hidden = panel->hiddenDuringCapture;
    std::vector<std::pair<int32_t, bool>> expected = {{(*hidden)[0]->m_InstanceID, false}, {(*hidden)[1]->m_InstanceID, false},
                                                      {(*hidden)[0]->m_InstanceID, true}, {(*hidden)[1]->m_InstanceID, true}};
    EXPECT_EQ(enabledCalls, expected);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].enabledCallsBefore, 2u) << "read while hidden";
    // The texture made in Start is used again, although it was created at 1024 by 768 and the read
    // covers 768 by 1024.
    EXPECT_EQ(reads[0].texture, panel->screenTexture->m_InstanceID);
    EXPECT_EQ(reads[0].source.get_width(), 768.0f);
    EXPECT_EQ(reads[0].source.get_height(), 1024.0f);
    EXPECT_EQ(reads[0].x, 0);
    EXPECT_EQ(reads[0].y, 0);
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(panel->busyBlocker->get_activeSelf());
    EXPECT_EQ(nativeutils::GetShareCount(), 0) << "shared only once the capture is over";

    // Resuming the outer routine after the capture has finished does the encoding and the share,
    // and then it ends.
    EXPECT_FALSE(share->MoveNext());
    EXPECT_EQ(nativeutils::GetShareCount(), 1);
    EXPECT_EQ(nativeutils::GetLastShare().text, "");
    EXPECT_EQ(nativeutils::GetLastShare().png, (std::vector<uint8_t>{'P', 'N', 'G'}));
}
