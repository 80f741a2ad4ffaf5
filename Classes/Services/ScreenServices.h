#pragma once

// The screen manager's places in start-up, the frame and the quality settings, and the
// frame's questions to the shell.

// The frame asks the shell how many displays it has (again after each display), and runs
// the work other threads queued for the main thread.
void InstallFrameShellServices();
void RemoveFrameShellServices();
// The screen manager's places in start-up, the frame and the quality settings; the shell's
// events reach scripts in the frame after they happen.
void InstallScreenServices();
void RemoveScreenServices();
