#pragma once

#include <cstdint>

// The user's language as scripts see it (Application.systemLanguage) and as the reports
// carry it (a two-letter code).
enum SystemLanguage : int32_t
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic = 1,
    kSystemLanguageBasque = 2,
    kSystemLanguageBelarusian = 3,
    kSystemLanguageBulgarian = 4,
    kSystemLanguageCatalan = 5,
    kSystemLanguageChinese = 6,
    kSystemLanguageCzech = 7,
    kSystemLanguageDanish = 8,
    kSystemLanguageDutch = 9,
    kSystemLanguageEnglish = 10,
    kSystemLanguageEstonian = 11,
    kSystemLanguageFaroese = 12,
    kSystemLanguageFinnish = 13,
    kSystemLanguageFrench = 14,
    kSystemLanguageGerman = 15,
    kSystemLanguageGreek = 16,
    kSystemLanguageHebrew = 17,
    kSystemLanguageHungarian = 18,
    kSystemLanguageIcelandic = 19,
    kSystemLanguageIndonesian = 20,
    kSystemLanguageItalian = 21,
    kSystemLanguageJapanese = 22,
    kSystemLanguageKorean = 23,
    kSystemLanguageLatvian = 24,
    kSystemLanguageLithuanian = 25,
    kSystemLanguageNorwegian = 26,
    kSystemLanguagePolish = 27,
    kSystemLanguagePortuguese = 28,
    kSystemLanguageRomanian = 29,
    kSystemLanguageRussian = 30,
    kSystemLanguageSerboCroatian = 31,
    kSystemLanguageSlovak = 32,
    kSystemLanguageSlovenian = 33,
    kSystemLanguageSpanish = 34,
    kSystemLanguageSwedish = 35,
    kSystemLanguageThai = 36,
    kSystemLanguageTurkish = 37,
    kSystemLanguageUkrainian = 38,
    kSystemLanguageVietnamese = 39,
    kSystemLanguageChineseSimplified = 40,
    kSystemLanguageChineseTraditional = 41,
    kSystemLanguageUndetected = 42,
};

// Detected once from the device's preferred language, then cached for the process.
SystemLanguage GetSystemLanguage();

// The two-letter code of a language; empty for 40 and above and for any value outside
// 0..39.
const char* SystemLanguageToCode(int32_t value);

// The value a preferred language name (such as "en-GB") maps to: an exact name first, then
// the first entry whose first two characters match; 42 when none does or name is null.
SystemLanguage SystemLanguageFromName(const char* name);

// The shell's query of the first preferred language (null when there is none). The
// default asks the Foundation layer's preferred languages; the shell may install its own.
typedef const char* (*PreferredLanguageQuery)();
void SetPreferredLanguageQuery(PreferredLanguageQuery query);
PreferredLanguageQuery GetPreferredLanguageQuery();

// Forgets the cached value so that the next GetSystemLanguage detects again (tests only).
void ResetSystemLanguageCacheForTests();
