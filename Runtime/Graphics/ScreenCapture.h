#pragma once

#include <cstdint>

// Writing the finished frame to a PNG file. A request (path and super-size factor) waits
// until the end of the next presented frame; the capture reads the back buffer (or, for a
// factor of 2 or more, renders the frame again n x n times with sub-pixel offsets) on the
// main thread, and a save thread converts and writes the file so the frame loop does not
// wait for encoding and disk.

// What a super-size capture needs of the cameras and the frame, which sit above the
// graphics resources; installed by the player's composition root. Without them a super-size
// request captures the frame as it is, n times larger, each pixel repeated.
struct ScreenCaptureHooks
{
    // Records the on-screen cameras with their viewports.
    void (*beginSuperSize)() = nullptr;
    // Shifts every recorded camera's projection by the sub-pixel offset of row i, column j
    // of an n x n grid.
    void (*offsetCameras)(int32_t row, int32_t column, int32_t factor) = nullptr;
    // Renders the frame as the player loop's render phase does.
    void (*renderFrame)() = nullptr;
    // Gives the recorded cameras their viewports and implicit projections back.
    void (*endSuperSize)() = nullptr;
};
void SetScreenCaptureHooks(const ScreenCaptureHooks& hooks);
const ScreenCaptureHooks& GetScreenCaptureHooks();

// Stores a request; a request made while one is pending replaces it. A relative path is
// taken as it is (relative to the current folder). A factor below 2 reads the frame as is.
void RequestScreenshot(const char* path, int32_t superSize);
bool IsScreenshotPending();
// Called just before the main display presents, with its back buffer bound for reading.
void CaptureScreenshotAtEndOfFrame();
// Waits until the last capture is written (engine clean-up, tests).
void WaitForScreenshotSave();
