// Compressed downloads on the player's real start-up path: a loopback server of the test's
// own sends its file compressed (gzip, a zlib stream, a bare deflate stream; chunked and
// not) whatever the request says, and a script's WWW sees the file itself. A redirect
// with an empty "Location" ends the download instead of failing it. Start-up runs once per
// process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/WWW.h"
#include "Platform/AotRuntime/AotCoroutine.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace compressed_downloads_test
{
// The file the server holds: text with letters outside ASCII, longer than a decoding step.
std::string ServedFile()
{
    // Growth stops with the first line that takes the text to 200000 bytes or more, so the size
    // ends slightly above that. The line numbers make each line different, so a piece that is
    // lost, repeated or out of order breaks the comparison with the received body.
    std::string text;
    for (int line = 0; text.size() < 200000; ++line)
        text += "Line " + std::to_string(line) + ": Brandmalerei auf Birke, Ahorn und Eiche \xc3\xa4\xc3\xb6\xc3\xbc\n";
    return text;
}

// windowBits as zlib takes them: 15 + 16 gzip, 15 a zlib stream, -15 a bare deflate stream.
std::string Compressed(const std::string& text, int windowBits)
{
    // Zeroed fields leave zalloc and zfree null, which makes zlib use its own allocator; they must
    // be set before deflateInit2 reads them.
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, because the bound depends on the wrapper and
    // level. With that much room a single deflate call with Z_FINISH can write the whole stream,
    // so no output loop is needed.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case. Cutting it to total_out matters because the caller
    // sends body.size() as the Content-Length.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Chunks of the transfer coding, small ones written apart so that they arrive apart.
void WriteChunked(loopback::ResponseWriter& writer, const std::string& head, const std::string& body)
{
    // The head passed in must end after a complete header line, without the blank line, since the
    // framing headers and the blank line are added here.
    writer.Write(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    size_t at = 0;
    // The sizes run 1, 7, 31, 127, 511 and so on, so the first cuts fall after bytes 1, 8 and 39.
    // A ten-byte gzip header is thus spread over three chunks, and a two-byte zlib header over
    // two.
    for (size_t step = 1; at < body.size(); step = step * 4 + 3)
    {
        // The last chunk is cut to what remains. The length is never 0 inside the loop, which
        // matters because a zero-length chunk would end the body early.
        const size_t length = std::min(step, body.size() - at);
        char size[24];
        // Chunk sizes are hexadecimal: 31 bytes are announced as "1f". Sixteen digits, the line
        // end and the terminator need 19 characters, so the buffer holds any 64-bit size.
        std::snprintf(size, sizeof(size), "%zx\r\n", length);
        if (!writer.Write(size + body.substr(at, length) + "\r\n"))
            return;
        at += length;
    }
    writer.Write("0\r\n\r\n");
}

// What the script saw of each download, one line each.
std::vector<std::string> gSeen;
// Set after the last address has been handled; the frame loop polls it. If the coroutine stops
// earlier it stays false, the time limit ends the wait, and the report lacks lines.
bool gDone = false;

// The parameters are taken by value so that the coroutine keeps its own copies while it is
// suspended; the loop's reference to each address points into that copy.
aot::Enumerator DownloadEach(std::vector<std::string> urls, std::string file)
{
    // The downloads run one after the other, so the lines in gSeen follow the order of the
    // addresses, and the expected report relies on that order.
    for (const std::string& url : urls)
    {
        TalvoEngine::WWW* www = aot::New<TalvoEngine::WWW>(System::String::New(url.c_str()));
        co_yield www;
        aot::Array<uint8_t>* bytes = www->get_bytes();
        // The length is passed explicitly because a body may hold zero bytes. This copy also stays
        // usable after Dispose.
        const std::string body(reinterpret_cast<const char*>(bytes->Items()), static_cast<size_t>(bytes->Length()));
        const std::string text = aot::StringToUTF8(www->get_text());
        const std::string headers = aot::StringToUTF8(www->get_responseHeadersString());
        // Progress is read from the native object behind the script's one, so this has to come
        // before Dispose.
        const float progress = static_cast<WWW*>(www->m_Ptr)->GetProgress();
        System::String* status = nullptr;
        // The lookup uses the upper-case name. When the key is absent the pointer keeps its null
        // and the line says "none".
        www->get_responseHeaders()->TryGetValue(System::String::New("STATUS"), status);
        char line[512];
        // A body equal to the file prints bytes=1, any other prints its size, so a mismatch shows
        // how much arrived. The redirect's empty body gives bytes=0 text=0. The temporary strings
        // behind the c_str() calls live until the end of this statement.
        std::snprintf(line, sizeof(line), "%s error=%s bytes=%d text=%d progress=%.2f encoding=%d length=%d status=%s",
                      url.substr(url.rfind('/')).c_str(),
                      www->get_error() != nullptr ? aot::StringToUTF8(www->get_error()).c_str() : "none",
                      body == file ? 1 : static_cast<int>(body.size()), text == file ? 1 : 0, progress,
                      headers.find("Content-Encoding: ") != std::string::npos,
                      headers.find("Content-Length: ") != std::string::npos,
                      status != nullptr ? aot::StringToUTF8(status).c_str() : "none");
        gSeen.push_back(line);
        www->Dispose();
    }
    gDone = true;
}

// googletest runs suites whose names end in DeathTest ahead of the others, before other tests have
// had a chance to start threads in the process that forks.
TEST(CompressedDownloadsDeathTest, ScriptsGetTheServersFileWhateverItsCodingAndAnEmptyLocationEndsTheDownload)
{
    const PlayerDataFolder folder = MakePlayerDataFolder("compressed");
    ASSERT_EQ(0, folder.written);
    const std::string data = folder.data;

    EXPECT_EXIT(
        {
            const std::string file = ServedFile();
            std::mutex asked;
            std::string agents;
            // The server goes (joining its threads) before the child ends.
            std::optional<loopback::HTTPServer> server;
            server.emplace(
                [&](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
                {
                    {
                        // Requests are handled on the server's threads, so the log is appended
                        // under the mutex. The main thread reads it without the lock, but only
                        // after the server has been reset and its threads joined.
                        std::lock_guard<std::mutex> lock(asked);
                        const std::string* agent = request.Header("User-Agent");
                        const std::string* accepted = request.Header("Accept-Encoding");
                        // A missing header is logged as "-". The expected report wants exactly six
                        // equal entries followed by a line end, so a seventh request, such as one
                        // from following the empty Location, would fail the match.
                        agents += (agent != nullptr ? *agent : "-") + "|" + (accepted != nullptr ? *accepted : "-") + ";";
                    }
                    const std::string& target = request.target;
                    if (target == "/empty-location")
                    {
                        writer.Write(loopback::MakeResponse(302, "Found", {{"Location", ""}}, "the answer is here"));
                        return;
                    }
                    // The address picks the format: "/gzip-chunked" gives 31, "/zlib" gives 15,
                    // and "/bare-chunked" matches neither name and gives -15.
                    const int bits = target.find("gzip") != std::string::npos ? 15 + 16
                                     : target.find("zlib") != std::string::npos ? 15
                                                                                 : -15;
                    const std::string body = Compressed(file, bits);
                    // The zlib stream and the bare one both go out as "deflate", so the receiver
                    // can tell them apart only by their bytes.
                    const std::string coding = bits == 15 + 16 ? "gzip" : "deflate";
                    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                             "Content-Encoding: " +
                                             coding + "\r\n";
                    // Both ways send the same compressed bytes and differ only in framing. The
                    // Content-Length is that of the compressed body, and the report expects the
                    // script not to see it (length=0), while Content-Encoding stays visible.
                    if (target.find("chunked") != std::string::npos)
                        WriteChunked(writer, head, body);
                    else
                        writer.Write(head + "Content-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body);
                });
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());

            GameObject* scripted = CreateGameObject("Downloader", "Transform", "MonoBehaviour", nullptr);
            MonoBehaviour* behaviour = scripted->QueryComponent<MonoBehaviour>();
            std::vector<std::string> urls;
            for (const char* path : {"/gzip", "/gzip-chunked", "/zlib", "/zlib-chunked", "/bare-chunked", "/empty-location"})
                urls.push_back(server->URL(path));
            System::Collections::IEnumerator* routine = DownloadEach(urls, file);
            CreateCoroutine(*behaviour, aot::ToObject(routine), nullptr);
            // Frames until the script is done; the time limit only ends a run that hangs.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!gDone && std::chrono::steady_clock::now() < giveUp)
            {
                // A status other than 0 fails the exit check in the parent, so a frame that fails
                // is not mistaken for a finished run.
                if (!RunPlayerFrame())
                    _exit(4);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            DestroyObjectImmediate(scripted, true);
            StopPlayerProgram();
            server.reset();
            std::string report;
            for (const std::string& line : gSeen)
                report += line + "\n";
            std::fprintf(stderr, "%sasked %s\n", report.c_str(), agents.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "/gzip error=none bytes=1 text=1 progress=1.00 encoding=1 length=0 status=HTTP/1.1 200 ok\n"
        "/gzip-chunked error=none bytes=1 text=1 progress=1.00 encoding=1 length=0 status=HTTP/1.1 200 ok\n"
        "/zlib error=none bytes=1 text=1 progress=1.00 encoding=1 length=0 status=HTTP/1.1 200 ok\n"
        "/zlib-chunked error=none bytes=1 text=1 progress=1.00 encoding=1 length=0 status=HTTP/1.1 200 ok\n"
        "/bare-chunked error=none bytes=1 text=1 progress=1.00 encoding=1 length=0 status=HTTP/1.1 200 ok\n"
        // The engine keeps no body of a redirect status; the download ends without an error.
        "/empty-location error=none bytes=0 text=0 progress=1.00 encoding=0 length=1 status=HTTP/1.1 302 found\n"
        "asked (Talvo/5.3.5p8\\|gzip, deflate;){6}\n");
    // Only the parent gets here, since the child leaves through _exit. EXPECT_EXIT does not return
    // on a failure, so the folder is removed in that case too.
    std::filesystem::remove_all(folder.root);
}
} // namespace compressed_downloads_test
