/*
 * Drives the WWW download object from both ends in one process: a fake shell plays the network
 * side while the tests read the state a holder would see. A typical case creates a download, lets
 * the shell respond, deliver bytes and finish on its latest connection, and then releases the
 * download; the fixture checks after each test that none is left alive. Archive downloads are also
 * followed into the stream that loads them. Two cases go further: one replaces the fake by a
 * download over a huge reserved mapping to count past 2 GiB, the other delivers bytes from a
 * second thread.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Network/Web/Tests/FakeWebShell.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/iPhoneWWW.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"

namespace web_test
{
struct WWWFixture : ::testing::Test
{
    // Runs while the shell member still exists, since members go only with the fixture itself. A
    // test that forgets a Release fails here, under its own name.
    void TearDown() override { EXPECT_EQ(0, WWW::GetLiveCount()) << "every download released"; }
    FakeWebShell shell;
};

TEST_F(WWWFixture, HttpAddressesCarryTheEngineVersionHeader)
{
    struct Case
    {
        const char* url;
        bool versioned;
    };
    const Case cases[] = {
        {"http://127.0.0.1/a", true}, {"https://127.0.0.1/a", true}, {"HTTP://127.0.0.1/a", false},
        {"file:///tmp/a", false},     {"htt", false},                {"", false},
    };
    for (const Case& c : cases)
    {
        // The caller brings its own version header. For http and https it is replaced by the
        // engine's, otherwise "0.1" passes through; the Accept header is untouched either way.
        WWWHeaders headers = {{"X-Talvo-Version", "0.1"}, {"Accept", "text/plain"}};
        WWW* www = WWW::Create(c.url, nullptr, -1, headers);
        FakeConnection& connection = shell.Last();
        EXPECT_EQ(c.url, connection.url);
        EXPECT_EQ(c.versioned ? "5.3.5p8" : "0.1", connection.headers["X-Talvo-Version"]) << c.url;
        EXPECT_EQ("text/plain", connection.headers["Accept"]);
        WWW::Release(www);
    }
}

TEST_F(WWWFixture, BodiesDecideTheMethodAndCaseTwinsAreSentOnce)
{
    const char body[] = "a=1";
    // The pointer is not null but the length is 0: the length decides, so this is a GET without a
    // body.
    WWW* empty = WWW::Create("http://127.0.0.1/", body, 0, {});
    EXPECT_EQ("GET", shell.Last().method);
    EXPECT_EQ("", shell.Last().body);
    // From here on Last() means this second connection, so the checks on the first one had to come
    // before. The two header names differ only in case, and the one spelled "Accept" is expected
    // to win.
    WWW* post = WWW::Create("http://127.0.0.1/", body, 3, {{"accept", "second"}, {"Accept", "first"}});
    EXPECT_EQ("POST", shell.Last().method);
    EXPECT_EQ("a=1", shell.Last().body);
    // Two headers are left: the merged Accept and the version header that http addresses get.
    ASSERT_EQ(2u, shell.Last().headers.size());
    EXPECT_EQ("Accept", shell.Last().headers.find("accept")->first);
    EXPECT_EQ("first", shell.Last().headers["accept"]);
    // The shell reports sent bytes, then the first response byte settles the upload.
    EXPECT_FLOAT_EQ(0.0f, post->GetUploadProgress());
    // userData is what ties a shell callback to its request. One of three bytes sent gives a
    // progress of 1/3.
    WebRequestOnBodySent(shell.Last().userData, 1, 3);
    EXPECT_NEAR(1.0f / 3.0f, post->GetUploadProgress(), 1e-6f);
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    // No further sent bytes were reported, so the step from 1/3 to 1 comes from the response
    // alone.
    shell.Data("x");
    EXPECT_FLOAT_EQ(1.0f, post->GetUploadProgress());
    WWW::Release(post);
    WWW::Release(empty);
}

TEST_F(WWWFixture, ProgressErrorsAndTheEndAsHoldersSeeThem)
{
    WWW* www = WWW::Create("http://127.0.0.1/file", nullptr, -1, {});
    iPhoneWWW* download = static_cast<iPhoneWWW*>(www);
    EXPECT_FALSE(www->IsDone());
    EXPECT_EQ(nullptr, www->GetError()) << "no error is null, not empty";
    // A download that has heard nothing yet already reports 0.5, not 0.
    EXPECT_FLOAT_EQ(0.5f, www->GetProgress());
    // The last argument announces a body of 8 bytes. Four of them follow first, for which 0.5 is
    // expected as well, and the known length is what makes an estimate of the remaining time
    // possible.
    shell.Respond(404, "Status: HTTP/1.1 404 not found\nContent-Type: text/html\n", 8);
    shell.Data("miss", 8);
    EXPECT_FLOAT_EQ(0.5f, www->GetProgress());
    EXPECT_GT(www->GetETA(), 0.0);
    shell.Data("ing!", 8);
    shell.Finish();
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(0.0, www->GetETA());
    EXPECT_EQ(404, download->GetStatusCode());
    ASSERT_NE(nullptr, www->GetError());
    // The text is not part of the status line given to Respond, so the error is not built from
    // that line.
    EXPECT_STREQ("reason", www->GetError());
    // The shell passes lines ending in \n with Status first; holders get \r\n endings and
    // Content-Type first.
    EXPECT_EQ("Content-Type: text/html\r\nStatus: HTTP/1.1 404 not found\r\n", www->GetResponseHeaders());
    EXPECT_EQ("missing!", std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()));
    EXPECT_EQ(1, www->GetType());
    EXPECT_EQ(1, www->GetSecurityPolicy());

    // Holders share it: the last release destroys it.
    WWW::Retain(www);
    // Create hands over one reference and Retain adds the second, so two releases are needed.
    EXPECT_EQ(2, www->GetRefCount());
    WWW::Release(www);
    EXPECT_EQ(1, WWW::GetLiveCount());
    WWW::Release(www);
    EXPECT_EQ(0, WWW::GetLiveCount());
}

TEST_F(WWWFixture, CancelEndsTheDownloadAtOnceWithoutAnError)
{
    WWW* www = WWW::Create("http://127.0.0.1/slow", nullptr, -1, {});
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    shell.Data("part");
    www->Cancel();
    EXPECT_TRUE(www->IsDone());
    EXPECT_TRUE(shell.Last().aborted);
    EXPECT_EQ(nullptr, www->GetError());
    // Bytes that arrive after the cancel are dropped: the size stays at the 4 bytes of "part".
    shell.Data("more");
    EXPECT_EQ(4u, www->GetSize());
    WWW::Release(www);
}

TEST_F(WWWFixture, ANoResponseLengthGivesNoEstimate)
{
    WWW* www = WWW::Create("http://127.0.0.1/", nullptr, -1, {});
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    shell.Data("abc");
    // Without an announced length the remaining time cannot be worked out, and 0 stands for "no
    // estimate" even though the download is still running.
    EXPECT_EQ(0.0, www->GetETA());
    shell.Finish();
    WWW::Release(www);
}

TEST(WWWSignatureTest, OnlyArchiveSignaturesAtTheStartCount)
{
    struct Case
    {
        std::string bytes;
        bool archive;
    };
    // The explicit lengths keep the zero bytes, which a plain literal would cut off: "TalvoFS",
    // four zeros and \6 make 12. A name counts when a zero byte or the end of the data follows it,
    // so "TalvoFS" passes and "TalvoFSX" does not. The 9000 letters have no terminator at all.
    const Case cases[] = {
        {std::string("TalvoFS\0\0\0\0\6", 12), true},
        {std::string("TalvoWeb\0rest", 13), true},
        {std::string("TalvoRaw\0", 9), true},
        {std::string("TalvoArchive\0", 13), true},
        {"TalvoFS", true},
        {std::string("TalvoFSX\0", 9), false},
        {"<html>TalvoFS", false},
        {"Talvo", false},
        {"", false},
        {std::string(9000, 'T'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.archive, IsArchiveDownloadSignature(c.bytes.data(), c.bytes.size())) << c.bytes.size();
}

TEST_F(WWWFixture, AnOrdinaryDownloadNeverGetsAStream)
{
    WWW* www = WWW::Create("http://127.0.0.1/", nullptr, -1, {});
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    // The first chunk settles what the download is. The signature at the start of the second chunk
    // comes too late, so no stream is made and nothing is fed.
    shell.Data("plain text first");
    shell.Data(std::string("TalvoFS\0", 8));
    shell.Finish();
    EXPECT_EQ(nullptr, www->GetStream());
    EXPECT_EQ(0u, www->GetBytesFed());
    EXPECT_FALSE(www->HasStreamResult());
    WWW::Release(www);
}
} // namespace web_test

namespace web_test
{
TEST_F(WWWFixture, AnArchiveDownloadStreamsEveryChunkOnceToTheLoader)
{
    WWW* www = WWW::Create("http://127.0.0.1/forest.bundle", nullptr, -1, {});
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    const std::string first("TalvoFS\0\0\0\0\6", 12);
    // Twelve bytes are enough to recognise the archive, and they are fed to the stream as well: 12
    // now, 12 + 10 = 22 after the next chunk.
    shell.Data(first);
    ASSERT_NE(nullptr, www->GetStream()) << "the first chunk names an archive";
    EXPECT_EQ(12u, www->GetBytesFed());
    shell.Data("0123456789");
    EXPECT_EQ(22u, www->GetBytesFed());
    shell.Finish();
    EXPECT_EQ(22u, www->GetBytesFed()) << "the final feed adds nothing twice";
    EXPECT_EQ(22, www->GetStream()->GetTotalBytes());
    // Completeness comes with Finish, which feeds no new bytes but tells the stream that the end
    // has been reached.
    EXPECT_TRUE(www->GetStream()->IsComplete());
    WWW::Release(www);
}
} // namespace web_test

namespace web_test
{
// A download whose bytes are a reserved mapping the size of the whole archive: only the pages
// written (the archive's first bytes) ever take memory, and the stream, failed by those
// first bytes, counts the rest without reading them.
class SyntheticDownload final : public WWW
{
public:
    explicit SyntheticDownload(size_t capacity) : WWW(0, 0, 0, 0), m_Capacity(capacity)
    {
        void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // MAP_FAILED is not null, so it is turned into null here. That lets the test check Bytes()
        // and the destructor skip the unmapping.
        m_Bytes = mapped != MAP_FAILED ? static_cast<uint8_t*>(mapped) : nullptr;
    }
    ~SyntheticDownload() override
    {
        if (m_Bytes != nullptr)
            munmap(m_Bytes, m_Capacity);
    }
    uint8_t* Bytes() { return m_Bytes; }
    // total is the whole amount received so far, not an increment. Size and end flag are set
    // before FeedStream because the base class learns of them only through the overrides below.
    void Arrive(size_t total, bool final)
    {
        m_Size = total;
        m_Done = final;
        FeedStream(final);
    }

    const uint8_t* GetData() override { return m_Bytes; }
    const uint8_t* GetPartialData() override { return m_Bytes; }
    size_t GetSize() override { return m_Size; }
    size_t GetPartialSize() override { return m_Size; }
    double GetETA() override { return 0.0; }
    // No lock is needed, as the mapping never moves and the test feeds and reads on one thread.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return m_Done ? 1.0f : 0.5f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/huge.bundle"; }
    bool IsDownloadComplete() override { return m_Done; }
    void BlockUntilDone() override {}
    int32_t GetType() override { return 1; }
    bool IsTransferDone() override { return m_Done; }

private:
    uint8_t* m_Bytes = nullptr;
    size_t m_Capacity = 0;
    // Bytes claimed to have arrived; far more than were ever written to the mapping.
    size_t m_Size = 0;
    bool m_Done = false;
};

TEST(WWWStreamingTest, AnArchiveDownloadPastTwoGibibytesReachesItsFinalFeed)
{
    // 2147483649, two more than the largest signed 32-bit value, so a count kept in such a type
    // would overflow. size_t{1} makes the shift happen in 64 bits.
    constexpr size_t kTotal = (size_t{1} << 31) + 1;
    auto* www = new SyntheticDownload(kTotal);
    ASSERT_NE(nullptr, www->Bytes());
    // An archive's signature starts the stream; the stream is then stopped, so the rest is
    // only counted, never read (the download's counting is what is tested here).
    const char head[] = "TalvoFS\0\0\0\0\6";
    // The rest of the first 4096 bytes reads as zeros, since anonymous mappings start out zeroed.
    std::memcpy(www->Bytes(), head, sizeof(head));
    www->Arrive(4096, false);
    AssetBundleStreamHandler* stream = www->GetStream();
    ASSERT_NE(nullptr, stream);
    stream->Fail("stopped by the test");
    // Thirty-two steps of 64 MiB, the last landing exactly on 2^31, which is still below kTotal.
    // The call after the loop then adds the single byte that crosses the boundary.
    for (size_t total = size_t{64} << 20; total < kTotal; total += size_t{64} << 20)
        www->Arrive(total, false);
    www->Arrive(kTotal, false);
    EXPECT_EQ(static_cast<uint64_t>(kTotal), www->GetBytesFed());
    // Having counted every byte does not complete the stream; only the final feed does, and it
    // brings no new bytes, so the count stays the same.
    EXPECT_FALSE(stream->IsComplete());
    www->Arrive(kTotal, true);
    EXPECT_TRUE(stream->IsComplete()) << "the final feed arrived";
    EXPECT_EQ(static_cast<uint64_t>(kTotal), www->GetBytesFed());
    WWW::Release(www);
}
} // namespace web_test

namespace web_test
{
struct WWWStreamingFixture : WWWFixture
{
};

// An error response whose body still streams in on the receiving thread while the main thread
// copies what has come (as a script reading bytes after the error does): every copy is a
// prefix of the body, taken under the download's lock while the buffer grows.
TEST_F(WWWStreamingFixture, AnErrorBodyIsCopiedUnderTheLockWhileItStreams)
{
    WWW* www = WWW::Create("http://127.0.0.1/missing", nullptr, -1, {});
    shell.Respond(404, "Status: HTTP/1.1 404 not found\n");
    std::string body;
    for (int i = 0; i < 400; ++i)
        body += "chunk " + std::to_string(i) + " of a page that is not there\n";
    std::atomic<bool> finished{false};
    std::thread receiving([&] {
        // Pieces of 97 bytes do not line up with the lines of the body, and substr shortens the
        // last one. The roughly 15000 bytes take 156 deliveries, during which the buffer has to
        // grow.
        for (size_t at = 0; at < body.size(); at += 97)
            shell.Data(body.substr(at, 97));
        finished = true;
    });
    size_t copies = 0;
    bool prefixes = true;
    // At least two copies are made even if the receiving thread finishes before the first one, so
    // the check never passes without having looked.
    while (!finished || copies < 2)
    {
        www->LockPartialData();
        // Pointer and size belong together only while the lock is held, because growth may move
        // the buffer; the copy is therefore made before unlocking. Null, before any bytes have
        // come, counts as length 0.
        const uint8_t* data = www->GetPartialData();
        const std::string copy(reinterpret_cast<const char*>(data), data != nullptr ? www->GetPartialSize() : 0);
        www->UnlockPartialData();
        // Once false it stays false, so one torn copy fails the test however many good ones
        // follow.
        prefixes = prefixes && body.compare(0, copy.size(), copy) == 0;
        ++copies;
    }
    // The thread uses the shell and this function's locals by reference, so it has to end before
    // the main thread calls Finish and before the locals go.
    receiving.join();
    shell.Finish();
    EXPECT_TRUE(prefixes);
    EXPECT_EQ(body, std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()));
    WWW::Release(www);
}
} // namespace web_test
