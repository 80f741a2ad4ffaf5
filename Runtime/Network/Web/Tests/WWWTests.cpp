#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Network/Web/Tests/FakeWebShell.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/iPhoneWWW.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"

namespace web_test
{
struct WWWFixture : ::testing::Test
{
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
    WWW* empty = WWW::Create("http://127.0.0.1/", body, 0, {});
    EXPECT_EQ("GET", shell.Last().method);
    EXPECT_EQ("", shell.Last().body);
    WWW* post = WWW::Create("http://127.0.0.1/", body, 3, {{"accept", "second"}, {"Accept", "first"}});
    EXPECT_EQ("POST", shell.Last().method);
    EXPECT_EQ("a=1", shell.Last().body);
    ASSERT_EQ(2u, shell.Last().headers.size());
    EXPECT_EQ("Accept", shell.Last().headers.find("accept")->first);
    EXPECT_EQ("first", shell.Last().headers["accept"]);
    // The shell reports sent bytes, then the first response byte settles the upload.
    EXPECT_FLOAT_EQ(0.0f, post->GetUploadProgress());
    WebRequestOnBodySent(shell.Last().userData, 1, 3);
    EXPECT_NEAR(1.0f / 3.0f, post->GetUploadProgress(), 1e-6f);
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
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
    EXPECT_FLOAT_EQ(0.5f, www->GetProgress());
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
    EXPECT_STREQ("reason", www->GetError());
    EXPECT_EQ("Content-Type: text/html\r\nStatus: HTTP/1.1 404 not found\r\n", www->GetResponseHeaders());
    EXPECT_EQ("missing!", std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()));
    EXPECT_EQ(1, www->GetType());
    EXPECT_EQ(1, www->GetSecurityPolicy());

    // Holders share it: the last release destroys it.
    WWW::Retain(www);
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
    shell.Data("more");
    EXPECT_EQ(4u, www->GetSize());
    WWW::Release(www);
}

TEST_F(WWWFixture, ANoResponseLengthGivesNoEstimate)
{
    WWW* www = WWW::Create("http://127.0.0.1/", nullptr, -1, {});
    shell.Respond(200, "Status: HTTP/1.1 200 no error\n");
    shell.Data("abc");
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
    shell.Data(first);
    ASSERT_NE(nullptr, www->GetStream()) << "the first chunk names an archive";
    EXPECT_EQ(12u, www->GetBytesFed());
    shell.Data("0123456789");
    EXPECT_EQ(22u, www->GetBytesFed());
    shell.Finish();
    EXPECT_EQ(22u, www->GetBytesFed()) << "the final feed adds nothing twice";
    EXPECT_EQ(22, www->GetStream()->GetTotalBytes());
    EXPECT_TRUE(www->GetStream()->IsComplete());
    WWW::Release(www);
}
} // namespace web_test
