#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Text services of the platform's object library that the shell uses beyond plain strings:
// numeric comparison (system versions), UTF-16 views and composed character sequences,
// and the user's standard folders.
namespace foundation
{
// Compares like the platform's numeric string comparison: runs of decimal digits compare
// by value ("10.0" above "9.1", "7.01" equal to "7.1"), everything else byte by byte.
// Negative, zero or positive.
int CompareNumeric(std::string_view a, std::string_view b);

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD per bad byte (or unpaired surrogate).
std::u16string UTF8ToUTF16(std::string_view text);
std::string UTF16ToUTF8(std::u16string_view text);

// Equal texts when ASCII letters are compared ignoring case (other bytes exactly).
bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

// Appends one code point (at most U+10FFFF, no surrogates) as UTF-8.
void AppendUTF8(std::string& out, uint32_t codePoint);

// Reads a whole file of at most maxSize bytes into out. False when it cannot be opened or
// read, or is larger (then nothing beyond maxSize is read).
bool ReadFileUpTo(const char* path, size_t maxSize, std::string& out);

// Calls visit with each composed character sequence of the text, in order: its grapheme
// clusters as the engine's Unicode layer finds them (Platform/Unicode): a base with its
// marks, a Hangul syllable, an emoji with its modifiers and joined emoji, a flag. An
// unpaired surrogate stands alone.
void EnumerateComposedCharacterSequences(std::u16string_view text,
                                         const std::function<void(std::u16string_view sequence)>& visit);

// The user's standard folders (the user domain's first entry, tildes expanded), with the
// platform's directory codes. On Linux they live under the data and cache folders of the
// XDG base directories (under HOME when those are not set):
//   documents  $XDG_DATA_HOME/Talvo/Documents   (~/.local/share/Talvo/Documents)
//   library    $XDG_DATA_HOME/Talvo/Library     (~/.local/share/Talvo/Library)
//   caches     $XDG_CACHE_HOME/Talvo            (~/.cache/Talvo)
// Empty when neither the XDG variable nor HOME gives a folder.
enum SearchPathDirectory
{
    kLibraryDirectory = 5,
    kDocumentDirectory = 9,
    kCachesDirectory = 13,
};
std::string GetUserDirectory(SearchPathDirectory directory);

// The folder of the running program: the main bundle's default path. Empty when unknown.
std::string GetExecutableFolder();
} // namespace foundation
