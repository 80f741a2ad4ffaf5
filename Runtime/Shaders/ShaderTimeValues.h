#pragma once

// Writes the built-in time vectors ("_Time", "_SinTime", "_CosTime", "_PiTime",
// "talvo_DeltaTime") and the colour-space constants into the device's built-in values.
// time below 0 means the time manager's current time. Run at graphics start-up and
// before each camera renders.
void SetShaderTimeParameters(float time);
