#pragma once

// Native side of the managed Time class's internal calls ("TalvoEngine.Time::get_time"
// and the others). Each reads the time manager in slot 7 and answers 0 while there is
// none; the double-precision clocks are narrowed to float.
float Time_CUSTOM_get_time();                 // active time (the fixed-step time inside a fixed step)
float Time_CUSTOM_get_deltaTime();            // active delta
float Time_CUSTOM_get_unscaledTime();         // real time since start-up, taken at the frame's start
float Time_CUSTOM_get_unscaledDeltaTime();    // real time between the last two frame starts
float Time_CUSTOM_get_realtimeSinceStartup(); // real time since start-up, read live
