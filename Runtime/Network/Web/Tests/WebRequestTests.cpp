#include <gtest/gtest.h>

#include <string>

#include "Runtime/Network/Web/Tests/FakeWebShell.h"
#include "Runtime/Network/Web/WebRequest.h"

namespace web_test
{
TEST(WebHeaderTextTest, BlocksParseIntoOneEntryPerNameAndFormatBackInTableOrder)
{
    struct Case
    {
        const char* text;
        const char* formatted;
    };
    const Case cases[] = {
        {"Status: HTTP/1.1 404 not found\nContent-Type: text/html\n",
         "Content-Type: text/html\r\nStatus: HTTP/1.1 404 not found\r\n"},
        {"Set-Cookie: a\nset-cookie: b\n", "Set-Cookie: b\r\n"},
        {"Empty:\nSpaced:   both   \n", "Empty: \r\nSpaced: both   \r\n"},
        {"no colon on this line\r\nKept: yes\r\n", "Kept: yes\r\n"},
        {"   \r\n \n\n", ""},
        {"", ""},
        {"Last: line without break", "Last: line without break\r\n"},
        {"Time: 12:30:00\n", "Time: 12:30:00\r\n"},
    };
    for (const Case& c : cases)
    {
        WebHeaderTable table;
        ParseHeaderBlock(table, c.text);
        EXPECT_EQ(c.formatted, FormatHeaderBlock(table)) << c.text;
    }
}

TEST(WebHeaderTextTest, NamesCompareIgnoringAsciiCaseOnly)
{
    WebHeaderNameLess less;
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_TRUE(less("ab", "abc")) << "a prefix sorts first";
    EXPECT_TRUE(less("Z", "\xC3\x84")) << "bytes above 0x7F compare unsigned";
    WebHeaderTable table;
    SetHeader(table, "Accept", "one");
    SetHeader(table, "ACCEPT", "two");
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ("Accept", table.begin()->first);
    EXPECT_EQ("two", table.begin()->second);
}

TEST(WebHandlersTest, RawUploadHandsOutItsBodyInPieces)
{
    const char body[] = "0123456789";
    UploadHandlerRaw* upload = new UploadHandlerRaw(body, 10);
    char piece[4];
    EXPECT_EQ(4u, upload->Read(piece, 1, 4));
    EXPECT_EQ(4u, upload->Read(piece, 2, 2));
    EXPECT_EQ(8u, upload->GetPosition());
    EXPECT_EQ(2u, upload->Read(piece, 4, 1));
    EXPECT_EQ(0, std::string(piece, 2).compare("89"));
    EXPECT_EQ(0u, upload->Read(piece, 1, 4));
    EXPECT_EQ(0u, upload->GetRemaining());
    EXPECT_FLOAT_EQ(1.0f, upload->GetProgress());
    upload->Reset();
    EXPECT_EQ(10u, upload->GetRemaining());
    upload->Release();

    UploadHandlerRaw* empty = new UploadHandlerRaw(nullptr, 0);
    EXPECT_EQ(kUploadReadFailed, empty->Read(piece, 1, 4));
    EXPECT_FLOAT_EQ(1.0f, empty->GetProgress());
    empty->Release();
}

TEST(WebHandlersTest, BufferProgressAndReservationFollowTheAnnouncedLengthWithinALimit)
{
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    EXPECT_FLOAT_EQ(0.5f, buffer->GetProgress()) << "nothing announced, nothing received";
    buffer->OnContentLength(8);
    EXPECT_FLOAT_EQ(0.0f, buffer->GetProgress());
    buffer->ReceiveData(reinterpret_cast<const uint8_t*>("abcd"), 4);
    EXPECT_FLOAT_EQ(0.5f, buffer->GetProgress());
    EXPECT_EQ(4u, buffer->GetTotalReceived());
    buffer->OnCompleteContent();
    EXPECT_FLOAT_EQ(1.0f, buffer->GetProgress());
    buffer->Release();

    // A forged length of 4 GB reserves no more than the limit and still counts as expected.
    DownloadHandlerBuffer* forged = new DownloadHandlerBuffer();
    forged->OnContentLength(0xFFFFFFFFull);
    EXPECT_EQ(0xFFFFFFFFull, forged->GetExpectedLength());
    forged->ReceiveData(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(1u, forged->GetSize());
    EXPECT_LT(forged->GetProgress(), 0.001f);
    forged->Release();
}

TEST(WebStatusTest, RedirectAndFinalCodes)
{
    StatusHelper status;
    for (int64_t code : {300, 301, 302, 303, 305, 307})
    {
        status.SetStatusCode(code);
        EXPECT_TRUE(status.IsRedirectStatus()) << code;
        EXPECT_FALSE(status.IsFinalStatus()) << code;
    }
    for (int64_t code : {200, 304, 306, 308, 404})
    {
        status.SetStatusCode(code);
        EXPECT_FALSE(status.IsRedirectStatus()) << code;
        EXPECT_TRUE(status.IsFinalStatus()) << code;
    }
    for (int64_t code : {100, 101})
    {
        status.SetStatusCode(code);
        EXPECT_FALSE(status.IsFinalStatus()) << code;
    }
    status.SetStatusCode(400);
    EXPECT_TRUE(status.IsErrorStatus());
    EXPECT_EQ(std::string("unknown"), WebRequestMethodText(9, "X"));
    EXPECT_EQ(std::string("PATCH"), WebRequestMethodText(kWebRequestCustom, "PATCH"));
}

struct TransportFixture : ::testing::Test
{
    TransportFixture()
    {
        response.status = &status;
        response.headers = &headers;
        download = new DownloadHandlerBuffer();
    }
    ~TransportFixture() override { download->Release(); }

    FakeWebShell shell;
    StatusHelper status;
    WebHeaderTable headers;
    WebResponse response;
    DownloadHandlerBuffer* download;
};

TEST_F(TransportFixture, BodyMethodHeadersAndResponseReachTheirPlaces)
{
    UploadHandlerRaw* upload = new UploadHandlerRaw("payload", 7);
    WebHeaderTable request;
    SetHeader(request, "Accept", "*/*");
    {
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/x", kWebRequestPost, nullptr, &request, upload, download, &response, false);
        FakeConnection& connection = shell.Last();
        EXPECT_EQ("POST", connection.method);
        EXPECT_EQ("http://127.0.0.1/x", connection.url);
        EXPECT_EQ("payload", connection.body);
        EXPECT_EQ("*/*", connection.headers["accept"]);
        shell.Respond(200, "Status: HTTP/1.1 200 no error\nContent-Length: 5\n", 5);
        shell.Data("hello");
        EXPECT_FALSE(download->IsDone());
        shell.Finish();
        EXPECT_TRUE(download->IsDone());
        EXPECT_TRUE(transport.IsFinished());
        EXPECT_EQ(200, status.GetStatusCode());
        EXPECT_EQ("5", headers["content-length"]);
        EXPECT_EQ("", transport.GetErrorText());
    }
    EXPECT_EQ(1, shell.destroyed);
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize()));
    upload->Release();
}

