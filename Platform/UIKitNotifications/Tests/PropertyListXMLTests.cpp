/*
 * Feeds the XML reader whole documents and checks either the tree or the reason for refusing it.
 * One document with varied values is read and compared value by value, dates are checked against
 * worked day counts, and a table pairs malformed texts with their exact messages. Random edits of
 * the valid document then have to give a tree within the limits or a message that starts with a
 * line number.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Platform/UIKitNotifications/PropertyListXML.h"

using namespace uikit;

namespace
{
PropertyListRef ReadText(const std::string& text, std::string* error = nullptr)
{
    return ReadPropertyListXML(text.data(), text.size(), error);
}

// The byte order mark, the declaration, the document type and the comment all have to be skipped
// before the dictionary is reached. The data is broken by a newline, the real has an exponent, and
// the text mixes named, decimal and hexadecimal references.
const char* const kInfo = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist SYSTEM \"plist.dtd\">\n"
                          "<plist version=\"1.0\">\n<!-- the bundle -->\n<dict>\n"
                          "  <key>CFBundleIdentifier</key><string>com.talvo3d.wood</string>\n"
                          "  <key>UISupportedInterfaceOrientations</key>\n"
                          "  <array><string>UIInterfaceOrientationPortrait</string><string/></array>\n"
                          "  <key>Talvo_LoadingActivityIndicatorStyle</key><integer>-2</integer>\n"
                          "  <key>Scale</key><real>1.5e0</real>\n"
                          "  <key>UIStatusBarHidden</key><true/>\n"
                          "  <key>Built</key><date>2001-01-02T00:00:01Z</date>\n"
                          "  <key>Blob</key><data>AAEC\n/w==</data>\n"
                          "  <key>Text</key><string>a &lt;b&gt; &amp; &#233;&#x1F600;</string>\n"
                          "  <key>Empty</key><dict/>\n"
                          "</dict>\n</plist>\n";
} // namespace

TEST(PropertyListXML, ReadsAnInformationDictionary)
{
    std::string error;
    PropertyListRef root = ReadText(kInfo, &error);
    // Stops the test on a refusal, because the lines below dereference the tree.
    ASSERT_TRUE(root) << error;
    ASSERT_TRUE(root->IsKind(PropertyList::kDictionary));
    EXPECT_EQ(root->Find("CFBundleIdentifier")->Text(), "com.talvo3d.wood");
    const auto& orientations = root->Find("UISupportedInterfaceOrientations")->Elements();
    ASSERT_EQ(orientations.size(), 2u);
    EXPECT_EQ(orientations[1]->Text(), "");
    EXPECT_EQ(root->Find("Talvo_LoadingActivityIndicatorStyle")->IntegerValue(), -2);
    // The value -2 would fit in a far smaller type; integers read from XML carry the 64-bit
    // encoding whatever their size.
    EXPECT_EQ(root->Find("Talvo_LoadingActivityIndicatorStyle")->Encoding(), 'q');
    EXPECT_EQ(root->Find("Scale")->RealValue(), 1.5);
    EXPECT_TRUE(root->Find("UIStatusBarHidden")->BoolValue());
    EXPECT_EQ(root->Find("Built")->DateSeconds(), 86401.0);
    // The newline inside the base64 text is ignored: AAEC gives 0, 1, 2 and /w== gives the single
    // byte 0xFF.
    EXPECT_EQ(root->Find("Blob")->Bytes(), (std::vector<uint8_t>{0, 1, 2, 0xFF}));
    EXPECT_EQ(root->Find("Text")->Text(), "a <b> & \xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(root->Find("Empty")->Entries().empty());
}

TEST(PropertyListXML, DatesAreSecondsFromTheStartOf2001)
{
    // Worked day counts: 2004-02-29 is 3 * 365 + 31 + 28 = 1154 days on, and 2101 is 100 * 365
    // days plus the 24 leap days from 2004 to 2096. Year 0 counts as a leap year, so the last case
    // is five 400-year cycles of 146097 days plus 366, or 730851. Dates before 2001 are negative.
    const struct
    {
        const char* date;
        double seconds;
    } cases[] = {
        {"2001-01-01T00:00:00Z", 0.0},
        {"1999-12-31T23:59:59Z", -367.0 * 86400.0 + 86399.0}, // 2000 is a leap year
        {"2004-02-29T00:00:00Z", 1154.0 * 86400.0},
        {"2101-01-01T00:00:00Z", 36524.0 * 86400.0}, // 2100 is not
        {"0000-01-01T00:00:00Z", -730851.0 * 86400.0},
    };
    for (const auto& c : cases)
    {
        // A single value may stand directly under plist; no dictionary is needed around it.
        PropertyListRef value = ReadText(std::string("<plist><date>") + c.date + "</date></plist>");
        ASSERT_TRUE(value) << c.date;
        EXPECT_EQ(value->DateSeconds(), c.seconds) << c.date;
    }
}

TEST(PropertyListXML, RefusesWhatIsNotAPropertyList)
{
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: expected an element"},
        {"<plist><dict><key>a</key></dict></plist>", "line 1: unexpected end tag"},
        {"<plist><dict><string>a</string></dict></plist>", "line 1: expected a key"},
        {"<plist>\n<array><foo/></array></plist>", "line 2: unknown element"},
        {"<plist><integer>12a</integer></plist>", "line 1: malformed integer"},
        {"<plist><integer>99999999999999999999</integer></plist>", "line 1: integer out of range"},
        {"<plist><real>nan</real></plist>", "line 1: malformed real"},
        {"<plist><real>1e999</real></plist>", "line 1: malformed real"},
        {"<plist><date>2001-02-30T00:00:00Z</date></plist>", "line 1: malformed date"},
        {"<plist><data>AB$C</data></plist>", "line 1: malformed data"},
        {"<plist><string>&bogus;</string></plist>", "line 1: unknown entity"},
        {"<plist><string>&#xD800;</string></plist>", "line 1: character reference out of range"},
        {"<plist><string>\xC3</string></plist>", "line 1: text is not UTF-8"},
        {"<plist><string a='1'>x</string></plist>", "line 1: attributes on a value"},
        {"<plist><array><string>x</array></plist>", "line 1: element not closed"},
        {"<plist><true/><true/></plist>", "line 1: expected </plist>"},
        {"<plist><true/></plist>trailing", "line 1: content after </plist>"},
        {"<plist><dict>text<key>a</key><true/></dict></plist>", "line 1: expected an element"},
        {"<plist><string>x</string>", "line 1: expected an element"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(ReadText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Deep nesting stops at the depth limit instead of exhausting the stack.
    std::string deep = "<plist>";
    // None of these arrays is closed, so the reader has to give up on the way down, before it
    // could notice the missing end tags.
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    std::string error;
    EXPECT_FALSE(ReadText(deep, &error));
    EXPECT_EQ(error, "line 1: nested too deeply");
    std::string wide = "<plist><array>";
    // These values are siblings, so the depth stays small and only the count of values can refuse
    // them.
    for (int i = 0; i < 5000; ++i)
        wide += "<true/>";
    EXPECT_FALSE(ReadText(wide + "</array></plist>", &error));
    EXPECT_EQ(error, "line 1: too many values");
}

// Bounded mutation of a valid file: every result is a tree within the limits or a refusal.
TEST(PropertyListXML, MutatedFilesAreReadOrRefused)
{
    const std::string seed = kInfo;
    std::mt19937 random(77);
    // Markup characters, digits and letters that can form or break tags, plus bytes that leave
    // UTF-8 sequences incomplete. The uses below subtract one from the size to leave out the
    // terminating zero.
    const char alphabet[] = "<>/=&;#x\"' \n?!-abcdefgiklnrstuy0123456789ABC+\xC3\xA9\x80";
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = seed;
        const int edits = 1 + int(random() % 5);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the length, which is valid for an insertion at the end. The
            // other two edits need an existing character and so check for it. Adding one also
            // keeps the divisor above zero.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 3)
            {
            case 0: text.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]); break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 8);
                break;
            default:
                if (at < text.size())
                    text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                break;
            }
        }
        std::string error;
        PropertyListRef root = ReadText(text, &error);
        // Searching backwards from position 0 can match only at the very start, so this checks a
        // prefix. An empty reason fails too.
        if (root)
            EXPECT_TRUE(IsWithinLimits(root));
        else
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}
