#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/PlayerServices.h"

// The run of an in-process player test (StartPlayerProgram / RunPlayerProgram), as the tests'
// runs of talvo-player are: on the stepped clock, 1/60 s a display refresh however long a
// frame takes (RunPlayerFrame moves it), and the engine's random generator seeded; the job
// system gets the workers given (negative: by the processors). Called before the player
// starts.
inline void UseSteppedPlayerRun(int jobWorkers = -1)
{
    PlayerRunSettings run;
    run.fixedStep = 1.0 / 60.0;
    run.seedGiven = true;
    run.seed = 7;
    run.jobWorkers = jobWorkers;
    SetPlayerRunSettings(run);
}

// The deterministic-frames check of an in-process scene: record(workers, file) runs the
// player in a child with that many job workers, writes what it drew or computed into the
// file and ends the child with "recorded" on standard error. It runs four times (twice with
// two workers, once with none, once with six) and the four files must hold the same bytes.
template <class Record>
void ExpectTheSameOnEveryRunAndWorkerCount(const std::filesystem::path& folder, Record record)
{
    const int workers[] = {2, 2, 0, 6};
    std::string recorded[4];
    for (int run = 0; run < 4; ++run)
    {
        const std::string file = (folder / ("recorded-" + std::to_string(run))).string();
        EXPECT_EXIT(record(workers[run], file), ::testing::ExitedWithCode(0), "recorded\n$");
        std::ifstream in(file, std::ios::binary);
        recorded[run].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(recorded[0].empty()) << "nothing was recorded";
    for (int run = 1; run < 4; ++run)
        EXPECT_TRUE(recorded[run] == recorded[0]) << "the run " << run << " with " << workers[run] << " workers differs";
}
