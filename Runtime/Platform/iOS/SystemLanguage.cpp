/*
 * Finds the device's language once and keeps it for the process, and turns language values into
 * short codes. GetSystemLanguage answers from the cache when it can; otherwise it asks the
 * installed query for a name, matches that name against a table and stores the result. The query
 * can be replaced, with the platform's first preferred language as the default. A replacement
 * takes effect only while nothing is cached.
 */
#include "Runtime/Platform/iOS/SystemLanguage.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/FoundationString.h"

namespace
{
// Indexed directly by the SystemLanguage value, so the order must follow that enumeration: "af" is
// at 0, "en" at 10 and "vi" at 39. Inserting a code in the middle would shift the ones after it.
const char* const kCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
                              "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
                              "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == 40, "one code per language up to Vietnamese");

// One accepted spelling. Several spellings may share a value, as "he" and "iw" do.
struct NameEntry
{
    const char* name;
    SystemLanguage value;
};

// Order matters: the prefix pass takes the first entry whose two letters match, so "zh"
// comes before the script forms and "hr" before "sr".
const NameEntry kNames[] = {
    {"af", kSystemLanguageAfrikaans},
    {"ar", kSystemLanguageArabic},
    {"eu", kSystemLanguageBasque},
    {"be", kSystemLanguageBelarusian},
    {"bg", kSystemLanguageBulgarian},
    {"ca", kSystemLanguageCatalan},
    {"zh", kSystemLanguageChinese},
    {"zh-Hans", kSystemLanguageChineseSimplified},
    {"zh-Hant", kSystemLanguageChineseTraditional},
    {"zh-HK", kSystemLanguageChineseTraditional},
    {"hr", kSystemLanguageSerboCroatian},
    {"cs", kSystemLanguageCzech},
    {"da", kSystemLanguageDanish},
    {"nl", kSystemLanguageDutch},
    {"en", kSystemLanguageEnglish},
    {"et", kSystemLanguageEstonian},
    {"fo", kSystemLanguageFaroese},
    {"fi", kSystemLanguageFinnish},
    {"fr", kSystemLanguageFrench},
    {"de", kSystemLanguageGerman},
    {"el", kSystemLanguageGreek},
    {"he", kSystemLanguageHebrew},
    {"iw", kSystemLanguageHebrew},
    {"hu", kSystemLanguageHungarian},
    {"is", kSystemLanguageIcelandic},
    {"id", kSystemLanguageIndonesian},
    {"in", kSystemLanguageIndonesian},
    {"it", kSystemLanguageItalian},
    {"ja", kSystemLanguageJapanese},
    {"ko", kSystemLanguageKorean},
    {"lv", kSystemLanguageLatvian},
    {"lt", kSystemLanguageLithuanian},
    {"no", kSystemLanguageNorwegian},
    {"nb", kSystemLanguageNorwegian},
    {"pl", kSystemLanguagePolish},
    {"pt", kSystemLanguagePortuguese},
    {"ro", kSystemLanguageRomanian},
    {"ru", kSystemLanguageRussian},
    {"sr", kSystemLanguageSerboCroatian},
    {"sk", kSystemLanguageSlovak},
    {"sl", kSystemLanguageSlovenian},
    {"es", kSystemLanguageSpanish},
    {"sv", kSystemLanguageSwedish},
    {"th", kSystemLanguageThai},
    {"tr", kSystemLanguageTurkish},
    {"uk", kSystemLanguageUkrainian},
    {"vi", kSystemLanguageVietnamese},
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 47, "the detection table has 47 names");

// The preferred language comes from the device's settings; nothing longer is a language name.
constexpr size_t kMaxLanguageNameLength = 256;

// -1 means not detected yet, and values from 0 up are taken as a cached language.
std::atomic<int32_t> gCachedLanguage{-1};

// Like the shell's query: a copy of the first preferred language, kept for the process.
const char* QueryFirstPreferredLanguage()
{
    // Guards the shared copy while it is compared and assigned. The platform is asked before the
    // lock is taken, so the lock is held only briefly.
    static std::mutex mutex;
    static std::string copy;
    std::vector<std::string> languages = foundation::GetPreferredLanguages();
    if (languages.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // Assigned only on a difference, so pointers handed out earlier stay valid while the preferred
    // language is unchanged.
    if (copy != languages[0])
        copy = languages[0];
    return copy.c_str();
}

std::atomic<PreferredLanguageQuery> gQuery{&QueryFirstPreferredLanguage};
} // namespace

const char* SystemLanguageToCode(int32_t value)
{
    // Negative values and values from 40 up have no code and give the empty text, never null.
    if (value < 0 || value >= static_cast<int32_t>(sizeof(kCodes) / sizeof(kCodes[0])))
        return "";
    return kCodes[value];
}

SystemLanguage SystemLanguageFromName(const char* name)
{
    if (name == nullptr)
        return kSystemLanguageUndetected;
    // Reads at most 257 bytes, so an overlong text is not scanned to its end. A name of 256
    // characters is still accepted; one of 257 is refused.
    const size_t length = strnlen(name, kMaxLanguageNameLength + 1);
    if (length > kMaxLanguageNameLength)
        return kSystemLanguageUndetected;
    // The whole name goes first, so "zh-Hant" gives the traditional form. In the prefix pass alone
    // it would stop at "zh". Both passes are case-sensitive.
    for (const NameEntry& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.value;
    if (length < 2)
        return kSystemLanguageUndetected;
    // Drops region and script endings: "en-GB" matches "en" and "nb-NO" matches "nb", which is
    // Norwegian. "zh-Hans-CN" has no whole-name entry and gives kSystemLanguageChinese here.
    for (const NameEntry& entry : kNames)
        if (std::strncmp(entry.name, name, 2) == 0)
            return entry.value;
    return kSystemLanguageUndetected;
}

SystemLanguage GetSystemLanguage()
{
    int32_t cached = gCachedLanguage.load(std::memory_order_acquire);
    if (cached >= 0)
        return static_cast<SystemLanguage>(cached);
    PreferredLanguageQuery query = gQuery.load();
    // A query that answers null, such as the default one with an empty preference list, leads to
    // kSystemLanguageUndetected.
    const SystemLanguage detected = SystemLanguageFromName(query != nullptr ? query() : nullptr);
    // Two first calls racing detect the same value; the first stored one wins.
    int32_t expected = -1;
    gCachedLanguage.compare_exchange_strong(expected, detected, std::memory_order_acq_rel);
    // Read back instead of returning the local result, so racing callers answer the one stored
    // value.
    return static_cast<SystemLanguage>(gCachedLanguage.load(std::memory_order_acquire));
}

void SetPreferredLanguageQuery(PreferredLanguageQuery query)
{
    // Null restores the default query. The cache is not cleared, so a language already detected
    // stays until ResetSystemLanguageCacheForTests.
    gQuery.store(query != nullptr ? query : &QueryFirstPreferredLanguage);
}

PreferredLanguageQuery GetPreferredLanguageQuery()
{
    return gQuery.load();
}

void ResetSystemLanguageCacheForTests()
{
    // The next GetSystemLanguage asks again, through whichever query is installed then.
    gCachedLanguage.store(-1);
}
