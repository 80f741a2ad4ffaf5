#pragma once

// The sound kit's output to the host's audio devices through SDL2: the device list (each
// device a driver, named by SDL, with a 16-byte identity made from its name so that it is
// the same in every run), and one open device fed with mixed blocks through SDL's queue.
// Used by SoundKit.cpp only when the host asked for it (FMOD::SetSDLOutput).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FMOD_GUID;

namespace FMOD
{
namespace sdl_output
{
// Starts SDL's audio part (counted: each successful call needs one Release).
bool Acquire();
void Release();

// The output devices SDL sees now. A driver that lists none but whose default device
// opens gives one entry named after the driver, opened as the default; one whose default
// does not open either (no sound device at all) gives none.
struct DeviceList
{
    std::vector<std::string> names;
    bool defaultOnly = false;
};
DeviceList ListDevices();
// Says once, on standard output, that the game plays silently and why (SDL found no sound
// device, or its audio would not start); later calls say nothing.
void SaySilent(const char* reason);

// The identity of a device: two 64-bit FNV-1a hashes of its name, so stable across runs.
void GuidFromName(const std::string& name, FMOD_GUID* guid);

// An open device. Open returns false (and leaves it closed) when SDL cannot open it at
// 32-bit float samples of the given rate and channel count.
class Device
{
public:
    ~Device() { Close(); }
    bool Open(const DeviceList& devices, int index, int sampleRate, int channels, unsigned int blockFrames);
    void Close();
    bool IsOpen() const { return m_Id != 0; }
    // True while SDL still plays it (false once the device went away).
    bool IsAlive() const;
    size_t QueuedBytes() const;
    void Queue(const float* samples, size_t count);

private:
    uint32_t m_Id = 0;
};
} // namespace sdl_output
} // namespace FMOD
