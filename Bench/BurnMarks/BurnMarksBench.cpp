// Drawing N points through the burn-mark manager, as the line tool lays strokes and the dot
// tool burns dots, against the same drawing by the manager without its grid (the peer): there
// every new point asks every mark how dark it is, which is how the manager found a point's
// level before the grid. Read the ratios (grid / full visit) and the time per point, which
// stays flat from 1,000 to 10,000 points with the grid and grows with the points without it.
// The work is laid in rows over a 1,536 x 1,152 work piece (the game's at 2048 x 1536), rows
// closer than the brush, so that every point lands on earlier marks as a shaded area does.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include "Game/GameImage.h"
#include "Game/Tests/GameWorld.h"
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
using Game::BurnMarkManager;
using TalvoEngine::Vector3;

constexpr float kBrush = 15.0f;       // the game's default brush at zoom 1
constexpr float kRowSpacing = 11.0f;  // under the brush: each row darkens against the last
constexpr int kStrokePoints = 50;     // a stroke of the line tool, one brush step per move
constexpr float kLeft = -750.0f;
constexpr float kBottom = -560.0f;
constexpr int kStrokesPerRow = 2;

// The managed runtime (its collector) and the job system, as the player starts them.
void EnsureEngine()
{
    static const bool s_Started = [] {
        RegisterTalvoEngineImage();
        RegisterTalvoEngineUIImage();
        RegisterGameImage();
        aot::InitOptions options;
        bool started = aot::Initialize(options);
        CreateJobSystem("Talvo Job System", "Worker Thread", GetMachineProcessorCount());
        return started;
    }();
    if (!s_Started)
        std::abort();
}

// A fresh scene: the manager with the game's twelve-step table and the default brush.
BurnMarkManager* NewManager(bool withGrid)
{
    GameTests::GameWorld::Reset();
    std::vector<TalvoEngine::Color> colours;
    std::vector<float> thresholds;
    for (int i = 0; i < 12; ++i)
    {
        colours.emplace_back(1.0f - static_cast<float>(i) / 12.0f, 0.5f, 0.2f);
        thresholds.push_back(static_cast<float>(12 - i));
    }
    BurnMarkManager* manager = GameTests::GameWorld::MakeManager(colours, thresholds);
    Game::DrawingSettings::get_Instance()->set_BrushSize(kBrush);
    if (!withGrid)
        manager->grid = nullptr;
    return manager;
}

// Strokes of kStrokePoints points, one brush step apart, row after row.
void DrawStrokes(BurnMarkManager* manager, int points)
{
    int laid = 0;
    for (int stroke = 0; laid < points; ++stroke)
    {
        float y = kBottom + kRowSpacing * static_cast<float>(stroke / kStrokesPerRow);
        float x = kLeft + kBrush * kStrokePoints * static_cast<float>(stroke % kStrokesPerRow);
        manager->StartStroke(Vector3(x, y, 0.0f), 1.0f);
        ++laid;
        for (int i = 1; i < kStrokePoints && laid < points; ++i, ++laid)
            manager->ContinueStroke(Vector3(x + kBrush * static_cast<float>(i), y, 0.0f), 1.0f);
    }
}

// Dots on a lattice closer than their reach (5.5 once burnt twice), each burnt twice (a
// dab's first dot and one more), as the dot tool does.
void BurnDots(BurnMarkManager* manager, int dots)
{
    constexpr int kColumns = 128;
    for (int i = 0; i < dots; ++i)
    {
        Vector3 at(kLeft + 5.0f * static_cast<float>(i % kColumns), kBottom + 4.0f * static_cast<float>(i / kColumns), 0.0f);
        manager->AddDot(at, 1.11f);
        manager->AddDotPoint(at, 3.11f);
    }
}

template <void (*Draw)(BurnMarkManager*, int)>
void RunDrawing(benchmark::State& state, bool withGrid)
{
    EnsureEngine();
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        BurnMarkManager* manager = NewManager(withGrid);
        state.ResumeTiming();
        Draw(manager, points);
        benchmark::DoNotOptimize(manager->get_ChangeCount());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_DrawStrokes_Grid(benchmark::State& state)
{
    RunDrawing<DrawStrokes>(state, true);
}
void BM_DrawStrokes_FullScan(benchmark::State& state)
{
    RunDrawing<DrawStrokes>(state, false);
}
void BM_BurnDots_Grid(benchmark::State& state)
{
    RunDrawing<BurnDots>(state, true);
}
void BM_BurnDots_FullScan(benchmark::State& state)
{
    RunDrawing<BurnDots>(state, false);
}
} // namespace

BENCHMARK(BM_DrawStrokes_Grid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawStrokes_FullScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurnDots_Grid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurnDots_FullScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

TALVO_BENCHMARK_MAIN();
