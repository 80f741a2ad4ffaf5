// What a server's answer may cost, on the player's real start-up path with the body limit
// set through the player's setting (TALVO_WEB_BODY_LIMIT_MB=1): an endless body, a gzip bomb
// (a small coded body that decodes to far more than the limit) and an announced length past
// the limit each end a script's download with the error naming the limit, holding no more
// than the limit; an answer of exactly the limit arrives whole. A request whose answer nobody
// reads (the hardware report's kind) keeps none of it, and an endless one still ends.
// Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace bounded_answers_test
{
constexpr size_t kLimit = 1024 * 1024;

// gzip of count zero bytes, made in steps so that nothing of the size it decodes to is held.
std::string GzipOfZeros(size_t count)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(64 * 1024, '\0');
    std::string out;
    std::vector<char> buffer(16384); // not on the stack: the release build bounds a frame at 16 KiB
    for (size_t fed = 0; fed <= count;)
    {
        const size_t step = std::min(zeros.size(), count - fed);
        const bool last = fed + step == count;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(step);
        do
        {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
        fed += step;
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

std::vector<std::string> gSeen;
bool gDone = false;

aot::Enumerator DownloadEach(std::vector<std::string> urls)
{
    for (const std::string& url : urls)
    {
        TalvoEngine::WWW* www = aot::New<TalvoEngine::WWW>(System::String::New(url.c_str()));
        co_yield www;
        const size_t held = static_cast<WWW*>(www->m_Ptr)->GetSize();
        char line[256];
        std::snprintf(line, sizeof(line), "%s error=%s held=%s", url.substr(url.rfind('/')).c_str(),
                      www->get_error() != nullptr ? aot::StringToUTF8(www->get_error()).c_str() : "none",
                      held == kLimit ? "limit" : held < kLimit ? "less" : "more");
        gSeen.push_back(line);
        www->Dispose();
    }
    gDone = true;
}

// Runs frames until done() or a time limit that only ends a run that hangs.
template <class Done>
void RunFramesUntil(Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
    {
        if (!RunPlayerFrame())
            _exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(BoundedAnswersDeathTest, AnswersPastTheBodyLimitEndWithAnErrorNamingItAndDroppedAnswersKeepNothing)
{
    const PlayerDataFolder folder = MakePlayerDataFolder("bounded-answers");
    ASSERT_EQ(0, folder.written);
    const std::string data = folder.data;

    EXPECT_EXIT(
        {
            const std::string bomb = GzipOfZeros(64 * kLimit);
            std::atomic<bool> over{false};
            std::optional<loopback::HTTPServer> server;
            server.emplace(
                [&](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
                {
                    const std::string& target = request.target;
                    const std::string chunk(64 * 1024, 'w');
                    if (target == "/endless")
                    {
                        if (!writer.Write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
                            return;
                        while (!over.load() && writer.Write(chunk))
                        {
                        }
                    }
                    else if (target == "/bomb")
                        writer.Write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                     std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb);
                    else if (target == "/announced")
                    {
                        if (!writer.Write("HTTP/1.1 200 OK\r\nContent-Length: 536870912\r\nConnection: close\r\n\r\n"))
                            return;
                        for (int i = 0; i < 8192 && !over.load() && writer.Write(chunk); ++i)
                        {
                        }
                    }
                    else if (target == "/fits")
                        writer.Write(loopback::MakeResponse(200, "OK", {}, std::string(kLimit, 'f')));
                });
            setenv("TALVO_WEB_BODY_LIMIT_MB", "1", 1);
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());

            GameObject* scripted = CreateGameObject("Downloader", "Transform", "MonoBehaviour", nullptr);
            MonoBehaviour* behaviour = scripted->QueryComponent<MonoBehaviour>();
            std::vector<std::string> urls;
            for (const char* path : {"/endless", "/bomb", "/announced", "/fits"})
                urls.push_back(server->URL(path));
            System::Collections::IEnumerator* routine = DownloadEach(urls);
            CreateCoroutine(*behaviour, aot::ToObject(routine), nullptr);
            RunFramesUntil([] { return gDone; });

            // Requests whose answer nobody reads: nothing of it is kept.
            WWW* dropped = WWW::CreateDiscardingAnswer(server->URL("/fits").c_str(), "a=b", 3, WWWHeaders());
            WWW* endless = WWW::CreateDiscardingAnswer(server->URL("/endless").c_str(), "a=b", 3, WWWHeaders());
            RunFramesUntil([&] { return dropped->IsDone() && endless->IsDone(); });
            std::fprintf(stderr, "dropped done=%d error=%s kept=%zu\nendless done=%d error=%s kept=%zu\n",
                         dropped->IsDone(), dropped->GetError() != nullptr ? dropped->GetError() : "none",
                         dropped->GetSize(), endless->IsDone(),
                         endless->GetError() != nullptr ? endless->GetError() : "none", endless->GetSize());
            WWW::Release(dropped);
            WWW::Release(endless);

            DestroyObjectImmediate(scripted, true);
            StopPlayerProgram();
            over = true;
            server.reset();
            std::string report;
            for (const std::string& line : gSeen)
                report += line + "\n";
            std::fprintf(stderr, "%s", report.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "dropped done=1 error=none kept=0\n"
        "endless done=1 error=The server's answer is larger than the web body limit of 1 MiB. kept=0\n"
        "/endless error=The server's answer is larger than the web body limit of 1 MiB. held=(less|limit)\n"
        "/bomb error=The server's answer is larger than the web body limit of 1 MiB. held=(less|limit)\n"
        "/announced error=The server's answer is larger than the web body limit of 1 MiB. held=less\n"
        "/fits error=none held=limit\n");
    std::filesystem::remove_all(folder.root);
}
} // namespace bounded_answers_test
