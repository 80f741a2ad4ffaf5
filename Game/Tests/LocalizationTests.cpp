// The UI texts by key: the table the system language picks, its fixed shape (counts, order,
// the keys left as they are), the fallback to the key, and the label script on a UI text.
#include "Game/Tests/GameTestSupport.h"

#include "Game/Localization.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Input.h"

using namespace GameTests;
using Game::Localization;
using TalvoEngine::SystemLanguage;

namespace
{
// Fixture whose tests all go through the one Localization instance. A test first calls
// SpeakLanguage, which drops that instance and stubs the system language, and the next use then
// builds the table for it. The helpers turn managed strings into UTF-8 std::string values, so
// expectations compare texts by content.
class LocalizationTest : public GameTest
{
protected:
    // The device reports code; the next use of the table picks by it.
    static void SpeakLanguage(SystemLanguage code)
    {
        // The stub alone would not be enough: an instance that already exists keeps its table.
        // Without the reset, a loop over languages would go on reading the table of its first
        // case.
        Localization::ResetInstance();
        ManagedTests::Stub<TalvoEngine::ApplicationCalls::get_systemLanguage, SystemLanguage()>::Set([code] { return code; });
    }

    // Whether the device has a mouse (a desktop's window): none unless a case says so.
    void SetUp() override
    {
        // The base class sets the test up first and the mouse stub goes in after it, so nothing
        // done there can replace the stub.
        GameTest::SetUp();
        HasMouse(false);
    }
    // Changes only the device's answer and leaves the Localization instance alone, so a test can
    // switch the mouse on and off while one table stays loaded.
    static void HasMouse(bool mouse)
    {
        ManagedTests::Stub<TalvoEngine::InputCalls::get_mousePresent, TalvoEngine::icall::Bool()>::Set(
            [mouse] { return TalvoEngine::icall::Bool{mouse ? 1 : 0}; });
    }

    // Compares by text only. A test that needs to know whether the very same string object comes
    // back calls Localization::Translate itself.
    static std::string Translate(const char* key)
    {
        return aot::StringToUTF8(Localization::Translate(System::String::New(key)));
    }

    // The chosen table's keys in the order they were added, with their texts.
    static std::vector<std::pair<std::string, std::string>> Table()
    {
        // Every pair is visited and copied, so the size the tests compare is the number of pairs
        // the walk really meets.
        std::vector<std::pair<std::string, std::string>> pairs;
        Localization::get_Instance()->entries->ForEach([&](System::String* key, System::String* text) {
            pairs.emplace_back(aot::StringToUTF8(key), aot::StringToUTF8(text));
        });
        return pairs;
    }
    // The keys of order that the chosen table has, in that order.
    static std::vector<std::string> KeysInOrder(const std::vector<std::string>& order)
    {
        // The result follows the order of the argument, not that of the table, so it tells which
        // keys are present. With the 27 keys of withExtra and the English table, "answer.close"
        // drops out and the 26 default keys remain.
        std::vector<std::string> present;
        for (const std::string& key : order)
            if (Localization::get_Instance()->entries->ContainsKey(System::String::New(key.c_str())))
                present.push_back(key);
        return present;
    }
};

// The 26 keys that all four tables hold. The list is built once and handed out by const reference,
// so a test that needs one key more copies it first.
const std::vector<std::string>& DefaultOrder()
{
    static const std::vector<std::string> order = {
        "title",      "hint.burn",  "tool.line",  "tool.finger", "tool.dots",  "settings.title", "settings.brush", "settings.smoke",
        "settings.picture", "surface.choose", "work.new", "work.clear", "answer.yes", "answer.no", "work.save", "work.share",
        "work.saved", "hint.zoom",  "hint.pan",   "guide.next",  "OK",         "Email",          "panel.close",
        "hint.burn.mouse", "hint.zoom.mouse", "hint.pan.mouse"};
    return order;
}
} // namespace

// Russian, German and French have tables of their own; English also serves Unknown, a language
// without a table, and a number cast to the enum. The counts differ because the German and French
// tables hold one key more, "answer.close".
TEST_F(LocalizationTest, TheSystemLanguagePicksOneOfFourTables)
{
    struct Case
    {
        SystemLanguage code;
        const char* language;
        const char* title;
        size_t entries;
    };
    const Case cases[] = {
        {SystemLanguage::Russian, "Russian", "Выжигание по дереву", 26},
        {SystemLanguage::German, "German", "Brandmalerei", 27},
        {SystemLanguage::French, "French", "Pyrogravure", 27},
        {SystemLanguage::English, "English", "Wood Burning", 26},
        {SystemLanguage::Unknown, "English", "Wood Burning", 26},
        {SystemLanguage::Ukrainian, "English", "Wood Burning", 26},
        {static_cast<SystemLanguage>(-1), "English", "Wood Burning", 26},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SpeakLanguage(c.code);
        Localization* table = Localization::get_Instance();
        // Two calls in a row must give the same object: the table is not built anew at each use.
        EXPECT_EQ(table, Localization::get_Instance());
        EXPECT_EQ(c.language, aot::StringToUTF8(table->language));
        EXPECT_EQ(c.title, Translate("title"));
        EXPECT_EQ(c.entries, Table().size());
    }
}

