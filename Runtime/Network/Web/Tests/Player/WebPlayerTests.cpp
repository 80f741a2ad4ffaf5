// Web downloads on the player's real start-up path: a script's coroutine makes a WWW for a
// loopback server, yields it, and reads the bytes and headers once it resumes. Nothing is
// installed by the test: the transport, the shell's connection and the coroutine wait are
// the composition root's. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/WWW.h"
#include "Platform/AotRuntime/AotCoroutine.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace web_player_test
{
// What the script saw.
int gSteps = 0;
int gFramesWaited = 0;
// Filled from the coroutine and printed at the end. They are native copies, so they outlast both
// the download and the player's shutdown.
std::string gBytes;
std::string gHeaders;
// Starts as true so that a coroutine that never resumes is reported as error=1 instead of passing
// for a clean download.
bool gError = true;

// gSteps records how far the script got: 1 once the body has begun, 2 once the download has woken
// it. The test reads it from outside to tell the two stages apart.
aot::Enumerator DownloadInACoroutine(System::String* url)
{
    ++gSteps;
    TalvoEngine::WWW* www = aot::New<TalvoEngine::WWW>(url);
    // Yielding the download itself suspends the script until it has ended; the reads below count
    // on the whole body being there.
    co_yield www;
    ++gSteps;
    // Success is a null error, not an empty string.
    gError = www->get_error() != nullptr;
    aot::Array<uint8_t>* bytes = www->get_bytes();
    // Copied with its length, as the array is not a terminated string, and before Dispose gives
    // the download up.
    gBytes.assign(reinterpret_cast<const char*>(bytes->Items()), static_cast<size_t>(bytes->Length()));
    System::String* headers = www->get_responseHeadersString();
    gHeaders = aot::StringToUTF8(headers);
    // The report expects live=0 after the scripted object has been destroyed, so the download has
    // to be let go here and not at shutdown.
    www->Dispose();
}

TEST(WebPlayerDeathTest, AScriptDownloadsThroughWWWAndResumesWithTheBytes)
{
    const PlayerDataFolder folder = MakePlayerDataFolder("web");
    // A non-zero result means the player's data could not be written, and the child would have
    // nothing to start from.
    ASSERT_EQ(0, folder.written);
    const std::string data = folder.data;

    EXPECT_EXIT(
        {
            bool wired = false;
            bool started = false;
            bool sameFrame = false;
            bool ended = false;
            int live = -1;
            // The server goes (joining its threads) before the child ends.
            {
                loopback::HTTPServer server(
                    [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
                    {
                        // The answer repeats the header the request carried. The body
                        // "grain:5.3.5p8" therefore shows in one comparison that the header went
                        // out and that the bytes came back; without the header it would be
                        // "grain:none".
                        const std::string* version = request.Header("X-Talvo-Version");
                        writer.Write(loopback::MakeResponse(200, "OK", {{"X-Kind", "wood"}},
                                                            "grain:" + (version != nullptr ? *version : "none")));
                    });
                const char* arguments[] = {"talvo-player"};
                StartPlayerProgram(1, arguments, data.c_str());
                wired = GetWebRequestShellFunctions() != nullptr;

                GameObject* scripted = CreateGameObject("Downloader", "Transform", "MonoBehaviour", nullptr);
                MonoBehaviour* behaviour = scripted->QueryComponent<MonoBehaviour>();
                System::Collections::IEnumerator* routine =
                    DownloadInACoroutine(System::String::New(server.URL("/plank").c_str()));
                started = CreateCoroutine(*behaviour, aot::ToObject(routine), nullptr) != nullptr;
                sameFrame = gSteps == 1;
                for (int frame = 0; frame < 500 && gSteps < 2; ++frame)
                {
                    // Leaves with a status the parent does not accept. _exit runs no destructors,
                    // so the server is not joined on this path.
                    if (!RunPlayerFrame())
                        _exit(4);
                    ++gFramesWaited;
                    // With 500 frames at most, the pauses alone give the download at least 2.5
                    // seconds before the loop gives up, and resumed=0 would then be reported.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ended = behaviour->GetCoroutineList().IsEmptyHead();
                DestroyObjectImmediate(scripted, true);
                live = WWW::GetLiveCount();
                StopPlayerProgram();
            }
            std::fprintf(stderr,
                         "wired=%d started=%d sameFrame=%d resumed=%d error=%d bytes=%s kind=%d ended=%d live=%d\n",
                         wired, started, sameFrame, gSteps == 2, gError, gBytes.c_str(),
                         gHeaders.find("X-Kind: wood\r\n") != std::string::npos, ended, live);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "wired=1 started=1 sameFrame=1 resumed=1 error=0 bytes=grain:5.3.5p8 kind=1 ended=1 live=0");
    // The child has its own exit, so the folder is removed once, by the parent, after the child
    // has ended.
    std::filesystem::remove_all(folder.root);
}

// A 404 whose body streams slowly: the script reads the error as soon as it is known and the
// bytes at once, while the body still arrives (AddressSanitizer watches the copy); then a
// text in ISO-8859-1 read through text and responseHeaders.
std::string gStreamed;
// Holds UTF-8 whatever encoding the server used, since it is converted from the script's string.
std::string gText;
std::string gContentType;
// True only if the error was seen before the transfer was done; a download that ends first leaves
// it false and prints early=0.
bool gErrorWhileStreaming = false;

// Works in two stages with one download each: the slow 404 is polled frame by frame, then the
// Latin text is awaited by yielding it. Both addresses are made by the caller, while the server is
// up.
aot::Enumerator ReadAnErrorWhileItStreams(System::String* missing, System::String* latin)
{
    TalvoEngine::WWW* www = aot::New<TalvoEngine::WWW>(missing);
    // Yielding null gives up one frame at a time, unlike yielding the download, which would wait
    // for the end and miss the streaming phase. The loop also stops when the download is done, so
    // an error that never comes does not use up the 2000 frames.
    for (int frame = 0; frame < 2000 && www->get_error() == nullptr && !www->get_isDone(); ++frame)
        co_yield nullptr;
    // Both conditions are needed: an error that shows up only with the finished download does not
    // count as early.
    gErrorWhileStreaming = www->get_error() != nullptr && !www->get_isDone();
    for (int frame = 0; frame < 2000 && !www->get_isDone(); ++frame)
    {
        // Asks for the bytes anew in every frame while the receiving side may still be adding to
        // them. Each copy replaces the one before, so gStreamed ends as the last partial body
        // seen.
        aot::Array<uint8_t>* bytes = www->get_bytes();
        gStreamed.assign(reinterpret_cast<const char*>(bytes->Items()), static_cast<size_t>(bytes->Length()));
        co_yield nullptr;
    }
    www->Dispose();

    TalvoEngine::WWW* text = aot::New<TalvoEngine::WWW>(latin);
    co_yield text;
    // The single byte F6 is "ö" in ISO-8859-1 and becomes the two bytes C3 B6 in UTF-8, which is
    // what the report expects.
    gText = aot::StringToUTF8(text->get_text());
    System::String* contentType = nullptr;
    // The key is upper case although the server wrote "Content-Type"; the value is expected back
    // unchanged, quotes and trailing parameter included.
    if (text->get_responseHeaders()->TryGetValue(System::String::New("CONTENT-TYPE"), contentType) &&
        contentType != nullptr)
        gContentType = aot::StringToUTF8(contentType);
    text->Dispose();
    // Ends the frame loop. The count starts from 0 here because the other test raises it only in
    // its own child process.
    gSteps = 3;
}

TEST(WebPlayerDeathTest, AnErrorsBytesReadWhileItStreamsAndALatinTextDecode)
{
    const PlayerDataFolder folder = MakePlayerDataFolder("web-text");
    ASSERT_EQ(0, folder.written);
    const std::string data = folder.data;

    EXPECT_EXIT(
        {
            // The server goes (joining its threads) before the child ends.
            {
                loopback::HTTPServer server(
                    [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
                    {
                        // Any address other than "/latin" gets the slow 404.
                        if (request.target == "/latin")
                        {
                            // The charset is in single quotes and followed by a space and another
                            // parameter, so the name has to be picked out of the value before the
                            // text can be decoded. The escape \xf6 ends at the "r", which is no
                            // hexadecimal digit.
                            writer.Write(loopback::MakeResponse(
                                200, "OK", {{"Content-Type", "text/plain; charset='ISO-8859-1' ; x"}}, "Bj\xf6rk"));
                            return;
                        }
                        const std::string chunk(4096, 'x');
                        constexpr int kChunks = 40;
                        // Announces 4096 * 40 = 163840 bytes at once, so the status is known long
                        // before the body is complete.
                        writer.Write("HTTP/1.1 404 Not Found\r\nContent-Length: " +
                                     std::to_string(chunk.size() * kChunks) + "\r\nConnection: close\r\n\r\n");
                        // Forty pauses of 5 ms stretch the body over at least 200 ms, which gives
                        // the script frames between the error and the end. A failed write stops
                        // the sending, so the handler does not go on after the connection is gone.
                        for (int i = 0; i < kChunks && writer.Write(chunk); ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    });
                const char* arguments[] = {"talvo-player"};
                StartPlayerProgram(1, arguments, data.c_str());

                GameObject* scripted = CreateGameObject("Reader", "Transform", "MonoBehaviour", nullptr);
                MonoBehaviour* behaviour = scripted->QueryComponent<MonoBehaviour>();
                System::Collections::IEnumerator* routine =
                    ReadAnErrorWhileItStreams(System::String::New(server.URL("/missing").c_str()),
                                              System::String::New(server.URL("/latin").c_str()));
                CreateCoroutine(*behaviour, aot::ToObject(routine), nullptr);
                for (int frame = 0; frame < 4000 && gSteps < 3; ++frame)
                {
                    if (!RunPlayerFrame())
                        _exit(4);
                    // Shorter than the server's 5 ms pause, so that several frames can fall
                    // between two chunks.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                DestroyObjectImmediate(scripted, true);
                StopPlayerProgram();
            }
            std::fprintf(stderr, "finished=%d early=%d streamed=%d text=%s type=%s\n", gSteps == 3,
                         gErrorWhileStreaming,
                         gStreamed.size() <= 4096u * 40u && gStreamed.find_first_not_of('x') == std::string::npos,
                         gText.c_str(), gContentType.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "finished=1 early=1 streamed=1 text=Bj\xc3\xb6rk type=text/plain; charset='ISO-8859-1' ; x\n");
    std::filesystem::remove_all(folder.root);
}
} // namespace web_player_test
