#pragma once

// The game's UI texts by key, in the device's language: one table chosen at the first use
// and kept for the run (a language change shows at the next start), and the label script
// that puts a key's text into its UI text at start.

#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace Game
{
class Localization final : public System::Object
{
    AOT_CLASS(Localization, System::Object)
    // The default table, then the one the system language picks. Use Instance: there is one.
    Localization();

    static Localization* get_Instance();
    // The chosen table's text of key, or key itself when the table lacks it.
    static System::String* Translate(System::String* key);
    // On a desktop with a mouse, the text of key + kMouseSuffix where the table has one
    // (the hints: click, the wheel, both buttons); otherwise Translate(key).
    static System::String* TranslateForPointer(System::String* key);
    static constexpr char kMouseSuffix[] = ".mouse";
    // Refills the entries from the table named language (the default table when no table
    // has that name).
    void Fill(System::String* language);

    // Forgets the instance so that the next use picks the table again (tests, and a fresh
    // start of the managed side).
    static void ResetInstance() { s_Instance = nullptr; }

    // The tables' names.
    static constexpr char kRussian[] = "Russian";
    static constexpr char kGerman[] = "German";
    static constexpr char kFrench[] = "French";
    static constexpr char kEnglish[] = "English";

    System::String* language;
    System::Collections::Generic::Dictionary<System::String*, System::String*>* entries;

    static inline Localization* s_Instance = nullptr;
};

// On a UI text: shows the translation of key from the start on.
class LocalizedLabel final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(LocalizedLabel, TalvoEngine::MonoBehaviour)
    LocalizedLabel() {}

    void Start();

    System::String* key;
};
} // namespace Game
