// A start's read of the saved work: a file of 50,000 strokes of 13 points each (31.7 MB,
// half the serializer's 64 MiB limit), written by the game's own serializer.
// - SavedWorkRead: SavedWorkFiles::Read, what a start runs before it makes the marks: the
//   file read whole, the object graph made (records, lists, points, arrays), every record
//   checked.
// - SavedWorkReadCereal: the peer, cereal's binary archive reading the same records as a
//   graph of shared objects (each point a shared pointer, tracked as the serializer tracks
//   references) from a file of its own.
// Each reports the process's peak resident memory (rss_mb) and the records read. The files
// are written once into the temporary folder ("talvo-saved-work-bench-1") and kept: run one
// benchmark alone (--benchmark_filter=SavedWorkRead/) after they exist, and its peak is the
// engine's start and the read alone. Read the ratio of the times, and the time and the peak
// against the start's limits (3 s and 600 MB); the time is wall time.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>

#include "Game/BurnMarks.h"
#include "Game/GameImage.h"
#include "Game/SavedWorkFiles.h"
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"

namespace
{
constexpr int32_t kStrokes = 50000;
constexpr int32_t kPointsPerStroke = 13;
constexpr int32_t kColours = 12;

struct PeerPoint
{
    float x = 0, y = 0, z = 0;
    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(x, y, z);
    }
};

struct PeerRecord
{
    int32_t kind = 0;
    std::vector<std::shared_ptr<PeerPoint>> points;
    std::vector<int32_t> levels;
    std::vector<float> sizes;
    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(kind, points, levels, sizes);
    }
};

// The stroke's points, as the line tool lays them along a row.
float PointX(int32_t stroke, int32_t point)
{
    return static_cast<float>(stroke % 120) * 12.0f - 700.0f + static_cast<float>(point) * 10.0f;
}
float PointY(int32_t stroke, int32_t point)
{
    return static_cast<float>(stroke / 120) * 2.5f - 500.0f + static_cast<float>(point) * 0.5f;
}

// Peak resident memory of the process in MB.
double PeakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

struct Files
{
    std::string ours;
    std::string peer;
};

// The two files, written once into the temporary folder and kept there for later runs, so
// that a run of one benchmark alone measures the reading with nothing of the writing in the
// process's memory.
const Files& SavedWorkFilesOnce()
{
    static const Files s_Files = [] {
        RegisterTalvoEngineImage();
        RegisterTalvoEngineUIImage();
        RegisterGameImage();
        Files files;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talvo-saved-work-bench-1";
        std::filesystem::create_directories(folder);
        files.ours = (folder / "savedwork.dat").string();
        files.peer = (folder / "savedwork.cereal").string();
        std::error_code missing;
        if (std::filesystem::file_size(files.ours, missing) > 0 && !missing && std::filesystem::file_size(files.peer, missing) > 0 &&
            !missing)
            return files;
        auto* work = aot::New<Game::SavedWork>();
        std::vector<PeerRecord> peer(kStrokes);
        for (int32_t s = 0; s < kStrokes; ++s)
        {
            auto* record = aot::New<Game::BurnMarkRecord>();
            record->kind = Game::BurnMarkRecord::kStroke;
            record->levels = aot::Array<int32_t>::New(kPointsPerStroke);
            record->sizes = aot::Array<float>::New(kPointsPerStroke);
            for (int32_t p = 0; p < kPointsPerStroke; ++p)
            {
                record->points->Add(aot::New<Game::MarkPoint>(PointX(s, p), PointY(s, p), 0.0f));
                record->levels->Items()[p] = (s + p) % 5;
                record->sizes->Items()[p] = 15.0f;
                peer[static_cast<size_t>(s)].points.push_back(std::make_shared<PeerPoint>(PeerPoint{PointX(s, p), PointY(s, p), 0.0f}));
                peer[static_cast<size_t>(s)].levels.push_back((s + p) % 5);
                peer[static_cast<size_t>(s)].sizes.push_back(15.0f);
            }
            work->records->Add(record);
        }
        const std::string part = files.ours + ".part";
        auto* stream = System::IO::File::Create(System::String::New(part.c_str()));
        Game::SavedWorkFiles::MakeSerializer()->Serialize(stream, work);
        stream->Close();
        {
            std::ofstream out(files.peer + ".part", std::ios::binary);
            cereal::BinaryOutputArchive archive(out);
            archive(peer);
        }
        std::filesystem::rename(part, files.ours);
        std::filesystem::rename(files.peer + ".part", files.peer);
        return files;
    }();
    return s_Files;
}

void SavedWorkRead(benchmark::State& state)
{
    const Files& files = SavedWorkFilesOnce();
    System::String* path = System::String::New(files.ours.c_str());
    int32_t records = 0;
    for (auto _ : state)
    {
        Game::SavedWorkRead* read = Game::SavedWorkFiles::Read(path, kColours);
        records = read->IsWhole() ? read->records->get_Count() : -1;
        benchmark::DoNotOptimize(read);
    }
    if (records != kStrokes)
        state.SkipWithError("the save did not read whole");
    state.counters["records"] = records;
    state.counters["rss_mb"] = PeakResidentMB();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(files.ours)) / 1e6;
}
BENCHMARK(SavedWorkRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void SavedWorkReadCereal(benchmark::State& state)
{
    const Files& files = SavedWorkFilesOnce();
    size_t records = 0;
    for (auto _ : state)
    {
        std::ifstream in(files.peer, std::ios::binary);
        cereal::BinaryInputArchive archive(in);
        std::vector<PeerRecord> work;
        archive(work);
        size_t usable = 0;
        for (const PeerRecord& record : work)
            usable += record.points.size() == record.levels.size() && record.levels.size() == record.sizes.size() ? 1 : 0;
        records = usable;
        benchmark::DoNotOptimize(work);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["rss_mb"] = PeakResidentMB();
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(files.peer)) / 1e6;
}
BENCHMARK(SavedWorkReadCereal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
} // namespace

TALVO_BENCHMARK_MAIN();
