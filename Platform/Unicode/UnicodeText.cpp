/*
 * Answers character, case and text-boundary questions through ICU. The character tests reject
 * values past the last code point before ICU sees them. Both case functions go through MapCase,
 * and the three grapheme functions go through WalkGraphemeBoundaries, which opens a break iterator
 * per call and hands a callback the start and end of one cluster at a time until it returns false.
 * Offsets count UTF-16 units. When ICU reports a failure, case mapping returns its input and the
 * grapheme functions treat every unit as a cluster.
 */
#include "Platform/Unicode/UnicodeText.h"

#include <cstdlib>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace unicode
{
namespace
{
bool IsCodePoint(uint32_t c)
{
    // ICU's code point type is signed, so a value such as 0xFFFFFFFF would turn negative in the
    // casts made after this test.
    return c <= 0x10FFFF;
}

// The locale name of an environment value ("tr_TR.UTF-8@euro" gives "tr_TR"), empty when
// it names the C locale or is no locale name at all.
std::string CultureOfLocaleName(const char* value)
{
    std::string name;
    for (const char* c = value; *c != '\0' && *c != '.' && *c != '@'; ++c)
    {
        const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                             *c == '_' || *c == '-';
        // One foreign character, such as '/', or a 33rd character rejects the whole value instead
        // of shortening it.
        if (!allowed || name.size() >= 32)
            return std::string();
        name += *c;
    }
    // The loop has already cut the suffix, so "C.UTF-8" is caught here as "C".
    if (name == "C" || name == "POSIX")
        return std::string();
    return name;
}

// One code point through ICU's full case mapping: kept when it maps to more than one.
template <class Mapping>
uint32_t MapCase(uint32_t c, const std::string& culture, Mapping mapping)
{
    if (!IsCodePoint(c) || U_IS_SURROGATE(c))
        return c;
    UChar source[2];
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(source, length, 2, static_cast<UChar32>(c), error);
    if (error)
        return c;
    UChar mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t mappedLength = mapping(mapped, 8, source, length, culture.c_str(), &status);
    // A result too long for the eight units sets a failure status. One code point takes one or two
    // units, so a longer result is several characters.
    if (U_FAILURE(status) || mappedLength <= 0 || mappedLength > 2)
        return c;
    int32_t at = 0;
    UChar32 result = 0;
    U16_NEXT(mapped, at, mappedLength, result);
    // Two units count only as one surrogate pair: "ß" maps to "SS", U16_NEXT stops after one unit
    // of two, and c is returned.
    return at == mappedLength && result >= 0 ? static_cast<uint32_t>(result) : c;
}

// Runs the character break iterator over the text; false when ICU cannot open it (then
// every unit is its own cluster).
template <class Visit>
bool WalkGraphemeBoundaries(std::u16string_view text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || iterator == nullptr)
    {
        if (iterator != nullptr)
            ubrk_close(iterator);
        return false;
    }
    int32_t start = ubrk_first(iterator);
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; end = ubrk_next(iterator))
    {
        if (!visit(static_cast<size_t>(start), static_cast<size_t>(end)))
            break;
        start = end;
    }
    ubrk_close(iterator);
    return true;
}
} // namespace

bool IsLetter(uint32_t c)
{
    return IsCodePoint(c) && u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool IsDigit(uint32_t c)
{
    return IsCodePoint(c) && u_isdigit(static_cast<UChar32>(c)) != 0;
}

bool IsLetterOrDigit(uint32_t c)
{
    return IsCodePoint(c) && u_isalnum(static_cast<UChar32>(c)) != 0;
}

bool IsWhiteSpace(uint32_t c)
{
    return IsCodePoint(c) && u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool IsUpper(uint32_t c)
{
    // The exact category is compared, so a title-case letter such as U+01C5 is neither upper nor
    // lower.
    return IsCodePoint(c) && u_charType(static_cast<UChar32>(c)) == U_UPPERCASE_LETTER;
}

bool IsLower(uint32_t c)
{
    return IsCodePoint(c) && u_charType(static_cast<UChar32>(c)) == U_LOWERCASE_LETTER;
}

std::string CurrentCulture()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides even when it names no culture: LC_ALL=C hides
        // LANG=tr_TR.
        if (value != nullptr && value[0] != '\0')
            return CultureOfLocaleName(value);
    }
    return std::string();
}

uint32_t ToUpper(uint32_t c, const std::string& culture)
{
    return MapCase(c, culture, u_strToUpper);
}

uint32_t ToLower(uint32_t c, const std::string& culture)
{
    return MapCase(c, culture, u_strToLower);
}

void EnumerateGraphemeClusters(std::u16string_view text, const std::function<void(std::u16string_view cluster)>& visit)
{
    if (text.empty())
        return;
    const bool walked = WalkGraphemeBoundaries(text, [&](size_t start, size_t end) {
        visit(text.substr(start, end - start));
        return true;
    });
    if (!walked)
    {
        for (size_t i = 0; i < text.size(); ++i)
            visit(text.substr(i, 1));
    }
}

size_t PreviousGraphemeBoundary(std::u16string_view text, size_t index)
{
    if (index > text.size())
        index = text.size();
    if (index == 0)
        return 0;
    // Stands when the walk cannot run: the unit before index is then its own cluster.
    size_t found = index - 1;
    WalkGraphemeBoundaries(text, [&](size_t start, size_t end) {
        // With clusters ending at 1, 3 and 4, index 2 and index 3 both stop at the cluster from 1
        // to 3 and give 1.
        if (end < index)
            return true;
        found = start;
        return false;
    });
    return found;
}

size_t NextGraphemeBoundary(std::u16string_view text, size_t index)
{
    if (index >= text.size())
        return text.size();
    size_t found = index + 1;
    WalkGraphemeBoundaries(text, [&](size_t, size_t end) {
        // With the same ends 1, 3 and 4, index 1 passes the first cluster and gives 3, as does
        // index 2.
        if (end <= index)
            return true;
        found = end;
        return false;
    });
    return found;
}
} // namespace unicode