TEST_F(TransportFixture, RedirectBodiesAreDroppedAndErrorsKeepTheirBody)
{
    struct Case
    {
        int32_t status;
        bool kept;
    };
    for (const Case& c : {Case{302, false}, Case{307, false}, Case{304, true}, Case{404, true}})
    {
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
        shell.Respond(c.status, nullptr);
        shell.Data("body");
        shell.Finish();
        EXPECT_EQ(c.kept ? 4u : 0u, buffer->GetSize()) << c.status;
        EXPECT_EQ(c.status > 399 ? "reason" : "", transport.GetErrorText()) << c.status;
        buffer->Release();
    }
    // Without a response target the data is received.
    WebRequestTransport transport;
    transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, download, nullptr, false);
    shell.Data("abc");
    EXPECT_EQ(3u, download->GetSize());
}

TEST_F(TransportFixture, FailuresAbortsAndAMissingShellEndTheRequest)
{
    {
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, download, &response, false);
        shell.Fail(-1004, "Could not connect to the server.");
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(-1004, status.GetStatusCode());
        EXPECT_EQ("Could not connect to the server.", transport.GetErrorText());
    }
    {
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
        transport.Abort();
        EXPECT_TRUE(transport.IsAborted());
        EXPECT_TRUE(shell.Last().aborted);
        shell.Data("late");
        EXPECT_EQ(0u, buffer->GetSize()) << "data after an abort is ignored";
        buffer->Release();
    }
    SetWebRequestShellFunctions(nullptr);
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    WebRequestTransport transport;
    transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
    EXPECT_TRUE(transport.IsFinished());
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_EQ(kNoWebConnectionText, transport.GetErrorText());
    buffer->Release();
}
} // namespace web_test
