/*
 * Checks the header text, the upload and download handlers, the status codes and the transport
 * that joins them. The transport tests play the server's part through a FakeWebShell: Begin opens
 * a connection, then Respond, Data, Finish or Fail drive it, and the test reads the result from
 * the handler, the status and the transport's error text. Handlers are reference counted, so a
 * test gives back each one it creates with Release. The web body limit is shared by the whole
 * process, and the test that changes it puts the default back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // A repeated name keeps its first spelling and takes the last value, so "Set-Cookie: a" then
    // "set-cookie: b" gives "Set-Cookie: b". Spaces before a value are dropped and those after it
    // stay. The first colon alone splits a line, which leaves "12:30:00" whole, and a line without
    // a colon adds nothing. Status comes out after Content-Type because the table orders by name,
    // not by arrival.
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
    // False in both directions means the two names are equivalent, which is what makes an ordered
    // map treat them as one key.
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_TRUE(less("ab", "abc")) << "a prefix sorts first";
    // 0xC3 is 195 unsigned and sorts after any ASCII letter; as a signed char it would be negative
    // and sort first.
    EXPECT_TRUE(less("Z", "\xC3\x84")) << "bytes above 0x7F compare unsigned";
    WebHeaderTable table;
    SetHeader(table, "Accept", "one");
    // The second call finds the entry by its equivalent key and replaces the value alone, so the
    // spelling "Accept" survives.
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
    // Read takes an item size and a count, as fread does, but returns bytes: 2 items of 2 give 4
    // below, not 2. After two reads the position is 8, and the request for one item of 4 yields
    // the 2 bytes that remain.
    EXPECT_EQ(4u, upload->Read(piece, 1, 4));
    EXPECT_EQ(4u, upload->Read(piece, 2, 2));
    EXPECT_EQ(8u, upload->GetPosition());
    EXPECT_EQ(2u, upload->Read(piece, 4, 1));
    // Just the first two bytes are compared, since the last read delivered no more than that.
    EXPECT_EQ(0, std::string(piece, 2).compare("89"));
    // The end of a body reads as 0, which stays distinct from kUploadReadFailed, the result for a
    // handler that has no body at all.
    EXPECT_EQ(0u, upload->Read(piece, 1, 4));
    EXPECT_EQ(0u, upload->GetRemaining());
    EXPECT_FLOAT_EQ(1.0f, upload->GetProgress());
    // Reset rewinds to the start, so the same body can be sent again in full.
    upload->Reset();
    EXPECT_EQ(10u, upload->GetRemaining());
    upload->Release();

    UploadHandlerRaw* empty = new UploadHandlerRaw(nullptr, 0);
    EXPECT_EQ(kUploadReadFailed, empty->Read(piece, 1, 4));
    // With no bytes to send the progress is 1 rather than a division of zero by zero.
    EXPECT_FLOAT_EQ(1.0f, empty->GetProgress());
    empty->Release();
}

TEST(WebHandlersTest, BufferProgressAndReservationFollowTheAnnouncedLengthWithinALimit)
{
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    EXPECT_FLOAT_EQ(0.5f, buffer->GetProgress()) << "nothing announced, nothing received";
    // With a length of 8 the progress is received over expected: 0/8 gives 0, then 4/8 gives 0.5.
    // OnCompleteContent makes it 1 even though 4 of the announced bytes did not come.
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
    // One byte of 4294967295 is far below 0.001, so the progress is measured against the announced
    // length and not against the smaller reservation.
    EXPECT_LT(forged->GetProgress(), 0.001f);
    forged->Release();
}

TEST(WebHandlersTest, ABufferTakesUpToItsLimitCountsDroppedBodiesAndNamesTheLimit)
{
    const auto bytes = [](const char* text) { return reinterpret_cast<const uint8_t*>(text); };
    DownloadHandlerBuffer* kept = new DownloadHandlerBuffer(8);
    EXPECT_TRUE(kept->AcceptsLength(8));
    EXPECT_EQ(5u, kept->ReceiveData(bytes("abcde"), 5));
    EXPECT_EQ(3u, kept->ReceiveData(bytes("fgh"), 3)) << "exactly the limit is held";
    EXPECT_FALSE(kept->IsRefused());
    EXPECT_EQ(0u, kept->ReceiveData(bytes("i"), 1)) << "one byte past it is not";
    EXPECT_TRUE(kept->IsRefused());
    // A refusal is permanent: even an empty piece does not reopen the handler.
    EXPECT_EQ(0u, kept->ReceiveData(bytes(""), 0) + kept->ReceiveData(bytes("j"), 1)) << "and nothing after";
    EXPECT_EQ("abcdefgh", std::string(reinterpret_cast<const char*>(kept->GetData()), kept->GetSize()));
    // The total counts accepted bytes, so the refused "i" and "j" are not in it.
    EXPECT_EQ(8u, kept->GetTotalReceived());
    EXPECT_EQ("The server's answer is larger than the web body limit of 8 bytes.", kept->GetRefusal());
    kept->Release();

    // An announced length past the limit is refused whole, before any byte; below it, the
    // reservation stays within the limit.
    DownloadHandlerBuffer* announced = new DownloadHandlerBuffer(4096);
    EXPECT_EQ("", announced->GetRefusal());
    announced->OnContentLength(4096);
    EXPECT_LE(announced->GetExpectedLength(), 4096u);
    // AcceptsLength does more than answer: a length past the limit marks the handler as refused,
    // which is why the refusal text, empty until now, is filled afterwards. The limit of 4096 is
    // written as 4 KiB, while the 8 above stays in bytes.
    EXPECT_FALSE(announced->AcceptsLength(4097));
    EXPECT_EQ("The server's answer is larger than the web body limit of 4 KiB.", announced->GetRefusal());
    announced->Release();

    // A dropped body keeps no byte and reserves nothing, but counts against the same limit.
    DownloadHandlerBuffer* dropped = new DownloadHandlerBuffer(6, false);
    dropped->OnContentLength(6);
    EXPECT_EQ(4u, dropped->ReceiveData(bytes("wxyz"), 4));
    EXPECT_EQ(0u, dropped->GetSize());
    // 4 bytes counted plus 3 would be 7, past the limit of 6, so the piece is refused whole and
    // the total stays at 4.
    EXPECT_EQ(0u, dropped->ReceiveData(bytes("ab!"), 3));
    EXPECT_TRUE(dropped->IsRefused());
    EXPECT_EQ(4u, dropped->GetTotalReceived());
    dropped->Release();

    EXPECT_EQ(kDefaultWebBodyLimit, GetWebBodyLimit());
    EXPECT_EQ("The server's answer is larger than the web body limit of 256 MiB.", WebBodyLimitText(kDefaultWebBodyLimit));
    SetWebBodyLimit(3 * 1024 * 1024);
    // A handler made without a limit of its own takes the process-wide one.
    DownloadHandlerBuffer* configured = new DownloadHandlerBuffer();
    EXPECT_EQ(3u * 1024 * 1024, configured->GetLimit());
    configured->Release();
    // The default must come back, or later tests in this process would run with 3 MiB. The checks
    // above are EXPECT, which go on after a mismatch, so this line is still reached.
    SetWebBodyLimit(kDefaultWebBodyLimit);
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
    // 304, 306 and 308 lie among the redirect codes but count as final answers, so their bodies
    // are the real ones.
    for (int64_t code : {200, 304, 306, 308, 404})
    {
        status.SetStatusCode(code);
        EXPECT_FALSE(status.IsRedirectStatus()) << code;
        EXPECT_TRUE(status.IsFinalStatus()) << code;
    }
    // The 1xx codes are interim: another status is still to come, so they are not final.
    for (int64_t code : {100, 101})
    {
        status.SetStatusCode(code);
        EXPECT_FALSE(status.IsFinalStatus()) << code;
    }
    status.SetStatusCode(400);
    EXPECT_TRUE(status.IsErrorStatus());
    // An unknown method number gives "unknown" even when a custom text is passed;
    // kWebRequestCustom is the case that uses the text.
    EXPECT_EQ(std::string("unknown"), WebRequestMethodText(9, "X"));
    EXPECT_EQ(std::string("PATCH"), WebRequestMethodText(kWebRequestCustom, "PATCH"));
}

// Shared set-up for the transport tests. The response holds plain pointers to the fixture's own
// status and headers, so a transport using it must end before the fixture does. The shell is
// declared first and is therefore destroyed last. The fixture keeps one reference to download
// until its destructor.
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
        // The inner scope destroys the transport before the checks that follow it: its connection
        // must be gone by then, while the received bytes stay readable through the fixture's own
        // reference to the handler.
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/x", kWebRequestPost, nullptr, &request, upload, download, &response, false);
        FakeConnection& connection = shell.Last();
        EXPECT_EQ("POST", connection.method);
        EXPECT_EQ("http://127.0.0.1/x", connection.url);
        EXPECT_EQ("payload", connection.body);
        // The lower-case lookup finds the header that was set as "Accept".
        EXPECT_EQ("*/*", connection.headers["accept"]);
        shell.Respond(200, "Status: HTTP/1.1 200 no error\nContent-Length: 5\n", 5);
        shell.Data("hello");
        // Having all 5 announced bytes does not complete the handler; the end reported by the
        // shell does.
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
        // A fresh buffer per case keeps the sizes independent of each other.
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
        shell.Respond(c.status, nullptr);
        shell.Data("body");
        shell.Finish();
        // The status received before the data decides: the 4 bytes of "body" are dropped for 302
        // and 307 and kept for 304 and 404. Of these codes just 404 gives an error text.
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
        // A failed connection has no HTTP status, so the shell's negative code takes its place and
        // its message becomes the error text.
        EXPECT_EQ(-1004, status.GetStatusCode());
        EXPECT_EQ("Could not connect to the server.", transport.GetErrorText());
    }
    {
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        WebRequestTransport transport;
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
        // An abort marks the transport and is also passed on to the shell's connection.
        transport.Abort();
        EXPECT_TRUE(transport.IsAborted());
        EXPECT_TRUE(shell.Last().aborted);
        shell.Data("late");
        EXPECT_EQ(0u, buffer->GetSize()) << "data after an abort is ignored";
        buffer->Release();
    }
    // With no shell functions Begin itself ends the request: the transport and the handler are
    // done when it returns, so a holder waiting on them does not hang.
    SetWebRequestShellFunctions(nullptr);
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    WebRequestTransport transport;
    transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
    EXPECT_TRUE(transport.IsFinished());
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_EQ(kNoWebConnectionText, transport.GetErrorText());
    buffer->Release();
}

