// The first-run guide: shown once, each hint taken away by the action it asks for.
#include "Game/Tests/ToolScene.h"

#include "Game/FirstRunGuide.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace GameTests;
using ManagedTests::Stub;

namespace
{
// Puts a guide with four hidden hints and two first-run objects on top of the tool scene. Tests
// drive it through the tool's and controller's events and the settings panel, and read the result
// from Hints and ObjectsActive.
class FirstRunGuideTest : public ToolTest
{
protected:
    void SetUp() override
    {
        // The base goes first because lineTool, given to the guide below, comes from it.
        ToolTest::SetUp();
        // Coroutines are collected and not run, so a test steps through one itself with MoveNext
        // and no real time passes.
        Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
             TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
            [this](TalvoEngine::MonoBehaviour*, System::Object* routine) -> TalvoEngine::Coroutine* {
                started.push_back(aot::CastClass<System::Collections::IEnumerator*>(routine));
                return nullptr;
            });
        panel = GameWorld::MakeWithComponent<Game::SettingsPanel>("Settings Panel");
        panel->mainControls = aot::New<TalvoEngine::GameObject>(System::String::New("Main Controls"));
        guide = GameWorld::MakeWithComponent<Game::FirstRunGuide>("First Run Guide");
        guide->lineTool = lineTool;
        guide->settingsPanel = panel;
        guide->firstRunObjects = Objects("Arrow", 2);
        guide->hints = Objects("Hint", 4);
        // All hints start hidden, so a 1 in Hints is the guide's doing.
        for (TalvoEngine::GameObject* hint : *guide->hints)
            hint->SetActive(false);
    }
    static aot::Array<TalvoEngine::GameObject*>* Objects(const char* name, int32_t count)
    {
        auto* objects = aot::Array<TalvoEngine::GameObject*>::New(count);
        for (int32_t i = 0; i < count; ++i)
            (*objects)[i] = aot::New<TalvoEngine::GameObject>(System::String::New(name));
        return objects;
    }
    // Which hints show, as a string of 0 and 1.
    std::string Hints()
    {
        // "0100" means that only the second hint shows. The array is read from the current guide
        // at each call, so this follows a test that replaces the guide or its hints.
        std::string shown;
        for (TalvoEngine::GameObject* hint : *guide->hints)
            shown += hint->get_activeSelf() ? '1' : '0';
        return shown;
    }
    // True only if every object is in the given state. With one on and one off, both
    // ObjectsActive(true) and ObjectsActive(false) are false, so one is not the negation of the
    // other.
    bool ObjectsActive(bool on)
    {
        for (TalvoEngine::GameObject* object : *guide->firstRunObjects)
            if (object->get_activeSelf() != on)
                return false;
        return true;
    }
    void StrokeEnds() { lineTool->strokeEnded->Invoke(); }
    void PointerUsed() { controller->pointerUsed->Invoke(); }

    Game::SettingsPanel* panel = nullptr;
    Game::FirstRunGuide* guide = nullptr;
    std::vector<System::Collections::IEnumerator*> started;
};
} // namespace

TEST_F(FirstRunGuideTest, TheGuideShowsOnTheFirstRunOnlyAndMarksItSeenAtOnce)
{
    // Counted from here, so saves made during set-up don't matter.
    int32_t saves = GameWorld::PrefsSaves();
    GameWorld::SendMessage(guide, "Start");
    EXPECT_EQ(Hints(), "1000");
    EXPECT_TRUE(ObjectsActive(true));
    EXPECT_EQ(GameWorld::IntPrefs()[Game::FirstRunGuide::kSeenKey], 1);
    EXPECT_EQ(GameWorld::PrefsSaves(), saves + 1) << "saved before the guide has run";

    // The next run: the scene's objects as they were stored.
    guide = GameWorld::MakeWithComponent<Game::FirstRunGuide>("First Run Guide");
    guide->lineTool = lineTool;
    guide->settingsPanel = panel;
    guide->firstRunObjects = Objects("Arrow", 2);
    guide->hints = Objects("Hint", 4);
    for (TalvoEngine::GameObject* hint : *guide->hints)
        hint->SetActive(false);
    // The empty handler drops the first guide's subscription and leaves StrokeEnds something to
    // invoke when the new guide adds nothing.
    lineTool->strokeEnded = aot::MakeDelegate<Game::StrokeEndedHandler>([] {}); // a new run's tool
    // The stored seen key is still 1 from the first guide, and that alone makes this a later run.
    GameWorld::SendMessage(guide, "Start");
    EXPECT_EQ(Hints(), "0000");
    EXPECT_TRUE(ObjectsActive(false));
    StrokeEnds();
    EXPECT_EQ(Hints(), "0000") << "a later run listens to nothing";
}

