/*
 * Compresses sample texts with zlib and checks that they come back unchanged, first from the
 * decoder alone and then through a whole load. The decoder tests feed a body in pieces to a sink
 * that collects the output, then ask Finish whether the body ended properly. The connection tests
 * serve the same kinds of body from a loopback server and compare what a recording delegate
 * received. Damaged and cut bodies take the same two paths and have to end in failure. The
 * redirect test at the end reuses the recorder and loader, with bodies that are not coded.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/URLLoading/ContentDecoding.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Platform/URLLoading/URLLoading.h"
#include "Platform/URLLoading/Tests/Fuzz/ContentDecodingFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using uikit::ContentCoding;
using uikit::ContentDecoder;

// A text that compresses well but not to nothing, and is longer than one output step.
std::string CodedSampleText(size_t length)
{
    // The generator starts from a fixed value and its raw output is used, so a given length yields
    // the same text in each run.
    std::mt19937 random(7);
    const char* const words[] = {"oak ", "ash ", "birch ", "grain ", "smoke ", "ember ", "\n"};
    std::string text;
    while (text.size() < length)
        text += words[random() % 7];
    // The loop can overshoot by up to five bytes, as the longest word has six; the cut makes the
    // length exact.
    text.resize(length);
    return text;
}

// windowBits as zlib takes them: 15 + 16 gzip, 15 zlib, -15 bare deflate.
std::string CompressBody(const std::string& text, int windowBits)
{
    // Zeroed fields leave the allocator pointers null, which tells zlib to use its own; they must
    // be set before deflateInit2.
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output buffer holds the worst case for this stream, so a single deflate call with
    // Z_FINISH can reach Z_STREAM_END. deflateBound needs the initialised stream because the bound
    // depends on its settings.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes really written; leftover zeros would otherwise count as bytes
    // after the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
constexpr int kGzip = 15 + 16;
constexpr int kZlib = 15;
// Both this form and kZlib are decoded under ContentCoding::kDeflate in the tests below, so the
// decoder has to tell them apart from the bytes alone.
constexpr int kBare = -15;

// The two flags come from different calls: corrupt from a Feed that reported damage, finished from
// the closing Finish. A body that is merely cut can leave both false.
struct DecodedBody
{
    std::string bytes;
    size_t largestPiece = 0;
    bool corrupt = false;
    bool finished = false;
};

// The sink gets its target through the untyped user pointer, which must point to a DecodedBody.
// Returning true asks for more output, so a decode with this sink is not stopped early.
bool AppendDecodedBody(void* user, const uint8_t* bytes, size_t length)
{
    DecodedBody& decoded = *static_cast<DecodedBody*>(user);
    decoded.bytes.append(reinterpret_cast<const char*>(bytes), length);
    decoded.largestPiece = std::max(decoded.largestPiece, length);
    return true;
}

// The piece must be larger than zero or the loop would not advance. A body of 10 bytes in pieces
// of 4 is fed as 4, 4 and 2. An empty body is not fed at all and goes straight to Finish. Finish
// is also called after damage, so callers can rely on finished alone to tell good bodies from bad
// ones.
DecodedBody DecodeBodyInPieces(ContentCoding coding, const std::string& body, size_t piece)
{
    DecodedBody decoded;
    ContentDecoder decoder(coding);
    for (size_t at = 0; at < body.size() && !decoded.corrupt; at += piece)
    {
        const size_t length = std::min(piece, body.size() - at);
        decoded.corrupt = decoder.Feed(reinterpret_cast<const uint8_t*>(body.data()) + at, length, &AppendDecodedBody,
                                       &decoded) == ContentDecoder::Result::kCorrupt;
    }
    decoded.finished = decoder.Finish();
    return decoded;
}
} // namespace

TEST(ContentCoding, TheFieldNamesWhatIsDecoded)
{
    // kIdentity says there is nothing to decode, while nullopt says the coding is one that is not
    // handled. Empty list entries and "identity" add nothing, so "identity, deflate" counts as
    // deflate alone.
    const std::pair<const char*, std::optional<ContentCoding>> cases[] = {
        {"gzip", ContentCoding::kGzip},
        {" GZip ", ContentCoding::kGzip},
        {"x-gzip", ContentCoding::kGzip},
        {"deflate", ContentCoding::kDeflate},
        {"identity, deflate", ContentCoding::kDeflate},
        {"", ContentCoding::kIdentity},
        {"identity", ContentCoding::kIdentity},
        {" , ", ContentCoding::kIdentity},
        {"br", std::nullopt},
        {"gzip, gzip", std::nullopt}, // stacked codings are handed over as received
        {"gzipx", std::nullopt},
    };
    for (const auto& [field, coding] : cases)
        EXPECT_EQ(uikit::ContentCodingOf(field), coding) << "'" << field << "'";
}

// Every coding decodes the same whatever pieces the body arrives in, and hands the decoded
// bytes on in bounded steps; bodies that are cut or damaged never end well.
TEST(ContentDecoder, BodiesDecodeInAnyPiecesAndDamageIsReported)
{
    const std::string text = CodedSampleText(300000);
    const std::string gzip = CompressBody(text, kGzip);
    struct Case
    {
        const char* name;
        ContentCoding coding;
        std::string body;
        std::string expected;
        bool good;
    };
    std::string damaged = gzip;
    // Flipping bits in the middle leaves the gzip header intact, so the damage has to be found in
    // the compressed data or by the checksum.
    damaged[damaged.size() / 2] ^= 0x55;
    std::string badCrc = gzip;
    // A gzip member ends in four bytes of CRC-32 and four of length, so the sixth byte from the
    // end is the third of the checksum. The data itself still decompresses, and the comparison of
    // checksums is what must fail.
    badCrc[badCrc.size() - 6] ^= 0x01; // the member's CRC-32
    // Gzip members may follow one another and decode to one joined text, whereas other bytes after
    // a complete member are ignored. Since 0x1f also begins a member, a lone one at the end must
    // not turn a good body into a cut one. The "cut short" case loses the eight trailer bytes and
    // one byte of compressed data.
    const Case cases[] = {
        {"gzip", ContentCoding::kGzip, gzip, text, true},
        {"zlib deflate", ContentCoding::kDeflate, CompressBody(text, kZlib), text, true},
        {"bare deflate", ContentCoding::kDeflate, CompressBody(text, kBare), text, true},
        {"two gzip members", ContentCoding::kGzip, CompressBody("first ", kGzip) + CompressBody("second", kGzip),
         "first second", true},
        {"bytes after the member", ContentCoding::kGzip, CompressBody("whole", kGzip) + std::string("\x1f\0\0junk", 7),
         "whole", true},
        {"a lone byte after the member", ContentCoding::kGzip, CompressBody("whole", kGzip) + "\x1f", "whole", true},
        {"empty body", ContentCoding::kGzip, "", "", true},
        {"cut short", ContentCoding::kGzip, gzip.substr(0, gzip.size() - 9), "", false},
        {"one deflate byte", ContentCoding::kDeflate, "x", "", false},
        {"damaged", ContentCoding::kGzip, damaged, "", false},
        {"wrong checksum", ContentCoding::kGzip, badCrc, "", false},
        {"not gzip at all", ContentCoding::kGzip, "<html>plain</html>", "", false},
    };
    for (const Case& c : cases)
    {
        // The last size exceeds the body, so the whole body goes in with one Feed; adding one also
        // keeps the size above zero for the empty body.
        for (const size_t piece : {size_t(1), size_t(7), size_t(4096), c.body.size() + 1})
        {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const DecodedBody decoded = DecodeBodyInPieces(c.coding, c.body, piece);
            EXPECT_EQ(decoded.finished, c.good);
            // Output is compared for good bodies only, because a damaged one may hand on bytes
            // before the damage is met. For bad bodies the corrupt flag is left unchecked: a cut
            // may show only at Finish.
            if (c.good)
            {
                EXPECT_FALSE(decoded.corrupt);
                // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 300000
                // characters; the size is shown instead.
                EXPECT_TRUE(decoded.bytes == c.expected) << decoded.bytes.size() << " bytes";
            }
            EXPECT_LE(decoded.largestPiece, ContentDecoder::kOutputStepBytes);
        }
    }
}

// Each byte in a piece of its own, held in exactly one byte: nothing is read past a piece
// (AddressSanitizer watches), whatever the coding must see of the stream's start.
TEST(ContentDecoder, BytesArrivingOneByOneAreReadOnlyWhereTheyAre)
{
    const std::string text = CodedSampleText(5000);
    for (const auto& [coding, bits] : {std::pair{ContentCoding::kGzip, kGzip}, std::pair{ContentCoding::kDeflate, kZlib},
                                       std::pair{ContentCoding::kDeflate, kBare}})
    {
        const std::string body = CompressBody(text, bits);
        DecodedBody decoded;
        ContentDecoder decoder(coding);
        for (const char byte : body)
        {
            // Each piece is a heap block of one byte that is freed before the next is made. A read
            // beyond it, or a later read through a kept pointer, is therefore visible to
            // AddressSanitizer.
            const std::unique_ptr<uint8_t[]> piece(new uint8_t[1]{static_cast<uint8_t>(byte)});
            // The last byte of the stream is expected to give kMore as well; that the body is
            // complete is learned from Finish.
            ASSERT_EQ(decoder.Feed(piece.get(), 1, &AppendDecodedBody, &decoded), ContentDecoder::Result::kMore) << bits;
        }
        EXPECT_TRUE(decoder.Finish()) << bits;
        EXPECT_TRUE(decoded.bytes == text) << bits;
    }
}

TEST(ContentDecoder, ASinkThatSaysStopEndsTheDecoding)
{
    const std::string body = CompressBody(CodedSampleText(200000), kGzip);
    ContentDecoder decoder(ContentCoding::kGzip);
    int calls = 0;
    // The lambda captures nothing, so that it can stand where AppendDecodedBody does; the counter
    // travels through the user pointer.
    const auto stopAtOnce = [](void* user, const uint8_t*, size_t) {
        ++*static_cast<int*>(user);
        return false;
    };
    EXPECT_EQ(decoder.Feed(reinterpret_cast<const uint8_t*>(body.data()), body.size(), stopAtOnce, &calls),
              ContentDecoder::Result::kStopped);
    EXPECT_EQ(calls, 1);
    // A stopped decoder cannot be resumed. Feeding it again reports kCorrupt without calling the
    // sink, which is why the count stays at one.
    EXPECT_EQ(decoder.Feed(reinterpret_cast<const uint8_t*>(body.data()), body.size(), stopAtOnce, &calls),
              ContentDecoder::Result::kCorrupt);
    EXPECT_EQ(calls, 1);
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/ContentDecoding with
// TALVO_WRITE_FUZZ_SEEDS: a coding byte, a piece size byte, the body), then bounded
// mutations of them through the same entry.
TEST(ContentDecoder, SeedsAndMutationsThroughTheFuzzEntry)
{
    ContentDecodingFuzzInitialize();
    const std::string text = CodedSampleText(1200);
    // The body starts at index 2, behind the two control bytes: seed(2, 4, "plain body") is 2, 4
    // and then ten bytes of text. The seeds below use 0 for gzip, 1 for deflate and 2 for
    // identity.
    const auto seed = [](uint8_t coding, uint8_t piece, const std::string& body) {
        // Sized once and filled in place (GCC 12's bounds check at -O3 misreads an insert
        // after a two-byte list).
        std::vector<uint8_t> bytes(body.size() + 2);
        bytes[0] = coding;
        bytes[1] = piece;
        std::copy(body.begin(), body.end(), bytes.begin() + 2);
        return bytes;
    };
    FuzzSeeds seeds("Platform/URLLoading", "ContentDecoding");
    seeds.Add("gzip-member", seed(0, 15, CompressBody(text, kGzip)));
    seeds.Add("gzip-two-members", seed(0, 2, CompressBody("first ", kGzip) + CompressBody("second", kGzip)));
    // The explicit length of 3 keeps the two zero bytes, which would otherwise end the literal.
    seeds.Add("gzip-trailing-bytes", seed(0, 199, CompressBody(text, kGzip) + std::string("\x1f\0\0", 3)));
    // Forty bytes hold the gzip header and the beginning of the compressed data, so this member
    // has no end.
    seeds.Add("gzip-cut", seed(0, 8, CompressBody(text, kGzip).substr(0, 40)));
    seeds.Add("deflate-zlib", seed(1, 0, CompressBody(text, kZlib)));
    seeds.Add("deflate-bare", seed(1, 6, CompressBody(text, kBare)));
    seeds.Add("identity", seed(2, 4, "plain body"));
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(0, ContentDecodingFuzzOneInput(bytes.data(), bytes.size())) << name;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(20261229);
    // The length is given because the list contains a zero byte.
    const std::string alphabet = std::string("\x1f\x8b\x08\x78\x9c\x00\xff\x01", 8);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        // Zero is expected for inputs that do not decode too, as with the cut seed above; it does
        // not mean that the body was good.
        EXPECT_EQ(0, ContentDecodingFuzzOneInput(input.data(), input.size()));
    }
}

namespace
{
// What a connection delivered of a coded body.
class CodedBodyRecorder : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CodedBodyRecorder)
public:
    // A later response would replace an earlier one, so the recorder keeps the last it was given.
    void DidReceiveResponse(uikit::URLConnection*, uikit::URLResponse* received) { response = received; }
    void DidReceiveData(uikit::URLConnection*, uikit::Data* data)
    {
        // Data may come in several calls; appending copies the bytes, so the recorder does not
        // depend on the data object afterwards.
        body.append(reinterpret_cast<const char*>(data->Bytes()), data->Length());
    }
    void DidFinish(uikit::URLConnection*) { ended = "finish"; }
    // The code becomes part of the text, so one string comparison checks both that the load failed
    // and why.
    void DidFail(uikit::URLConnection*, uikit::Error* failure) { ended = "fail " + std::to_string(failure->Code()); }

    // The reference keeps the response alive after the loading thread, its connection and its pool
    // are gone.
    uikit::Ref<uikit::URLResponse> response;
    std::string body;
    // Stays empty when neither ending was reported, which matches none of the values the tests
    // expect.
    std::string ended;
};
} // namespace

uikit::Class& CodedBodyRecorder::StaticClass()
{
    // The class is defined once, on the first call, and later calls return the same object.
    static uikit::Class& cls =
        uikit::Class::Define("TestCodedBodyRecorder", &uikit::Object::StaticClass(), nullptr,
                             [](uikit::Class::Definition& d)
                             {
                                 // The callbacks are registered under these message names, so a
                                 // method added to the recorder also needs an entry here.
                                 d.Method("connection:didReceiveResponse:", &CodedBodyRecorder::DidReceiveResponse);
                                 d.Method("connection:didReceiveData:", &CodedBodyRecorder::DidReceiveData);
                                 d.Method("connectionDidFinishLoading:", &CodedBodyRecorder::DidFinish);
                                 d.Method("connection:didFailWithError:", &CodedBodyRecorder::DidFail);
                             });
    return cls;
}

namespace
{
// Loads one address on a thread of its own and returns when that thread has ended. The tests can
// therefore read the recorder without a lock, and successive loads reach the server one after the
// other. The fields are set on the request before the connection is created from it.
uikit::Ref<CodedBodyRecorder> LoadCodedBody(const std::string& address,
                                            const std::vector<std::pair<std::string, std::string>>& fields = {})
{
    uikit::Ref<uikit::MutableURLRequest> request = uikit::New<uikit::MutableURLRequest>(uikit::URL::FromString(address));
    for (const auto& [name, value] : fields)
        request->SetValueForHTTPHeaderField(value, name);
    uikit::Ref<CodedBodyRecorder> recorder = uikit::New<CodedBodyRecorder>();
    std::thread thread(
        [&]
        {
            // The pool is declared first so that it is destroyed last, after the connection's
            // reference has been released.
            uikit::AutoreleasePool pool;
            uikit::Ref<uikit::URLConnection> connection = uikit::URLConnection::Create(request.Get(), recorder.Get(), false);
            // The connection is tied to this thread's run loop before it starts, because that loop
            // is what runs below. Run has to return for the join to end.
            connection->ScheduleInRunLoop(uikit::RunLoop::Current(), uikit::kRunLoopCommonModes);
            connection->Start();
            uikit::RunLoop::Current().Run();
        });
    thread.join();
    return recorder;
}

// The body in chunks of the transfer coding, some of one byte.
std::string ChunkedBody(const std::string& body)
{
    std::string out;
    size_t at = 0;
    // The steps grow as 1, 4, 13, 40 and so on, and the last chunk takes what is left. A body of
    // 10 bytes becomes chunks of 1, 4 and 5. An empty body yields just the closing zero chunk.
    for (size_t step = 1; at < body.size(); step = step * 3 + 1)
    {
        const size_t length = std::min(step, body.size() - at);
        // Chunk sizes are written in hexadecimal, so 40 bytes are announced as "28". Sixteen
        // digits, the line end and the terminator need 19 characters at most with a 64-bit size.
        char size[24];
        std::snprintf(size, sizeof(size), "%zx\r\n", length);
        out += size + body.substr(at, length) + "\r\n";
        at += length;
    }
    return out + "0\r\n\r\n";
}
} // namespace

// The server compresses whatever the request says, with and without chunks: the delegate
// sees the server's file, a response that keeps "Content-Encoding" but no coded length, and
// every request asks for the two codings and names the program.
TEST(URLConnection, CompressedBodiesArriveDecoded)
{
    // The handler captures this text by reference, so it is declared before the server and
    // outlives it.
    const std::string file = CodedSampleText(150000);
    loopback::HTTPServer server(
        [&file](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            const bool chunked = request.target.find("chunked") != std::string::npos;
            std::string coding = "gzip";
            std::string body = CompressBody(file, kGzip);
            // rfind with position 0 is a test for a prefix, so "/deflate-chunked" takes this
            // branch while the chunked flag is found separately. The bare form is announced as
            // "deflate" too, just like the zlib form. "/gzip" matches no branch and keeps the
            // defaults.
            if (request.target.rfind("/deflate", 0) == 0)
                coding = "deflate", body = CompressBody(file, kZlib);
            else if (request.target.rfind("/bare", 0) == 0)
                coding = "deflate", body = CompressBody(file, kBare);
            else if (request.target.rfind("/brotli", 0) == 0)
                coding = "br", body = "not decoded here";
            else if (request.target.rfind("/cut", 0) == 0)
                body.resize(body.size() / 2);
            else if (request.target.rfind("/garbage", 0) == 0)
                body = "this was never gzip";
            if (!chunked)
            {
                // MakeResponse states the length of the body it is given. For "/cut" that is the
                // halved size, so the transfer itself is complete and the missing half can be
                // noticed only by decoding.
                writer.Write(loopback::MakeResponse(200, "OK", {{"Content-Encoding", coding}, {"Vary", "Accept-Encoding"}},
                                                    body));
                return;
            }
            writer.Write("HTTP/1.1 200 OK\r\nContent-Encoding: " + coding +
                         "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + ChunkedBody(body));
        });

    for (const char* path : {"/gzip", "/gzip-chunked", "/deflate", "/deflate-chunked", "/bare", "/bare-chunked"})
    {
        SCOPED_TRACE(path);
        const uikit::Ref<CodedBodyRecorder> recorder = LoadCodedBody(server.URL(path));
        EXPECT_EQ(recorder->ended, "finish");
        EXPECT_TRUE(recorder->body == file) << recorder->body.size() << " bytes of " << file.size();
        const auto* response = dynamic_cast<const uikit::HTTPURLResponse*>(recorder->response.Get());
        ASSERT_NE(response, nullptr);
        // The length the server sent counts coded bytes, which would mislead a delegate that
        // receives decoded ones; -1 stands for unknown. The chunked answers carry no length to
        // begin with.
        EXPECT_EQ(response->ExpectedContentLength(), -1);
        EXPECT_EQ(response->AllHeaderFields().Find("Content-Length"), nullptr);
        // The assertion stops the test before the next check would dereference a null pointer.
        ASSERT_NE(response->AllHeaderFields().Find("Content-Encoding"), nullptr);
        EXPECT_EQ(*response->AllHeaderFields().Find("Content-Encoding"),
                  std::string(path).find("gzip") != std::string::npos ? "gzip" : "deflate");
    }
    // Header returns a pointer into the request, and Requests returns a copy of the list, so the
    // request is kept in a local while its fields are read. The first entry belongs to the "/gzip"
    // load.
    const loopback::HTTPRequest asked = server.Requests().front();
    ASSERT_NE(asked.Header("Accept-Encoding"), nullptr);
    EXPECT_EQ(*asked.Header("Accept-Encoding"), "gzip, deflate");
    ASSERT_NE(asked.Header("User-Agent"), nullptr);
    EXPECT_EQ(*asked.Header("User-Agent"), uikit::GetDefaultUserAgent());

    // A coding the layer does not decode is handed over as received, its length kept.
    const uikit::Ref<CodedBodyRecorder> brotli = LoadCodedBody(server.URL("/brotli"));
    EXPECT_EQ(brotli->ended, "finish");
    EXPECT_EQ(brotli->body, "not decoded here");
    // The text "not decoded here" has 16 bytes, the length the server stated.
    EXPECT_EQ(brotli->response->ExpectedContentLength(), 16);

    // Bodies that do not decode fail instead of finishing with part of a file.
    for (const char* path : {"/cut", "/cut-chunked", "/garbage"})
        EXPECT_EQ(LoadCodedBody(server.URL(path))->ended, "fail " + std::to_string(uikit::kURLErrorCannotDecodeRawData))
            << path;

    // A request's own fields go as they are.
    LoadCodedBody(server.URL("/gzip"), {{"Accept-Encoding", "identity"}, {"User-Agent", "Workshop/2"}});
    // Loads do not overlap, so the last request in the list is the one just made with its own
    // fields.
    const loopback::HTTPRequest own = server.Requests().back();
    EXPECT_EQ(*own.Header("Accept-Encoding"), "identity");
    EXPECT_EQ(*own.Header("User-Agent"), "Workshop/2");
}

// A redirect without anywhere to go is the answer: its status and body, after one request.
TEST(URLConnection, ARedirectWithAnEmptyLocationIsTheFinalAnswer)
{
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            if (request.target == "/empty")
                writer.Write(loopback::MakeResponse(302, "Found", {{"Location", ""}}, "stay here"));
            else
                writer.Write(loopback::MakeResponse(301, "Moved Permanently", {}, "no location"));
        });
    for (const auto& [path, status, body] : {std::tuple<const char*, int64_t, const char*>{"/empty", 302, "stay here"},
                                             {"/none", 301, "no location"}})
    {
        // Both rounds share one server, so requests are counted as a difference. A redirect that
        // was followed, even back to the same address, would make it larger than one.
        const size_t before = server.RequestCount();
        const uikit::Ref<CodedBodyRecorder> recorder = LoadCodedBody(server.URL(path));
        EXPECT_EQ(recorder->ended, "finish") << path;
        EXPECT_EQ(recorder->body, body);
        const auto* response = dynamic_cast<const uikit::HTTPURLResponse*>(recorder->response.Get());
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->StatusCode(), status);
        EXPECT_EQ(server.RequestCount() - before, 1u);
    }
}
