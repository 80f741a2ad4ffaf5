#pragma once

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
