#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Platform/UIKit/FoundationObjects.h"

using namespace uikit;

TEST(URLParts, ComponentsOfAddresses)
{
    struct Case
    {
        const char* text;
        const char* user;     // null: absent
        const char* password; // null: absent
        const char* host;
        int32_t port; // -1: absent
        const char* path;
        const char* parameters; // null: absent
        const char* query;      // null: absent
        const char* fragment;   // null: absent
    } cases[] = {
        {"http://u:p@example.com:8080/a/b?x=1&y=2#frag", "u", "p", "example.com", 8080, "/a/b", nullptr, "x=1&y=2",
         "frag"},
        {"https://example.com", nullptr, nullptr, "example.com", -1, "", nullptr, nullptr, nullptr},
        {"http://a%40b:p%3Aw@h/", "a@b", "p:w", "h", -1, "/", nullptr, nullptr, nullptr},
        {"http://user@h:/x", "user", nullptr, "h", -1, "/x", nullptr, nullptr, nullptr},
        {"http://u:p@w@h/", "u", "p@w", "h", -1, "/", nullptr, nullptr, nullptr},
        {"http://[::1]:81/p;type=a?q#", nullptr, nullptr, "[::1]", 81, "/p", "type=a", "q", ""},
        {"file:///tmp/a%20b.txt", nullptr, nullptr, "", -1, "/tmp/a%20b.txt", nullptr, nullptr, nullptr},
        {"talvo://open?x=1", nullptr, nullptr, "open", -1, "", nullptr, "x=1", nullptr},
        {"mailto:someone@example.com", nullptr, nullptr, "", -1, "someone@example.com", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        Ref<URL> url = URL::FromString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->AbsoluteString(), c.text);
        EXPECT_EQ(url->User(), c.user ? std::optional<std::string>(c.user) : std::nullopt) << c.text;
        EXPECT_EQ(url->Password(), c.password ? std::optional<std::string>(c.password) : std::nullopt) << c.text;
        EXPECT_EQ(url->Host(), c.host) << c.text;
        EXPECT_EQ(url->Port(), c.port >= 0 ? std::optional<int32_t>(c.port) : std::nullopt) << c.text;
        EXPECT_EQ(url->Path(), c.path) << c.text;
        EXPECT_EQ(url->ParameterString(), c.parameters ? std::optional<std::string>(c.parameters) : std::nullopt)
            << c.text;
        EXPECT_EQ(url->Query(), c.query ? std::optional<std::string>(c.query) : std::nullopt) << c.text;
        EXPECT_EQ(url->Fragment(), c.fragment ? std::optional<std::string>(c.fragment) : std::nullopt) << c.text;
    }
    EXPECT_TRUE(URL::FromString("FILE:///x")->IsFileURL());
    EXPECT_FALSE(URL::FromString("http://h/x")->IsFileURL());
    EXPECT_EQ(URL::FromString("file:///tmp/a%20b%00")->DecodedPath(), std::string("/tmp/a b\0", 9));
    EXPECT_EQ(PercentDecode("%4g%4"), "%4g%4");

    for (const char* bad :
         {"http://h:65536/", "http://h:-1/", "http://h:8a/", "http://[::1/", "http://[::1]x/", "http://h:123456/"})
        EXPECT_FALSE(URL::FromString(bad)) << bad;
}

// The reference resolution examples of RFC 3986 section 5.4 (a selection), and the
// forms a "Location" field takes.
TEST(URLParts, ReferencesResolveAgainstTheBase)
{
    Ref<URL> base = URL::FromString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"https://other:8443/x?y", "https://other:8443/x?y"},
    };
    for (const auto& [reference, expected] : cases)
    {
        Ref<URL> url = URL::FromString(reference, base.Get());
        ASSERT_TRUE(url) << reference;
        EXPECT_EQ(url->AbsoluteString(), expected) << reference;
    }
    EXPECT_FALSE(URL::FromString("a b", base.Get()));
    EXPECT_FALSE(URL::FromString("g", nullptr));
    EXPECT_EQ(URL::FromString("x", URL::FromString("http://h").Get())->AbsoluteString(), "http://h/x");
}

// Addresses come from scripts and servers: mutated texts must parse or be refused, never
// crash, and what parses keeps its text and gives parts that rebuild inside it.
TEST(URLParts, MutatedAddressesParseOrAreRefused)
{
    const std::string seeds[] = {
        "http://user:pass@example.com:8080/a/b;p?x=1#f",
        "https://[::1]:443/",
        "file:///tmp/x%20y",
        "http://h/../a/./b?q#",
        "talvo://open?x=1",
    };
    const char alphabet[] = ":/?#@[];%.=&+-0123456789abcxyzAZ\r\n\t \x7f\x80";
    std::mt19937 random(1234);
    Ref<URL> base = URL::FromString("http://base/dir/file;p?q");
    for (int round = 0; round < 4000; ++round)
    {
        std::string text = seeds[round % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char c = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3)
            {
            case 0:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            case 1:
                if (at < text.size())
                    text[at] = c;
                break;
            default:
                if (at < text.size())
                    text.erase(at, 1 + random() % 3);
                break;
            }
        }
        if (Ref<URL> url = URL::FromString(text))
        {
            EXPECT_EQ(url->AbsoluteString(), text);
            EXPECT_NE(text.find(url->Host()), std::string::npos) << text;
            EXPECT_NE(text.find(url->Path()), std::string::npos) << text;
            if (url->Port())
            {
                EXPECT_LE(*url->Port(), 65535);
            }
        }
        if (Ref<URL> resolved = URL::FromString(text, base.Get()))
        {
            EXPECT_TRUE(IsValidURLText(resolved->AbsoluteString())) << text;
        }
    }
}
