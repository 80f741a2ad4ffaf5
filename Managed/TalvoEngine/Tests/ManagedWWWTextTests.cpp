// The scripts' view of a finished download: response headers parsed from the engine's
// header text, and the body decoded as the charset its content type names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/WWW.h"

using namespace ManagedTests;
using TalvoEngine::WWW;

namespace
{
// Each UTF-16 unit is encoded on its own, without joining surrogate pairs, which is enough for
// these texts because their characters take one unit each. A null string becomes the word "null",
// so a failed check can print it.
std::string Utf8Of(System::String* text)
{
    if (text == nullptr)
        return "null";
    std::string out;
    for (int32_t i = 0; i < text->Length(); ++i)
    {
        const char16_t unit = text->Chars()[i];
        if (unit < 0x80)
            out.push_back(static_cast<char>(unit));
        else if (unit < 0x800)
        {
            // The shift binds tighter than the or. For U+00F6 the upper bits are 3 and the lower
            // six 0x36, which gives the bytes C3 B6.
            out.push_back(static_cast<char>(0xC0 | unit >> 6));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
        else
        {
            // U+20AC splits into 2, 2 and 0x2C, which gives the bytes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | unit >> 12));
            out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return out;
}

// Takes a std::string for its stored length, so the zero bytes of a UTF-16 body survive.
aot::Array<uint8_t>* Bytes(const std::string& bytes)
{
    aot::Array<uint8_t>* array = aot::Array<uint8_t>::New(static_cast<int32_t>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        (*array)[static_cast<int32_t>(i)] = static_cast<uint8_t>(bytes[i]);
    return array;
}

// Returns "absent" for a missing name, which keeps it distinct from a header that is present with
// an empty value.
std::string Header(System::Collections::Generic::Dictionary<System::String*, System::String*>* headers, const char* name)
{
    System::String* value = nullptr;
    return headers->TryGetValue(System::String::New(name), value) ? Utf8Of(value) : "absent";
}

using DoneStub = Stub<"TalvoEngine.WWW::get_isDone()", int32_t(WWW*)>;
using HeadersStub = Stub<"TalvoEngine.WWW::get_responseHeadersString()", System::String*(WWW*)>;
using BytesStub = Stub<"TalvoEngine.WWW::get_bytes()", aot::Array<uint8_t>*(WWW*)>;
using DestroyStub = Stub<"TalvoEngine.WWW::DestroyWWW(System.Boolean)", void(WWW*, int32_t)>;
using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                     void(TalvoEngine::LogType, System::String*, TalvoEngine::Object*)>;

class ManagedWWWTextTest : public ::testing::Test
{
protected:
    // The stubs capture the fixture's address, so they are taken down before the fixture goes
    // away.
    void TearDown() override { ResetStubs(); }
    // A finished download (no native side) with these headers and body.
    WWW* Finished(const char* headers, const std::string& body)
    {
        // The texts are kept in members because the stubs read them when called, after this method
        // has returned.
        m_Headers = headers;
        m_Body = body;
        DoneStub::Set([](WWW*) { return 1; });
        HeadersStub::Set([this](WWW*) { return System::String::New(m_Headers.c_str()); });
        BytesStub::Set([this](WWW*) { return Bytes(m_Body); });
        LogStub::Set([this](TalvoEngine::LogType, System::String* message, TalvoEngine::Object*) {
            m_Logged.push_back(Utf8Of(message));
        });
        // Dropped objects are finalised in some later pass: their release must resolve.
        DestroyStub::Install();
        return static_cast<WWW*>(aot::ObjectNew(WWW::StaticClass()));
    }
    std::string m_Headers;
    std::string m_Body;
    std::vector<std::string> m_Logged;
};
} // namespace

TEST_F(ManagedWWWTextTest, HeaderTextBecomesATableOfUpperCasedNames)
{
    // A name and its value are parted by a colon and a space, so "A:b" is skipped and "A: c"
    // supplies the value, even without a line break at the end. A header that is itself called
    // Status fills the same key as a status line.
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        // The status line under the status key, only when it leads.
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n", "STATUS", "HTTP/1.1 404 Not Found"},
        {"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n", "CONTENT-TYPE", "text/plain"},
        {"Server: birch\nHTTP/1.1 200 OK\n", "STATUS", "absent"},
        {"Status: HTTP/1.1 200 no error\n", "STATUS", "HTTP/1.1 200 no error"},
        // The last of two names in any case wins; lines without ": " are skipped.
        {"x-kind: first\nX-KIND: second\n", "X-KIND", "second"},
        {"NoSeparator\nA:b\nA: c", "A", "c"},
        {"Empty: \n", "EMPTY", ""},
        // Looked up in any spelling: the usual one, lower case, the stored one.
        {"HTTP/1.1 200 OK\r\ncontent-type: text/html\r\n", "Content-Type", "text/html"},
        {"Content-Length: 12\r\n", "content-length", "12"},
        {"X-Kind: a\r\nx-kind: b\r\n", "X-Kind", "b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Header(WWW::ParseHTTPHeaderString(System::String::New(c.text)), c.name), c.value);
    }
    EXPECT_EQ(RaisedClass([] { WWW::ParseHTTPHeaderString(nullptr); }), "System.ArgumentNullException");
    // An absurdly long line is not a header.
    const std::string longLine = "Long: " + std::string(10000, 'x') + "\nShort: y\n";
    // The short header after the long one shows that only the long line is dropped and parsing
    // goes on.
    auto* headers = WWW::ParseHTTPHeaderString(System::String::New(longLine.c_str()));
    EXPECT_EQ(Header(headers, "LONG"), "absent");
    EXPECT_EQ(Header(headers, "SHORT"), "y");
    // The keys a script enumerates are still the upper-cased names.
    std::vector<std::string> keys;
    WWW::ParseHTTPHeaderString(System::String::New("Content-Type: a\nx-b: c\n"))->ForEach([&](System::String* key, System::String*) {
        keys.push_back(Utf8Of(key));
    });
    // The order in which the table lists its keys is not part of what is checked, so they are
    // sorted first.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"CONTENT-TYPE", "X-B"}));
}

TEST_F(ManagedWWWTextTest, TheBodyDecodesAsTheCharsetItsContentTypeNames)
{
    // The last field is the number of log lines expected. Quotes around the charset, the case of
    // the word and parameters after it must not matter. The two-byte bodies pass an explicit
    // length because a C string would end at its first zero byte. Plain utf-16 is read low byte
    // first, and a byte above 0x7F becomes a question mark in us-ascii.
    struct Case
    {
        const char* headers;
        std::string body;
        const char* text;
        size_t logs;
    } cases[] = {
        {"Content-Type: text/plain; charset='ISO-8859-1' ; x\n", "Bj\xf6rk", "Bj\xc3\xb6rk", 0},
        {"Content-Type: text/plain; CHARSET=\"windows-1252\"\n", "\x80 5", "\xe2\x82\xac 5", 0},
        {"Content-Type: text/plain;charset=us-ascii\n", "a\xe9", "a?", 0},
        {"Content-Type: text/plain; charset=utf-16BE\n", std::string("\0h\0i", 4), "hi", 0},
        {"Content-Type: text/plain; charset=utf-16\n", std::string("h\0i\0", 4), "hi", 0},
        {"Content-Type: text/plain\n", "\xc3\xb6", "\xc3\xb6", 0},
        {"Server: birch\n", "\xc3\xb6", "\xc3\xb6", 0},
        // Unknown, overlong or control-character names: UTF-8 and one line in the log.
        {"Content-Type: text/plain; charset=klingon\n", "\xc3\xb6", "\xc3\xb6", 1},
        {"Content-Type: text/plain; charset=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "ok", "ok", 1},
        {"Content-Type: text/plain; charset=utf\x01-8\n", "ok", "ok", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.headers);
        // Emptied before each case and not after, so the entry of the last case is still there for
        // the checks below the loop.
        m_Logged.clear();
        WWW* www = Finished(c.headers, c.body);
        EXPECT_EQ(Utf8Of(www->get_text()), c.text);
        EXPECT_EQ(m_Logged.size(), c.logs);
    }
    ASSERT_EQ(m_Logged.size(), 1u);
    // A name with a control character is not repeated in the message, so the raw byte stays out of
    // the log; the well-formed but unknown name below is quoted.
    EXPECT_EQ(m_Logged[0], "Unsupported encoding: the charset name is not a valid name");
    m_Logged.clear();
    Finished("Content-Type: text/plain; charset=klingon\n", "x")->get_text();
    EXPECT_EQ(m_Logged, std::vector<std::string>{"Unsupported encoding: klingon"});
}

TEST_F(ManagedWWWTextTest, TextAndHeadersOfAnUnfinishedDownloadRaise)
{
    WWW* www = Finished("", "");
    // This has to follow Finished, which sets the same stub to report a completed download.
    DoneStub::Set([](WWW*) { return 0; });
    // The plus sign turns each lambda into a plain function pointer; two lambdas have different
    // types and could not share one list.
    for (auto read : {+[](WWW* w) { w->get_text(); }, +[](WWW* w) { w->get_responseHeaders(); }})
    {
        try
        {
            read(www);
            // Reached only when the read returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "nothing raised";
        }
        catch (const aot::ManagedException& e)
        {
            EXPECT_STREQ(e.Get()->GetClass()->fullName.c_str(), "TalvoEngine.TalvoException");
            // The code is written unsigned and cast because the property returns a signed number.
            EXPECT_EQ(static_cast<System::Exception*>(e.Get())->get_HResult(), static_cast<int32_t>(0x80004003u));
        }
    }
    // The check for completion comes before the body is fetched, so a refused read never asks the
    // engine for bytes.
    EXPECT_EQ(BytesStub::Calls(), 0);
}

TEST(ManagedEncodingTest, KnownNamesInAnyCaseAndAnArgumentErrorOtherwise)
{
    for (const char* name : {"utf-8", "UTF-8", "utf-16", "utf-16le", "utf-16BE", "us-ascii", "ISO-8859-1", "windows-1252"})
        EXPECT_NE(System::Text::Encoding::GetEncoding(System::String::New(name)), nullptr) << name;
    // An unknown name raises here, while the text of a download falls back to UTF-8 and logs
    // instead.
    EXPECT_EQ(RaisedClass([] { System::Text::Encoding::GetEncoding(System::String::New("ebcdic")); }),
              "System.ArgumentException");
    System::StringComparer* comparer = System::StringComparer::get_OrdinalIgnoreCase();
    EXPECT_TRUE(comparer->Equals(System::String::New("Content-Type"), System::String::New("CONTENT-TYPE")));
    EXPECT_FALSE(comparer->Equals(System::String::New("Content-Type"), System::String::New("Content-Typo")));
    // Strings equal under this comparer must hash alike, or a dictionary using it would miss a
    // name stored in another case.
    EXPECT_EQ(comparer->GetHashCode(System::String::New("abc")), comparer->GetHashCode(System::String::New("ABC")));
}