TEST_F(FirstRunGuideTest, EachHintGoesWithTheActionItAsksFor)
{
    GameWorld::SendMessage(guide, "Start");
    panel->Open();
    EXPECT_EQ(Hints(), "1000") << "the panel counts only after the first stroke";
    StrokeEnds();
    EXPECT_EQ(Hints(), "0100");
    StrokeEnds();
    EXPECT_EQ(Hints(), "0100") << "the stroke handler went after its first call";
    // The same call that did nothing before the stroke now moves the guide on: the stroke step is
    // what makes openings count.
    panel->Open();
    EXPECT_EQ(Hints(), "0010");
    EXPECT_TRUE(ObjectsActive(true));
    panel->Close();
    EXPECT_EQ(Hints(), "0001");
    EXPECT_TRUE(ObjectsActive(false));
    ASSERT_EQ(started.size(), 1u);

    // The last hint stays for two seconds whatever the player touches.
    System::Collections::IEnumerator* hook = started[0];
    // The first MoveNext runs up to the wait; the second one, below, stands for the two seconds
    // having passed.
    ASSERT_TRUE(hook->MoveNext());
    auto* wait = aot::As<TalvoEngine::WaitForSeconds*>(hook->get_Current());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->m_Seconds, 2.0f);
    PointerUsed();
    EXPECT_EQ(Hints(), "0001");
    // The routine ends here, and only from now on does a touch hide the last hint.
    EXPECT_FALSE(hook->MoveNext());
    PointerUsed();
    EXPECT_EQ(Hints(), "0000");
    // It stays subscribed and does no harm.
    PointerUsed();
    panel->Open();
    panel->Close();
    EXPECT_EQ(Hints(), "0000");
}

TEST_F(FirstRunGuideTest, AClosingBeforeTheOpeningRunsBothStepsEachOnce)
{
    GameWorld::SendMessage(guide, "Start");
    StrokeEnds();
    // No opening has happened, yet the closing step runs: it hides hint 2, already hidden, and
    // shows hint 3, giving 0101. The later opening swaps hint 1 for hint 2, giving 0011.
    panel->Close();
    EXPECT_EQ(Hints(), "0101") << "the closing step shows hint 3 and leaves hint 1";
    panel->Open();
    EXPECT_EQ(Hints(), "0011");
    panel->Close();
    EXPECT_EQ(started.size(), 1u) << "the closing step ran once";
}

TEST_F(FirstRunGuideTest, MissingHintsStopTheGuideAtTheStepThatNeedsThem)
{
    // Two hints are enough for the start and the stroke step, which use indices 0 and 1. The
    // opening step hides index 1 and then needs index 2, which is outside the array.
    guide->hints = Objects("Hint", 2);
    for (TalvoEngine::GameObject* hint : *guide->hints)
        hint->SetActive(false);
    GameWorld::SendMessage(guide, "Start");
    StrokeEnds();
    EXPECT_EQ(Hints(), "01");
    // The exception passes from the guide's handler through the panel's event to whoever called
    // Open.
    EXPECT_THROW(panel->Open(), aot::ManagedException);
    EXPECT_EQ(Hints(), "00") << "the steps before the missing hint took effect";
}
