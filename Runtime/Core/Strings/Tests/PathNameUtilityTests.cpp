/*
 * Runs the path helpers over tables of inputs and expected texts. The table loops stream their
 * input into the failure message, so a failing row can be told from the others. EngineString
 * results pass through Str to become std::string values, while SkipPathPrefix is compared as a C
 * string and also checked for pointing into its input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"

namespace
{
struct BinaryCase
{
    const char* a;
    const char* b;
    const char* expected;
};

struct UnaryCase
{
    const char* input;
    const char* expected;
};

std::string Str(const EngineString& s)
{
    // Copying by size rather than up to a terminator lets a wrong length show in the comparison.
    return std::string(s.data(), s.size());
}
} // namespace

TEST(PathNameUtility, AppendPathComponent)
{
    // The rows put a separator on both sides, on one side and on neither, and leave parts empty.
    // "mem:" gets no special treatment: it doesn't end in a slash, so one is added.
    const BinaryCase cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},     {"", "b", "b"},         {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"},    {"a//", "/b", "a//b"},  {"/", "/", "/"},
        {"", "", ""},        {"mem:", "x", "mem:/x"}, {"dir/sub", "file.txt", "dir/sub/file.txt"},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(Str(AppendPathComponent(c.a, c.b)), c.expected) << "'" << c.a << "' + '" << c.b << "'";
}

TEST(PathNameUtility, AppendPathExtension)
{
    const BinaryCase cases[] = {
        {"file", "txt", "file.txt"}, {"file", "", "file"}, {"file.tar", "gz", "file.tar.gz"}, {"", "x", ".x"},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(Str(AppendPathExtension(c.a, c.b)), c.expected) << c.a << " . " << c.b;
}

TEST(PathNameUtility, ExtensionsStopAtTheLastSeparator)
{
    // A leading dot counts like any other, so ".hidden" has the extension "hidden". "file." and
    // "file" give the same empty result, so the result alone can't tell whether there was a dot.
    const UnaryCase extension[] = {
        {"dir.x/file", ""}, {"file.tar.gz", "gz"}, {"file", ""}, {"file.", ""}, {".hidden", "hidden"},
        {"a/b.c/d.e", "e"}, {"", ""},
    };
    for (const UnaryCase& c : extension)
        EXPECT_EQ(Str(GetPathExtension(c.input)), c.expected) << c.input;

    // The dot goes too, so "file." becomes "file" although its extension is empty.
    const UnaryCase stripped[] = {
        {"dir.x/file", "dir.x/file"}, {"file.tar.gz", "file.tar"}, {"file", "file"},
        {"a/b.c/d.e", "a/b.c/d"},     {"file.", "file"},           {"", ""},
    };
    for (const UnaryCase& c : stripped)
        EXPECT_EQ(Str(StripPathExtension(c.input)), c.expected) << c.input;
}

TEST(PathNameUtility, GetParentPath)
{
    // "/a" and "//a" both lead to the root, while "a" and "/" have no parent and give empty text.
    // A trailing slash adds no component, so the parent of "a/b/" is "a".
    const UnaryCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/", "a"}, {"/a", "/"}, {"a", ""}, {"/", ""}, {"a//b", "a"},
        {"", ""},         {"//a", "/"},  {"/a/b", "/a"}, {"a/b//", "a"},
    };
    for (const UnaryCase& c : cases)
        EXPECT_EQ(Str(GetParentPath(c.input)), c.expected) << c.input;
}

TEST(PathNameUtility, ComponentsAndLeadingSlashes)
{
    // Unlike GetParentPath, this helper doesn't skip a trailing slash: "a/b/" ends in an empty
    // component.
    const UnaryCase last[] = {{"a/b/", ""}, {"a/b", "b"}, {"b", "b"}, {"/", ""}, {"", ""}};
    for (const UnaryCase& c : last)
        EXPECT_EQ(Str(GetLastPathComponent(c.input)), c.expected) << c.input;

    // In "/a" the first component is the empty text before the slash, so "a" is left.
    const UnaryCase afterFirst[] = {{"a/b/c", "b/c"}, {"a", ""}, {"/a", "a"}, {"a/", ""}};
    for (const UnaryCase& c : afterFirst)
        EXPECT_EQ(Str(GetPathAfterFirstComponent(c.input)), c.expected) << c.input;

    // A lone "/" and a doubled slash stay whole; the slash is removed only when some other
    // character follows it.
    const UnaryCase strip[] = {{"/a", "a"}, {"/", "/"}, {"//a", "//a"}, {"a", "a"}, {"", ""}, {"/ab/c", "ab/c"}};
    for (const UnaryCase& c : strip)
        EXPECT_EQ(Str(StripSingleLeadingSlash(c.input)), c.expected) << c.input;
}

TEST(PathNameUtility, ConvertBackslashesToSlashes)
{
    // With the escapes resolved the text has nine characters; backslashes are replaced one for
    // one, so a doubled one becomes a doubled slash and the length stays.
    char text[] = "a\\b\\\\c/d\\";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b//c/d/");
    ConvertBackslashesToSlashes(static_cast<char*>(nullptr));

    EngineString path("C:\\data\\file");
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(Str(path), "C:/data/file");
}

TEST(PathNameUtility, SkipPathPrefix)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        bool atStart;
        const char* expected;
    };
    // In the first row the 8 prefix characters go and then both slashes. With atStart a prefix
    // further inside the path doesn't count, so "/root/archive:/x" comes back whole there.
    const Case cases[] = {
        {"archive://CAB-1/file", "archive:", true, "CAB-1/file"},
        {"archive:/x", "mem:", true, "archive:/x"},     // absent: unchanged
        {"/root/archive:/x", "archive:", true, "/root/archive:/x"},
        {"/root/archive:/x", "archive:", false, "x"},   // anywhere: first occurrence
        {"a/b/a/c", "a/", false, "b/a/c"},
        {"ab", "abc", true, "ab"},                      // prefix longer than the path
        {"//x", "", true, "x"},                         // empty prefix: only the slashes
    };
    for (const Case& c : cases)
    {
        const char* result = SkipPathPrefix(c.path, c.prefix, std::strlen(c.prefix), c.atStart);
        EXPECT_STREQ(result, c.expected) << c.path << " / " << c.prefix;
        // Always a pointer into the same text.
        EXPECT_TRUE(result >= c.path && result <= c.path + std::strlen(c.path));
    }
    // Only the first length characters of the prefix count.
    EXPECT_STREQ(SkipPathPrefix("mem:/a", "mem:XYZ", 4, true), "a");
}

TEST(PathNameUtility, SplitStringDropsEmptyPieces)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/a//b/", '/', {"a", "b"}}, {"a,b,,c", ',', {"a", "b", "c"}}, {"", '/', {}},
        {"///", '/', {}},            {"abc", '/', {"abc"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> pieces = SplitString(c.text, std::strlen(c.text), c.separator);
        std::vector<std::string> got;
        for (const EngineString& piece : pieces)
            got.push_back(Str(piece));
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // The length bounds the text, not a terminator.
    dynamic_array<EngineString> pieces = SplitString("a/b/c", 3, '/');
    // ASSERT ends the test on a wrong count, because pieces[1] is read next.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Str(pieces[1]), "b");
}
