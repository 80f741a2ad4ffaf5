/*
 * Holds the game's texts in four languages and puts them into labels. The first use of
 * get_Instance builds the shared Localization, which picks a language from the system setting and
 * copies that table into a dictionary. LocalizedLabel asks TranslateForPointer at Start, which
 * prefers a mouse wording where a mouse is present and otherwise falls back to Translate. A key
 * with no entry comes back as it is, so a gap shows as the key on screen.
 */
#include "Game/Localization.h"

#include <span>

#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Input.h"

AOT_DEFINE_CLASS(Game::Localization, "", "Localization")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(language).Flags(aot::kFieldPrivate);
    AOT_FIELD(entries).Flags(aot::kFieldPrivate);
    d.AddStaticField("instance", &Self::s_Instance, aot::kFieldPrivate);
    AOT_METHOD(get_Instance);
    AOT_METHOD(Translate);
    AOT_METHOD(TranslateForPointer);
    AOT_METHOD(Fill).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(Game::LocalizedLabel, "", "LocalizedLabel")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(key);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
// Both pointers are to string literals, which live as long as the program, so the tables need no
// set-up; managed strings are made from them in Fill.
struct Entry
{
    const char* key;
    const char* text;
};

// Every table lists the same keys in the same order. The German and French tables carry
// one more, the close button's answer, which only their layouts show; "OK" and "Email"
// stay as they are everywhere but in Russian. The last three are the hints as a desktop
// with a mouse says them (LocalizedLabel): a mouse player has neither fingers on the
// screen nor a touch to make.
constexpr Entry kRussianTable[] = {
    {"title", "Выжигание по дереву"},
    {"hint.burn", "Коснитесь дерева, чтобы выжигать"},
    {"tool.line", "Линия"},
    {"tool.finger", "Палец"},
    {"tool.dots", "Точки"},
    {"settings.title", "Настройки"},
    {"settings.brush", "Размер кисти"},
    {"settings.smoke", "Дым"},
    {"settings.picture", "Картинка"},
    {"surface.choose", "Выберите дерево"},
    {"work.new", "Новая работа"},
    {"work.clear", "Начать заново на чистой доске?"},
    {"answer.yes", "Да"},
    {"answer.no", "Нет"},
    {"work.save", "Сохранить"},
    {"work.share", "Поделиться"},
    {"work.saved", "Сохранено в фотографиях"},
    {"hint.zoom", "Разведите пальцы, чтобы приблизить"},
    {"hint.pan", "Двумя пальцами можно сдвигать"},
    {"guide.next", "Далее"},
    {"OK", "Хорошо"},
    {"Email", "Эл. почта"},
    {"panel.close", "Закрыть"},
    {"hint.burn.mouse", "Нажмите на дерево, чтобы выжигать"},
    {"hint.zoom.mouse", "Крутите колёсико мыши, чтобы приблизить"},
    {"hint.pan.mouse", "Двумя кнопками мыши можно сдвигать"},
};

// With 27 entries against 26 in Russian and English, this and the French table hold answer.close;
// asked for in the other two languages, that key would come back as the text "answer.close".
constexpr Entry kGermanTable[] = {
    {"title", "Brandmalerei"},
    {"hint.burn", "Berühre das Holz, um zu brennen"},
    {"tool.line", "Linie"},
    {"tool.finger", "Finger"},
    {"tool.dots", "Punkte"},
    {"settings.title", "Einstellungen"},
    {"settings.brush", "Pinselgröße"},
    {"settings.smoke", "Rauch"},
    {"settings.picture", "Bild"},
    {"surface.choose", "Holz wählen"},
    {"work.new", "Neue Arbeit"},
    {"work.clear", "Auf einem frischen Brett neu beginnen?"},
    {"answer.yes", "Ja"},
    {"answer.no", "Nein"},
    {"answer.close", "Schließen"},
    {"work.save", "Sichern"},
    {"work.share", "Teilen"},
    {"work.saved", "In den Fotos gesichert"},
    {"hint.zoom", "Zum Zoomen die Finger spreizen"},
    {"hint.pan", "Mit zwei Fingern verschieben"},
    {"guide.next", "Weiter"},
    {"OK", "OK"},
    {"Email", "Email"},
    {"panel.close", "Schließen"},
    {"hint.burn.mouse", "Klicke auf das Holz, um zu brennen"},
    {"hint.zoom.mouse", "Zum Zoomen das Mausrad drehen"},
    {"hint.pan.mouse", "Mit beiden Maustasten verschieben"},
};

