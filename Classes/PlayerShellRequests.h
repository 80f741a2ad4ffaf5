#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The shell services a run of the player asks for on its command line (--capture, --movie),
// handed over by the program's entry before the application starts and carried out by the
// composition root's frame steps.

struct PlayerCaptureRequest
{
    uint64_t frame = 0; // the engine's presented frame, counted from 1
    std::string path;   // as the capture writes it
    int32_t factor = 1; // below 1 taken as 1
};
// Replaces the run's capture requests (in any order; two for one frame: the last holds).
void SetPlayerCaptureRequests(std::vector<PlayerCaptureRequest> requests);

struct PlayerMovieRequest
{
    std::string address; // a path or a file address; empty: none
    int32_t control = 0;
    int32_t scaling = 1;
};
void SetPlayerMovieRequest(PlayerMovieRequest request);

// The engine's webcam texture started at the first frame of the display refresh on that
// camera; materials then loaded with a texture property "_WebCamTex" show it.
struct PlayerCameraRequest
{
    bool requested = false;
    std::string device; // a camera's unique ID (unknown: the first camera)
    int32_t width = 640;
    int32_t height = 480;
    float fps = 30.0f;
};
void SetPlayerCameraRequest(PlayerCameraRequest request);
// The webcam texture the request made (null before, or without one).
class WebCamTexture;
WebCamTexture* PlayerWebCamTexture();

// The player is the process's own program (talvo-player, not a test running the player in
// its process): its crashes leave a report through the crash reporter's signal handlers,
// and where the game keeps the user's files is said at start.
void SetPlayerOwnsProcess(bool owns);
bool PlayerOwnsProcess();

// Called by the present step just before the engine presents a frame: counts it and stores
// the capture request made for it. A factor whose image would exceed 16384 pixels a side
// is refused with an error. The first frame of the display refresh also starts the movie
// asked for (on the main run loop's next turn, outside the frame).
void BeforeEnginePresent();
// The frames counted so far.
uint64_t EnginePresentCount();
// Forgets the count and the requests (the services' removal).
void ResetPlayerShellRequests();
