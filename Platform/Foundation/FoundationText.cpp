/*
 * Provides number-aware comparison, UTF-8 and UTF-16 conversion, bounded file reading and the
 * lookup of standard folders. The two converters replace ill-formed input with U+FFFD and go on,
 * so they have no failure result, whereas the file and folder functions report failure through
 * false or an empty string. Nothing is cached: folders are worked out from the environment at each
 * call. Splitting text into composed sequences is handed to the Unicode layer.
 */
#include "Platform/Foundation/FoundationText.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Platform/Unicode/UnicodeText.h"

namespace foundation
{
namespace
{
bool IsDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

// Compares two digit runs by value: leading zeros dropped, then length, then digits.
int CompareDigitRuns(std::string_view a, std::string_view b)
{
    // The last digit is kept even when it is zero, so "000" becomes "0" and not an empty run.
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    // Without leading zeros the longer run is the larger number. Working on the text avoids any
    // integer overflow, however long the run is.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Reads one code point at i (a surrogate pair as one); returns its length in units.
size_t ReadCodePoint(std::u16string_view text, size_t i, uint32_t& codePoint)
{
    const char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    {
        // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600.
        codePoint = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        return 2;
    }
    codePoint = u;
    return 1;
}

std::string XdgFolder(const char* variable, const char* homeRelative)
{
    const char* xdg = std::getenv(variable);
    // Only an absolute path counts; a relative one is treated as if the variable were not set, and
    // HOME is used.
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    std::string path(home);
    if (path.back() != '/')
        path += '/';
    return path + homeRelative;
}
} // namespace

int CompareNumeric(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        // Both sides must stand at a digit to compare by value; a digit against any other byte is
        // an ordinary byte comparison. For "10.0" and "9.1" the runs "10" and "9" already decide.
        if (IsDigitByte(a[i]) && IsDigitByte(b[j]))
        {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigitByte(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigitByte(b[ej]))
                ++ej;
            if (const int c = CompareDigitRuns(a.substr(i, ei - i), b.substr(j, ej - j)); c != 0)
                return c;
            // The two positions move separately, since equal values can differ in length, as "01"
            // and "1" do.
            i = ei;
            j = ej;
            continue;
        }
        // Unsigned bytes put those from 0x80 up after ASCII, whether or not char is signed on the
        // platform.
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // All that was compared is equal, so the text with something left is the greater: "8.0.0" is
    // above "8.0".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::u16string UTF8ToUTF16(std::string_view text)
{
    std::u16string out;
    // The byte count is enough room: one to three bytes become one unit, four become two, and a
    // bad byte becomes one.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80)
        {
            out.push_back(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
        {
            extra = 1;
            cp = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            cp = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            cp = c & 0x07;
        }
        // The sequence needs extra continuation bytes after the lead byte.
        bool ok = extra > 0 && i + extra < text.size();
        if (ok)
        {
            for (size_t k = 1; k <= extra; ++k)
            {
                const unsigned char t = static_cast<unsigned char>(text[i + k]);
                if ((t & 0xC0) != 0x80)
                {
                    ok = false;
                    break;
                }
                // Each trailing byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) |
                // 0x29 = U+00E9.
                cp = (cp << 6) | (t & 0x3F);
            }
        }
        // Shortest forms only, no surrogates, nothing above U+10FFFF.
        if (ok && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        // Only one byte is skipped, so the next is tried as a lead byte of its own and valid text
        // after a broken sequence survives.
        if (!ok)
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
        i += extra + 1;
    }
    return out;
}

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The size of the code point picks one to four bytes, and the value is not checked here, so
// callers must pass a legal one. U+00E9 takes the second branch and gives C3 A9.
void AppendUTF8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string UTF16ToUTF8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        uint32_t cp;
        const size_t n = ReadCodePoint(text, i, cp);
        i += n;
        // A length of 1 is part of the test because the cast drops the upper bits: the valid pair
        // for U+1D800 would otherwise look like the lone surrogate D800.
        if (n == 1 && (IsHighSurrogate(static_cast<char16_t>(cp)) || IsLowSurrogate(static_cast<char16_t>(cp))))
            cp = 0xFFFD;
        AppendUTF8(out, cp);
    }
    return out;
}

bool ReadFileUpTo(const char* path, size_t maxSize, std::string& out)
{
    out.clear();
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    // Read by chunks straight onto the end of the text, none kept on the stack.
    constexpr size_t kChunk = 16384;
    bool ok = true;
    for (;;)
    {
        const size_t before = out.size();
        out.resize(before + kChunk);
        const size_t n = std::fread(out.data() + before, 1, kChunk, file);
        // The text grew by a full chunk for fread to write into; it is cut back here to what
        // really arrived.
        out.resize(before + n);
        if (n == 0)
            break;
        // The limit is inclusive: a file of exactly maxSize bytes passes, and the next read
        // returns 0 and ends the loop.
        if (out.size() > maxSize)
        {
            ok = false;
            break;
        }
    }
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart, and before the file is closed.
    ok = ok && std::ferror(file) == 0;
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

void EnumerateComposedCharacterSequences(std::u16string_view text,
                                         const std::function<void(std::u16string_view sequence)>& visit)
{
    unicode::EnumerateGraphemeClusters(text, visit);
}

std::string GetUserDirectory(SearchPathDirectory directory)
{
    switch (directory)
    {
    case kDocumentDirectory:
    case kLibraryDirectory:
    {
        std::string base = XdgFolder("XDG_DATA_HOME", ".local/share");
        // An empty base is returned as it is; adding the suffix would make an absolute path at the
        // root of the file system.
        if (base.empty())
            return base;
        return base + (directory == kDocumentDirectory ? "/Talvo/Documents" : "/Talvo/Library");
    }
    case kCachesDirectory:
    {
        std::string base = XdgFolder("XDG_CACHE_HOME", ".cache");
        return base.empty() ? base : base + "/Talvo";
    }
    }
    return std::string();
}

std::string GetExecutableFolder()
{
    char exe[4096];
    // readlink writes no terminating NUL, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0)
        return std::string();
    std::string path(exe, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // For a program directly in the root, the text before the slash is empty, which callers would
    // take as unknown; "/" is returned instead.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
} // namespace foundation