TEST_F(LocalizationTest, TablesShareTheirKeysAndLeaveOnlyTheTwoNamesUntranslated)
{
    std::vector<std::string> withExtra = DefaultOrder();
    // Index 14 is the place of "work.save", so the new key lands between "answer.no" and
    // "work.save".
    withExtra.insert(withExtra.begin() + 14, "answer.close");
    struct Case
    {
        SystemLanguage code;
        std::vector<std::string> keys;
        std::vector<std::string> selfMapped;
    };
    // Russian translates even "OK" and "Email", hence its empty list; the other three tables map
    // both names to themselves.
    const Case cases[] = {
        {SystemLanguage::Russian, DefaultOrder(), {}},
        {SystemLanguage::German, withExtra, {"OK", "Email"}},
        {SystemLanguage::French, withExtra, {"OK", "Email"}},
        {SystemLanguage::English, DefaultOrder(), {"OK", "Email"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SpeakLanguage(c.code);
        EXPECT_EQ(c.keys, KeysInOrder(withExtra));
        // Translate gives the key back both for a text equal to its key and for a key the table
        // lacks. The ContainsKey check just before rules out the second, so what is collected here
        // are real entries left untranslated.
        std::vector<std::string> selfMapped;
        for (const std::string& key : c.keys)
            if (Translate(key.c_str()) == key)
                selfMapped.push_back(key);
        EXPECT_EQ(c.selfMapped, selfMapped);
    }
}

TEST_F(LocalizationTest, FillReplacesEveryPairByTheTablesName)
{
    // The pairs are added with the raising add: a refill that left an old pair would raise.
    SpeakLanguage(SystemLanguage::German);
    // Fill works on the live instance, and Translate reads that same instance, so each refill
    // shows at once without a reset.
    Localization* table = Localization::get_Instance();
    table->Fill(System::String::New("French"));
    EXPECT_EQ("Pyrogravure", Translate("title"));
    EXPECT_EQ(27u, Table().size());
    table->Fill(System::String::New("Russian"));
    // French has 27 entries and Russian 26, so a leftover "answer.close" would show in this count,
    // and in the next line as "Fermer" instead of the key.
    EXPECT_EQ(26u, Table().size());
    EXPECT_EQ("answer.close", Translate("answer.close"));
    // A name no table has, and names that differ only in case, give the default table.
    for (const char* name : {"Klingon", "german", "", "GERMAN"})
    {
        // The first name arrives while the Russian table is loaded, so the title has to change to
        // the default one. The later names refill the default table over itself, which works only
        // if the old pairs are removed first.
        table->Fill(System::String::New(name));
        EXPECT_EQ("Wood Burning", Translate("title")) << name;
        EXPECT_EQ(26u, Table().size()) << name;
    }
}

TEST_F(LocalizationTest, AMissingKeyShowsAsItself)
{
    for (SystemLanguage code : {SystemLanguage::Russian, SystemLanguage::German, SystemLanguage::English})
    {
        SpeakLanguage(code);
        System::String* key = System::String::New("menu.unknown");
        // Both sides are String pointers, so this checks identity: the caller gets its own key
        // object back, not a copy of it.
        EXPECT_EQ(key, Localization::Translate(key));
        EXPECT_EQ("", Translate(""));
        EXPECT_EQ("Title", Translate("Title")) << "keys are matched exactly";
    }
}

// "panel.close" is the control: all four tables have it, so its text proves that the right table
// is loaded while "answer.close" falls back to its key.
TEST_F(LocalizationTest, TheExtraKeyFallsBackOutsideGermanAndFrench)
{
    struct Case
    {
        SystemLanguage code;
        const char* extra;
        const char* last;
    };
    const Case cases[] = {
        {SystemLanguage::German, "Schließen", "Schließen"},
        {SystemLanguage::French, "Fermer", "Fermer"},
        {SystemLanguage::Russian, "answer.close", "Закрыть"},
        {SystemLanguage::English, "answer.close", "Close"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SpeakLanguage(c.code);
        EXPECT_EQ(c.extra, Translate("answer.close"));
        EXPECT_EQ(c.last, Translate("panel.close"));
    }
}

TEST_F(LocalizationTest, TheTableIsChosenOnceForTheRun)
{
    SpeakLanguage(SystemLanguage::French);
    EXPECT_EQ("Pyrogravure", Translate("title"));
    // The stub is replaced directly because SpeakLanguage would also reset the instance and so
    // cause a new choice. The French title must survive the changed answer.
    ManagedTests::Stub<TalvoEngine::ApplicationCalls::get_systemLanguage, SystemLanguage()>::Set([] { return SystemLanguage::Russian; });
    EXPECT_EQ("Pyrogravure", Translate("title"));
}

TEST_F(LocalizationTest, ALabelPutsItsKeysTextIntoTheUIText)
{
    SpeakLanguage(SystemLanguage::German);
    // The text is off the canvas: nothing rebuilds it.
    ManagedTests::Stub<TalvoEngine::BehaviourCalls::get_isActiveAndEnabled, int32_t(TalvoEngine::Behaviour*)>::Set();
    auto* text = GameWorld::MakeWithComponent<TalvoEngine::UI::Text>("Title");
    // A text that matches neither expected result, so the checks below can pass only if Start has
    // written to it.
    text->set_text(System::String::New("stored"));
    auto* label = text->get_gameObject()->AddComponent<Game::LocalizedLabel>();
    label->key = System::String::New("settings.brush");
    // Start is called by hand and can be repeated: each call looks up the key the label holds at
    // that moment, which the second half of this test relies on.
    label->Start();
    EXPECT_EQ("Pinselgröße", aot::StringToUTF8(text->get_text()));

    label->key = System::String::New("no.such.key");
    label->Start();
    EXPECT_EQ("no.such.key", aot::StringToUTF8(text->get_text()));

    // Without a UI text the label does nothing (and raises nothing).
    auto* bare = GameWorld::MakeWithComponent<Game::LocalizedLabel>("Bare");
    bare->key = System::String::New("title");
    bare->Start();
    // The first text still shows its last value, so the label without a text of its own did not
    // write into another object's.
    EXPECT_EQ("no.such.key", aot::StringToUTF8(text->get_text()));
}

// On a desktop with a mouse the hints name the mouse's controls, in every language; a
// touch screen keeps its fingers, and a key without a mouse form is the same either way.
TEST_F(LocalizationTest, OnADesktopTheHintsNameTheMouseInEveryLanguage)
{
    struct Case
    {
        SystemLanguage code;
        const char* touchZoom;
        const char* mouseBurn;
        const char* mouseZoom;
        const char* mousePan;
    };
    const Case cases[] = {
        {SystemLanguage::English, "Spread two fingers to zoom", "Click the wood to burn", "Turn the wheel to zoom",
         "Drag with both buttons to move"},
        {SystemLanguage::German, "Zum Zoomen die Finger spreizen", "Klicke auf das Holz, um zu brennen",
         "Zum Zoomen das Mausrad drehen", "Mit beiden Maustasten verschieben"},
        {SystemLanguage::French, "Écartez les doigts pour zoomer", "Cliquez sur le bois pour graver",
         "Tournez la molette pour zoomer", "Glissez avec les deux boutons pour déplacer"},
        {SystemLanguage::Russian, "Разведите пальцы, чтобы приблизить", "Нажмите на дерево, чтобы выжигать",
         "Крутите колёсико мыши, чтобы приблизить", "Двумя кнопками мыши можно сдвигать"},
    };
    // The label is off the canvas: nothing rebuilds it.
    ManagedTests::Stub<TalvoEngine::BehaviourCalls::get_isActiveAndEnabled, int32_t(TalvoEngine::Behaviour*)>::Set();
    auto* text = GameWorld::MakeWithComponent<TalvoEngine::UI::Text>("Hint");
    auto* label = text->get_gameObject()->AddComponent<Game::LocalizedLabel>();
    // Gives the same label a new key and runs Start again, so the result is what the UI text shows
    // and not merely what the table holds.
    const auto shown = [&](const char* key)
    {
        label->key = System::String::New(key);
        label->Start();
        return aot::StringToUTF8(text->get_text());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SpeakLanguage(c.code);
        // The round before ended with a mouse present, so the touch case has to switch it off
        // again.
        HasMouse(false);
        EXPECT_EQ(c.touchZoom, shown("hint.zoom"));
        // The table was already built by the touch check above and is not reset here, so the mouse
        // must be asked about when a text is looked up, not when the table is chosen.
        HasMouse(true);
        EXPECT_EQ(c.mouseBurn, shown("hint.burn"));
        EXPECT_EQ(c.mouseZoom, shown("hint.zoom"));
        EXPECT_EQ(c.mousePan, shown("hint.pan"));
        // The keys include no "title.mouse", so the plain entry has to be used even with a mouse.
        EXPECT_EQ(Translate("title"), shown("title"));
    }
}
