#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The engine's one answer to what a character is: letters, digits, white space, case and
// where one user-perceived character (a grapheme cluster) ends. Everything here is ICU's,
// so that every part of the engine agrees and none keeps its own table of ranges.
//
// Code points are UTF-32 values; a UTF-16 unit passed alone is its own code point, so a
// surrogate is neither letter, digit nor space.
namespace unicode
{
// General category L (Lu, Ll, Lt, Lm, Lo).
bool IsLetter(uint32_t c);
// Decimal digit (Nd).
bool IsDigit(uint32_t c);
// A letter or a decimal digit.
bool IsLetterOrDigit(uint32_t c);
// The White_Space property (tab to carriage return, space, U+0085, no-break spaces, the
// typographic spaces, line and paragraph separators).
bool IsWhiteSpace(uint32_t c);
// Upper-case (Lu) and lower-case (Ll) letters.
bool IsUpper(uint32_t c);
bool IsLower(uint32_t c);

// The current culture's locale identifier for case rules ("tr_TR"), from the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; empty (the invariant culture) for
// the C and POSIX locales, when none is set, and for a value that is no locale name.
std::string CurrentCulture();
// The character in upper / lower case under the culture's rules (Turkish "i" becomes
// U+0130). A character whose case form is more than one character ("ß" upper-cased), or
// that has none, is returned unchanged.
uint32_t ToUpper(uint32_t c, const std::string& culture);
uint32_t ToLower(uint32_t c, const std::string& culture);

// Calls visit with each grapheme cluster of the text in order (the text's units split
// where a reader sees one character end: a base with its marks, a Hangul syllable of
// jamo, an emoji with its modifiers and joined emoji, a flag of two regional indicators).
// An unpaired surrogate is a cluster of its own.
void EnumerateGraphemeClusters(std::u16string_view text, const std::function<void(std::u16string_view cluster)>& visit);
// The start of the cluster that ends at or spans index (0 for index 0); index at most the
// text's length.
size_t PreviousGraphemeBoundary(std::u16string_view text, size_t index);
// The end of the cluster that starts at or spans index (the text's length at most).
size_t NextGraphemeBoundary(std::u16string_view text, size_t index);
} // namespace unicode
