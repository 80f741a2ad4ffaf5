// The response header as a server's lines arrive: fields kept, unsafe lines dropped,
// size and field count bounded; and the fuzz entry over the same reader.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/URLLoading/HTTPResponseHead.h"
#include "Platform/URLLoading/Tests/Fuzz/HTTPResponseHeadFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using namespace std::string_literals;
using uikit::HTTPResponseHeadReader;
using LineResult = HTTPResponseHeadReader::LineResult;

// Feeds the text line by line (each with its CRLF); the result of the last line.
LineResult Feed(HTTPResponseHeadReader& reader, const std::string& text)
{
    LineResult result = LineResult::kMore;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        result = reader.ReadLine(std::string_view(text).substr(at, end - at));
        at = end;
        if (result != LineResult::kMore)
            break;
    }
    return result;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

TEST(HTTPResponseHead, FieldsOfTheFinalResponse)
{
    HTTPResponseHeadReader reader;
    ASSERT_EQ(LineResult::kHeadComplete,
              Feed(reader, "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
                           "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n"
                           "X-Long: one\r\n \t two  \r\nBad Name: x\r\nX-Control: a\x01z\r\nno colon here\r\n"
                           "\tfolded after a dropped line\r\nX-Latin: caf\xe9\r\n\r\n"));
    EXPECT_EQ(200, reader.Status());
    EXPECT_EQ("HTTP/1.1", reader.Version());
    const uikit::HTTPHeaderFields& fields = reader.Fields();
    EXPECT_EQ(nullptr, fields.Find("X-Interim")) << "the interim response's fields are gone";
    ASSERT_NE(nullptr, fields.Find("Set-Cookie"));
    EXPECT_EQ("a=1, b=2", *fields.Find("Set-Cookie"));
    EXPECT_EQ("one two", *fields.Find("X-Long"));
    EXPECT_EQ(nullptr, fields.Find("Bad Name"));
    EXPECT_EQ(nullptr, fields.Find("X-Control"));
    EXPECT_EQ("caf\xc3\xa9", *fields.Find("X-Latin")) << "Latin-1 bytes become UTF-8";
    EXPECT_EQ(4u, fields.Count());
}

TEST(HTTPResponseHead, BoundsOfOneTransfer)
{
    // Fields: the 257th distinct name ends the transfer; repeating a known one does not.
    HTTPResponseHeadReader reader;
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (size_t i = 0; i < uikit::URLConnection::kMaxResponseHeaderFields; ++i)
        head += "F" + std::to_string(i) + ": v\r\n";
    head += "F0: again\r\n";
    EXPECT_EQ(LineResult::kMore, Feed(reader, head));
    EXPECT_EQ(LineResult::kTooManyFields, reader.ReadLine("One-More: v\r\n"));

    // Bytes: counted over interim responses and trailers together.
    reader.Reset();
    const std::string interim = "HTTP/1.1 103 Early Hints\r\nLink: " + std::string(100 * 1024, 'l') + "\r\n\r\n";
    EXPECT_EQ(LineResult::kMore, Feed(reader, interim + interim));
    EXPECT_EQ(LineResult::kHeadComplete, Feed(reader, "HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_EQ(LineResult::kTooLarge, reader.CountTrailerLine("Trailer: " + std::string(60 * 1024, 't') + "\r\n"));
    reader.Reset();
    EXPECT_EQ(LineResult::kHeadComplete, Feed(reader, "HTTP/1.1 204 No Content\r\n\r\n")) << "Reset forgets the count";
}

TEST(HTTPResponseHead, ManyFoldedLinesCostTheirLengthOnly)
{
    // Each continuation is added in place: a header of tiny folded lines up to the size
    // bound is read in one pass instead of copying the growing value per line.
    HTTPResponseHeadReader reader;
    ASSERT_EQ(LineResult::kMore, Feed(reader, "HTTP/1.1 200 OK\r\nX-Fold: a\r\n"));
    size_t lines = 0;
    while (reader.ReadLine(" b\r\n") == LineResult::kMore)
        ++lines;
    EXPECT_GT(lines, 60000u);
    EXPECT_EQ(1 + 2 * lines, reader.Fields().Find("X-Fold")->size());
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/HTTPResponseHead with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them through the same entry.
TEST(HTTPResponseHead, SeedsAndMutationsThroughTheFuzzEntry)
{
    HTTPResponseHeadFuzzInitialize();
    FuzzSeeds seeds("Platform/URLLoading", "HTTPResponseHead");
    seeds.Add("ok-with-length", Bytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\n"));
    seeds.Add("interim-then-redirect",
              Bytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n"));
    seeds.Add("folded-and-trailer", Bytes("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n realm=\"x\"\r\n"
                                          "\r\n\0\r\nTrailer-Field: t\r\n\r\n"s));
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, HTTPResponseHeadFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(20261217);
    const std::string alphabet = "HTTP/1. 0123456789:\r\n\t \x80\xff\x01";
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, HTTPResponseHeadFuzzOneInput(exact.data(), exact.size()));
    }
}
