#pragma once

// An Animator's recorder: in record mode each evaluate step stores the images of the
// Animator's AvatarMemory and of its controller's ControllerMemory with a time stamp; in
// playback those images stand in for the live records at a requested time. Frames live in
// a ring of n (n > 0), an unlimited list (0) or nowhere (-1: recording only warns). Images
// are position-independent blocks of the recorder's own allocator, usable in place.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Core/Containers/dynamic_array.h"

namespace pelorin
{
struct AvatarMemory;
struct ControllerConstant;
struct ControllerMemory;
} // namespace pelorin

// Recorder modes of an Animator.
enum AnimatorRecorderMode : int32_t
{
    kRecorderOffline = 0,
    kRecorderPlayback = 1,
    kRecorderRecord = 2,
};

extern const char* const kRecorderFrameAllocationWarning;

// The image of an AvatarMemory in one 16-byte aligned block of the allocator, large enough
// to be used as the record (freed with one Deallocate); null when no block can be had.
pelorin::AvatarMemory* MakeAvatarMemoryImage(const pelorin::AvatarMemory& memory, pelorin::memory::Allocator& allocator);

class AvatarPlayback
{
public:
    struct Frame
    {
        pelorin::AvatarMemory* avatar = nullptr;
        pelorin::ControllerMemory* controller = nullptr; // may be null
        float time = 0.0f;
    };

    AvatarPlayback();
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Drops every frame and sets the ring's size: -1 no buffer, 0 unlimited, n > 0 a ring of
    // n frames (made at once, so the first record has a slot to write).
    void Init(int32_t frameCount);
    void Clear();

    // The images of both memories at the cursor frame's time + dt (0 for the first frame).
    // Without a buffer, or when a block cannot be had, warns with the context's instance ID
    // and records nothing. The controller memory's image is checked against its constant.
    bool RecordFrame(const pelorin::AvatarMemory& avatar, const pelorin::ControllerMemory* controller,
                     const pelorin::ControllerConstant* constant, float deltaTime, int32_t contextInstanceID);

    // The frame just before the first one later than time (the start frame when the first
    // already is, the stop frame when none is); the cursor moves there. Null without frames.
    const Frame* FindFrame(float time);

    // The cursor frame's time (-1 without one); the stop frame's (-1 while the cursor is -1).
    float CursorTime() const;
    float StopTime() const;

    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetStopIndex() const { return m_StopIndex; }
    int32_t GetCursor() const { return m_Cursor; }
    // Frames with images (a ring that is not full yet holds fewer than its size).
    size_t GetRecordedCount() const;
    const Frame* GetFrame(int32_t index) const;

private:
    void FreeFrame(Frame& frame);
    int32_t Next(int32_t index) const;

    dynamic_array<Frame> m_Frames;
    int32_t m_FrameCount = -1;
    int32_t m_StartIndex = -1;
    int32_t m_StopIndex = -1;
    int32_t m_Cursor = -1;
    pelorin::memory::PelorinAllocator m_Allocator;
};