// A key must stand once in a table, here as in the others: Fill adds the entries one by one, and a
// Dictionary's Add does not accept a key it already holds.
constexpr Entry kFrenchTable[] = {
    {"title", "Pyrogravure"},
    {"hint.burn", "Touchez le bois pour graver"},
    {"tool.line", "Ligne"},
    {"tool.finger", "Doigt"},
    {"tool.dots", "Points"},
    {"settings.title", "Réglages"},
    {"settings.brush", "Taille du pinceau"},
    {"settings.smoke", "Fumée"},
    {"settings.picture", "Image"},
    {"surface.choose", "Choisir le bois"},
    {"work.new", "Nouveau travail"},
    {"work.clear", "Recommencer sur une planche neuve ?"},
    {"answer.yes", "Oui"},
    {"answer.no", "Non"},
    {"answer.close", "Fermer"},
    {"work.save", "Enregistrer"},
    {"work.share", "Partager"},
    {"work.saved", "Enregistré dans les photos"},
    {"hint.zoom", "Écartez les doigts pour zoomer"},
    {"hint.pan", "Glissez à deux doigts pour déplacer"},
    {"guide.next", "Suivant"},
    {"OK", "OK"},
    {"Email", "Email"},
    {"panel.close", "Fermer"},
    {"hint.burn.mouse", "Cliquez sur le bois pour graver"},
    {"hint.zoom.mouse", "Tournez la molette pour zoomer"},
    {"hint.pan.mouse", "Glissez avec les deux boutons pour déplacer"},
};

// Also serves systems set to a language without a table, so a key left out here shows raw to those
// players too.
constexpr Entry kEnglishTable[] = {
    {"title", "Wood Burning"},
    {"hint.burn", "Touch the wood to burn"},
    {"tool.line", "Line"},
    {"tool.finger", "Finger"},
    {"tool.dots", "Dots"},
    {"settings.title", "Settings"},
    {"settings.brush", "Brush size"},
    {"settings.smoke", "Smoke"},
    {"settings.picture", "Picture"},
    {"surface.choose", "Choose the wood"},
    {"work.new", "New work"},
    {"work.clear", "Start again on a fresh board?"},
    {"answer.yes", "Yes"},
    {"answer.no", "No"},
    {"work.save", "Save"},
    {"work.share", "Share"},
    {"work.saved", "Saved to your photos"},
    {"hint.zoom", "Spread two fingers to zoom"},
    {"hint.pan", "Drag two fingers to move"},
    {"guide.next", "Next"},
    {"OK", "OK"},
    {"Email", "Email"},
    {"panel.close", "Close"},
    {"hint.burn.mouse", "Click the wood to burn"},
    {"hint.zoom.mouse", "Turn the wheel to zoom"},
    {"hint.pan.mouse", "Drag with both buttons to move"},
};

// Compares by content, since New(name) need not be the object that language points to. A null
// language matches nothing, which leaves Fill on English.
bool Names(System::String* language, const char* name)
{
    return language != nullptr && language->Equals(System::String::New(name));
}
} // namespace

Localization::Localization()
{
    // Set ahead of the switch, so a system language without a case of its own, Spanish for one,
    // keeps English.
    language = AOT_STRING(kEnglish);
    entries = aot::New<System::Collections::Generic::Dictionary<System::String*, System::String*>>();
    switch (TalvoEngine::Application::get_systemLanguage())
    {
    case TalvoEngine::SystemLanguage::Russian:
        language = AOT_STRING(kRussian);
        break;
    case TalvoEngine::SystemLanguage::German:
        language = AOT_STRING(kGerman);
        break;
    case TalvoEngine::SystemLanguage::French:
        language = AOT_STRING(kFrench);
        break;
    default:
        break;
    }
    // Comes last because it needs both the dictionary and the chosen language. The system language
    // is read in this constructor alone, so a change while the game runs does not reach an
    // existing instance.
    Fill(language);
}

Localization* Localization::get_Instance()
{
    if (s_Instance == nullptr)
        s_Instance = aot::New<Localization>();
    return s_Instance;
}

System::String* Localization::Translate(System::String* key)
{
    System::String* text = nullptr;
    // Fetches the instance itself, so the first call may come from a label before anything else
    // has used the class.
    return get_Instance()->entries->TryGetValue(key, text) ? text : key;
}

void Localization::Fill(System::String* language)
{
    // Emptied first, so that a refill does not meet the keys of the earlier table in Add.
    entries->Clear();
    // A span can stand for tables of different lengths without copying them; it starts on English,
    // which holds if no name below matches.
    std::span<const Entry> table = kEnglishTable;
    if (Names(language, kRussian))
        table = kRussianTable;
    else if (Names(language, kGerman))
        table = kGermanTable;
    else if (Names(language, kFrench))
        table = kFrenchTable;
    for (const Entry& entry : table)
        entries->Add(System::String::New(entry.key), System::String::New(entry.text));
}

System::String* Localization::TranslateForPointer(System::String* key)
{
    // A desktop with a mouse (and no touch screen) works the piece with the mouse: a text
    // with a mouse form says that one.
    if (key != nullptr && TalvoEngine::Input::get_mousePresent())
    {
        // In English "hint.zoom" finds "hint.zoom.mouse" and gives "Turn the wheel to zoom";
        // "tool.line" has no mouse form and falls through to Translate, which gives "Line".
        System::String* text = nullptr;
        if (get_Instance()->entries->TryGetValue(System::String::Concat(key, AOT_STRING(kMouseSuffix)), text))
            return text;
    }
    return Translate(key);
}

void LocalizedLabel::Start()
{
    // An object without a Text is left alone. The label is set once, at Start, replacing whatever
    // text it held before.
    auto* text = get_gameObject()->GetComponent<TalvoEngine::UI::Text>();
    if (TalvoEngine::Object::op_Implicit(text))
        text->set_text(Localization::TranslateForPointer(key));
}
} // namespace Game
