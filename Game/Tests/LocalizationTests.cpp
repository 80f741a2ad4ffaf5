// The UI texts by key: the table the system language picks, its fixed shape (counts, order,
// the keys left as they are), the fallback to the key, and the label script on a UI text.
#include "Game/Tests/GameTestSupport.h"

#include "Game/Localization.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine/Application.h"

using namespace GameTests;
using Game::Localization;
using TalvoEngine::SystemLanguage;

namespace
{
class LocalizationTest : public GameTest
{
protected:
    // The device reports code; the next use of the table picks by it.
    static void SpeakLanguage(SystemLanguage code)
    {
        Localization::ResetInstance();
        ManagedTests::Stub<TalvoEngine::ApplicationCalls::get_systemLanguage, SystemLanguage()>::Set([code] { return code; });
    }

    static std::string Translate(const char* key)
    {
        return aot::StringToUTF8(Localization::Translate(System::String::New(key)));
    }

    // The chosen table's keys in the order they were added, with their texts.
    static std::vector<std::pair<std::string, std::string>> Table()
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        Localization::get_Instance()->entries->ForEach([&](System::String* key, System::String* text) {
            pairs.emplace_back(aot::StringToUTF8(key), aot::StringToUTF8(text));
        });
        return pairs;
    }
    // The keys of order that the chosen table has, in that order.
    static std::vector<std::string> KeysInOrder(const std::vector<std::string>& order)
    {
        std::vector<std::string> present;
        for (const std::string& key : order)
            if (Localization::get_Instance()->entries->ContainsKey(System::String::New(key.c_str())))
                present.push_back(key);
        return present;
    }
};

const std::vector<std::string>& DefaultOrder()
{
    static const std::vector<std::string> order = {
        "title",      "hint.burn",  "tool.line",  "tool.finger", "tool.dots",  "settings.title", "settings.brush", "settings.smoke",
        "settings.picture", "surface.choose", "work.new", "work.clear", "answer.yes", "answer.no", "work.save", "work.share",
        "work.saved", "hint.zoom",  "hint.pan",   "guide.next",  "OK",         "Email",          "panel.close"};
    return order;
}
} // namespace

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
        {SystemLanguage::Russian, "Russian", "Выжигание по дереву", 23},
        {SystemLanguage::German, "German", "Brandmalerei", 24},
        {SystemLanguage::French, "French", "Pyrogravure", 24},
        {SystemLanguage::English, "English", "Wood Burning", 23},
        {SystemLanguage::Unknown, "English", "Wood Burning", 23},
        {SystemLanguage::Ukrainian, "English", "Wood Burning", 23},
        {static_cast<SystemLanguage>(-1), "English", "Wood Burning", 23},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SpeakLanguage(c.code);
        Localization* table = Localization::get_Instance();
        EXPECT_EQ(table, Localization::get_Instance());
        EXPECT_EQ(c.language, aot::StringToUTF8(table->language));
        EXPECT_EQ(c.title, Translate("title"));
        EXPECT_EQ(c.entries, Table().size());
    }
}

TEST_F(LocalizationTest, TablesShareTheirKeysAndLeaveOnlyTheTwoNamesUntranslated)
{
    std::vector<std::string> withExtra = DefaultOrder();
    withExtra.insert(withExtra.begin() + 14, "answer.close");
    struct Case
    {
        SystemLanguage code;
        std::vector<std::string> keys;
        std::vector<std::string> selfMapped;
    };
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
    Localization* table = Localization::get_Instance();
    table->Fill(System::String::New("French"));
    EXPECT_EQ("Pyrogravure", Translate("title"));
    EXPECT_EQ(24u, Table().size());
    table->Fill(System::String::New("Russian"));
    EXPECT_EQ(23u, Table().size());
    EXPECT_EQ("answer.close", Translate("answer.close"));
    // A name no table has, and names that differ only in case, give the default table.
    for (const char* name : {"Klingon", "german", "", "GERMAN"})
    {
        table->Fill(System::String::New(name));
        EXPECT_EQ("Wood Burning", Translate("title")) << name;
        EXPECT_EQ(23u, Table().size()) << name;
    }
}

TEST_F(LocalizationTest, AMissingKeyShowsAsItself)
{
    for (SystemLanguage code : {SystemLanguage::Russian, SystemLanguage::German, SystemLanguage::English})
    {
        SpeakLanguage(code);
        System::String* key = System::String::New("menu.unknown");
        EXPECT_EQ(key, Localization::Translate(key));
        EXPECT_EQ("", Translate(""));
        EXPECT_EQ("Title", Translate("Title")) << "keys are matched exactly";
    }
}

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
    ManagedTests::Stub<TalvoEngine::ApplicationCalls::get_systemLanguage, SystemLanguage()>::Set([] { return SystemLanguage::Russian; });
    EXPECT_EQ("Pyrogravure", Translate("title"));
}

TEST_F(LocalizationTest, ALabelPutsItsKeysTextIntoTheUIText)
{
    SpeakLanguage(SystemLanguage::German);
    // The text is off the canvas: nothing rebuilds it.
    ManagedTests::Stub<TalvoEngine::BehaviourCalls::get_isActiveAndEnabled, int32_t(TalvoEngine::Behaviour*)>::Set();
    auto* text = GameWorld::MakeWithComponent<TalvoEngine::UI::Text>("Title");
    text->set_text(System::String::New("stored"));
    auto* label = text->get_gameObject()->AddComponent<Game::LocalizedLabel>();
    label->key = System::String::New("settings.brush");
    label->Start();
    EXPECT_EQ("Pinselgröße", aot::StringToUTF8(text->get_text()));

    label->key = System::String::New("no.such.key");
    label->Start();
    EXPECT_EQ("no.such.key", aot::StringToUTF8(text->get_text()));

    // Without a UI text the label does nothing (and raises nothing).
    auto* bare = GameWorld::MakeWithComponent<Game::LocalizedLabel>("Bare");
    bare->key = System::String::New("title");
    bare->Start();
    EXPECT_EQ("no.such.key", aot::StringToUTF8(text->get_text()));
}