TEST_F(TransportFixture, ABodyPastItsLimitEndsTheRequestAsATransferErrorDoes)
{
    struct Case
    {
        const char* what;
        uint64_t announced; // the response's whole length, 0 when not given
        std::vector<std::string> chunks;
        size_t held;
    };
    // The limit is 30 bytes. Two chunks of 12 make 24, and the third would make 36, so it is
    // refused whole and 24 stay held. A length of 31 is refused from the headers alone, before any
    // data. 0x100000010 cut to 32 bits would be 16 and pass, so the length must be compared in 64
    // bits.
    const Case cases[] = {
        {"a body that grows past the limit", 0, {"0123456789ab", "0123456789ab", "0123456789ab"}, 24},
        {"one chunk larger than the limit", 0, {std::string(40, 'x')}, 0},
        {"an announced length past the limit", 31, {"0123456789"}, 0},
        {"an announced length past 32 bits", 0x100000010ull, {"0123456789"}, 0},
    };
    for (const Case& c : cases)
    {
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer(30);
        {
            WebRequestTransport transport;
            transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, buffer, &response, false);
            shell.Respond(200, "Status: HTTP/1.1 200 no error\n", c.announced);
            // In the cases with a long announced length the request has already ended here, so the
            // chunk sent now must not reach the buffer.
            for (const std::string& chunk : c.chunks)
                shell.Data(chunk);
            EXPECT_TRUE(shell.Last().aborted) << c.what << ": the shell stops the transfer";
            EXPECT_TRUE(buffer->IsDone()) << c.what;
            EXPECT_TRUE(transport.IsFinished()) << c.what;
            EXPECT_FALSE(transport.IsAborted()) << c.what << ": an error, not the holder's cancel";
            // The error code replaces the 200 the server answered with.
            EXPECT_EQ(kWebErrorBodyTooLarge, status.GetStatusCode()) << c.what;
            EXPECT_EQ("The server's answer is larger than the web body limit of 30 bytes.", transport.GetErrorText())
                << c.what;
            EXPECT_EQ(c.held, buffer->GetSize()) << c.what;
        }
        buffer->Release();
    }
}
} // namespace web_test
