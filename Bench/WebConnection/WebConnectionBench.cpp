// 64 downloads of 1 MiB each from a server on 127.0.0.1: through the shell's web
// connections (create, start, wait, destroy; the engine callbacks only count bytes), and
// the same downloads through one libcurl multi handle driven directly. Both talk to the
// same server. Read the ratio ours / libcurl, not the times.

#include "Bench/BenchMain.h"

#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "Classes/Talvo/WWWConnection.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"

namespace
{
// Each iteration moves 64 * 1,048,576 = 67,108,864 bytes, the total both benchmarks check for and
// report as their throughput.
constexpr int kDownloads = 64;
constexpr size_t kDownloadBytes = 1 << 20;

loopback::HTTPServer& BenchServer()
{
    // Made on the first call and never deleted, so both benchmarks talk to one server and no
    // destructor runs for it at exit.
    static loopback::HTTPServer* server = new loopback::HTTPServer(
        [](const loopback::HTTPRequest&, loopback::ResponseWriter& writer)
        {
            // Built on the first request and kept, so later requests pay for the write and not for
            // filling 1 MiB again.
            static const std::string response = loopback::MakeResponse(200, "OK", {}, std::string(kDownloadBytes, 'd'));
            writer.Write(response);
        });
    return *server;
}

// One download's counter, passed to its connection as user data. The atomic member means it can be
// neither copied nor moved, so a container of these must get its full size at once.
struct CountedDownload
{
    std::atomic<uint64_t> bytes{0};
};

// Addition is all that happens here, so that the time measured is the connection's; relaxed order
// is enough for a plain sum.
void CountBenchData(void* udata, const uint8_t*, uint64_t length, uint32_t)
{
    static_cast<CountedDownload*>(udata)->bytes.fetch_add(length, std::memory_order_relaxed);
}

const WebConnectionEngineCallbacks kCountingCallbacks = {nullptr, nullptr, &CountBenchData, nullptr, nullptr};

void BM_Downloads_WebConnection(benchmark::State& state)
{
    RegisterWWWConnectionClasses();
    SetWebConnectionEngineCallbacks(&kCountingCallbacks);
    const std::string url = BenchServer().URL("/file");
    for (auto _ : state)
    {
        // Sized once and never grown, because each connection holds the address of its element
        // until it is destroyed.
        std::vector<CountedDownload> downloads(kDownloads);
        std::vector<TalvoWWWConnectionDelegate*> handles;
        for (CountedDownload& download : downloads)
        {
            // All 64 are started before the first wait below, so the downloads can overlap as they
            // do on the multi handle.
            handles.push_back(WebConnectionCreate(&download, "GET", nullptr, url.c_str()));
            WebConnectionStart(handles.back(), nullptr, 0, false);
        }
        uint64_t total = 0;
        for (int i = 0; i < kDownloads; ++i)
        {
            // The wait comes before the destroy, and the count is read after both, when the
            // download is over.
            WebConnectionWaitUntilDone(handles[i]);
            WebConnectionDestroy(handles[i]);
            total += downloads[i].bytes.load();
        }
        if (total != kDownloads * kDownloadBytes)
            state.SkipWithError("a download came back short");
    }
    // Removed only after the loop, when every connection created there has been destroyed.
    SetWebConnectionEngineCallbacks(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDownloads * kDownloadBytes);
}

// libcurl takes any return value other than the size it offered as a write error and ends the
// transfer, so the full product is returned.
size_t CountCurlBytes(char*, size_t size, size_t count, void* user)
{
    *static_cast<uint64_t*>(user) += size * count;
    return size * count;
}

void BM_Downloads_CurlMulti(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = BenchServer().URL("/file");
    for (auto _ : state)
    {
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> handles;
        // The length is fixed before the addresses of the elements go to libcurl; growing the
        // vector later would leave them dangling.
        std::vector<uint64_t> bytes(kDownloads, 0);
        for (int i = 0; i < kDownloads; ++i)
        {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CountCurlBytes);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes[i]);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        // Starts at 1 only to enter the loop; curl_multi_perform then overwrites it with the
        // number of transfers still going.
        int running = 1;
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            // Sleeps until a socket is ready or 100 ms have passed, instead of spinning; skipped
            // once the last transfer has ended.
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        uint64_t total = 0;
        for (int i = 0; i < kDownloads; ++i)
        {
            total += bytes[i];
            // An easy handle leaves the multi handle before its cleanup, and the multi handle goes
            // last, the order libcurl asks for.
            curl_multi_remove_handle(multi, handles[i]);
            curl_easy_cleanup(handles[i]);
        }
        curl_multi_cleanup(multi);
        if (total != kDownloads * kDownloadBytes)
            state.SkipWithError("a download came back short");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDownloads * kDownloadBytes);
}
} // namespace

// Wall time, since much of a download is spent waiting or on other threads, which this thread's
// CPU time would not count.
BENCHMARK(BM_Downloads_WebConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Downloads_CurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

TALVO_BENCHMARK_MAIN();
