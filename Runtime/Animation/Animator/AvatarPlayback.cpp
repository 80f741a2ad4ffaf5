/*
 * Records an Animator's avatar and controller memory as self-contained image blocks and finds the
 * recorded frame for a requested time. Init chooses the storage, RecordFrame fills it and moves
 * m_Cursor to the new frame, and FindFrame moves the same cursor, so a later record takes its time
 * from wherever the last search ended. m_StartIndex and m_StopIndex bound the recorded run, which
 * may wrap in a ring; -1 stands for none. The blocks belong to the frames and go back to
 * m_Allocator through FreeFrame.
 */
#include "Runtime/Animation/Animator/AvatarPlayback.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

const char* const kRecorderFrameAllocationWarning = "Could not record Animator. Frame allocation has failed.";

pelorin::AvatarMemory* MakeAvatarMemoryImage(const pelorin::AvatarMemory& memory, pelorin::memory::Allocator& allocator)
{
    dynamic_array<char> image(kMemTempAlloc);
    OffsetBlobWriter writer(image, 0, pelorin::kWideOffsetImagePlatform);
    pelorin::WriteAvatarMemoryBlob(writer, memory);
    void* block = allocator.Allocate(std::max(image.size(), sizeof(pelorin::AvatarMemory)), 16);
    // The temporary image is freed on return, so a failed allocation leaves nothing behind.
    if (block == nullptr)
        return nullptr;
    // Matters when the image is shorter than the record: the block is then sizeof(AvatarMemory)
    // bytes and its tail must read as zero. A longer image overwrites all of these zeros.
    std::memset(block, 0, sizeof(pelorin::AvatarMemory));
    std::memcpy(block, image.data(), image.size());
    return static_cast<pelorin::AvatarMemory*>(block);
}

AvatarPlayback::AvatarPlayback() : m_Frames(kMemAnimation), m_Allocator(kMemAnimation) {}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    if (frame.avatar != nullptr)
        m_Allocator.Deallocate(frame.avatar);
    if (frame.controller != nullptr)
        m_Allocator.Deallocate(frame.controller);
    // Null pointers make a second call harmless and let GetRecordedCount see the slot as empty.
    frame = Frame();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    // A ring loses its slots here too; Init makes them again.
    m_Frames.clear_dealloc();
    m_StartIndex = m_StopIndex = m_Cursor = -1;
}

void AvatarPlayback::Init(int32_t frameCount)
{
    Clear();
    m_FrameCount = std::max(frameCount, -1);
    // A ring has all its slots from the start: the first record writes slot 0.
    if (m_FrameCount > 0)
        m_Frames.resize(static_cast<size_t>(m_FrameCount));
}

int32_t AvatarPlayback::Next(int32_t index) const
{
    const int32_t next = index + 1;
    // In a ring of 3, 2 leads to 0; in an unlimited list it leads to 3. From -1 both give 0, which
    // is how the first record finds its slot.
    return m_FrameCount > 0 ? next % m_FrameCount : next;
}

bool AvatarPlayback::RecordFrame(const pelorin::AvatarMemory& avatar, const pelorin::ControllerMemory* controller,
                                 const pelorin::ControllerConstant* constant, float deltaTime, int32_t contextInstanceID)
{
    if (m_FrameCount < 0)
    {
        WarningStringObject(kRecorderFrameAllocationWarning, contextInstanceID);
        return false;
    }
    // With the cursor frame at 0.5 and a deltaTime of 0.25, the new frame gets 0.75.
    const float time = m_StartIndex != -1 && m_Cursor >= 0 ? m_Frames[static_cast<size_t>(m_Cursor)].time + deltaTime : 0.0f;

    Frame frame;
    frame.time = time;
    frame.avatar = MakeAvatarMemoryImage(avatar, m_Allocator);
    if (controller != nullptr && frame.avatar != nullptr)
    {
        dynamic_array<char> image(kMemTempAlloc);
        pelorin::WriteControllerMemoryImage(*controller, image);
        frame.controller = pelorin::ReadControllerMemoryImage(image.data(), image.size(), constant, m_Allocator);
        // FreeFrame also nulls frame.avatar, so the test below catches a failure of either image.
        // No index or slot has changed by then, and earlier frames stay as they were.
        if (frame.controller == nullptr)
            FreeFrame(frame);
    }
    if (frame.avatar == nullptr)
    {
        WarningStringObject(kRecorderFrameAllocationWarning, contextInstanceID);
        return false;
    }

    if (m_FrameCount == 0)
    {
        // Unlimited: the new frame goes last and the cursor with it.
        m_Frames.push_back(frame);
        m_Cursor = static_cast<int32_t>(m_Frames.size()) - 1;
        if (m_StartIndex == -1)
            m_StartIndex = 0;
        m_StopIndex = m_Cursor;
        return true;
    }
    m_Cursor = Next(m_Cursor);
    // In a ring of 3 the records go to 0, 1, 2 and then 0 again; there the cursor meets the start,
    // which moves to 1. The very first record takes the start from -1 to 0.
    if (m_Cursor == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex); // the oldest frame is dropped
    m_StopIndex = m_Cursor;
    Frame& slot = m_Frames[static_cast<size_t>(m_Cursor)];
    // After the first lap the slot still owns the blocks of an old frame, which the assignment
    // would leak.
    FreeFrame(slot);
    slot = frame;
    return true;
}

const AvatarPlayback::Frame* AvatarPlayback::FindFrame(float time)
{
    if (m_StartIndex == -1 || m_StopIndex == -1 || m_Frames.empty())
        return nullptr;
    int32_t previous = m_StartIndex;
    int32_t index = m_StartIndex;
    int32_t found = m_StopIndex;
    // At most one visit per slot.
    for (size_t visits = 0; visits < m_Frames.size(); ++visits)
    {
        // Frames at 0, 0.1 and 0.2 searched for 0.15 stop at the third and give the second. The
        // comparison is strict, so a frame exactly at the requested time is itself found.
        if (m_Frames[static_cast<size_t>(index)].time > time)
        {
            found = index == m_StartIndex ? m_StartIndex : previous;
            break;
        }
        // Slots past the stop frame may be unwritten, so the walk must not enter them.
        if (index == m_StopIndex)
            break;
        previous = index;
        index = Next(index);
        if (index < 0 || static_cast<size_t>(index) >= m_Frames.size())
            break;
    }
    m_Cursor = found;
    return &m_Frames[static_cast<size_t>(found)];
}

float AvatarPlayback::CursorTime() const
{
    return m_Cursor >= 0 && static_cast<size_t>(m_Cursor) < m_Frames.size() ? m_Frames[static_cast<size_t>(m_Cursor)].time
                                                                             : -1.0f;
}

float AvatarPlayback::StopTime() const
{
    if (m_Cursor == -1 || m_StopIndex < 0 || static_cast<size_t>(m_StopIndex) >= m_Frames.size())
        return -1.0f;
    return m_Frames[static_cast<size_t>(m_StopIndex)].time;
}

size_t AvatarPlayback::GetRecordedCount() const
{
    size_t count = 0;
    // Counts by image, as a ring of 5 has 5 slots even after 2 records.
    for (const Frame& frame : m_Frames)
        count += frame.avatar != nullptr ? 1 : 0;
    return count;
}

const AvatarPlayback::Frame* AvatarPlayback::GetFrame(int32_t index) const
{
    // The index is a slot number, not an age, and a ring slot not yet written comes back with null
    // images.
    return index >= 0 && static_cast<size_t>(index) < m_Frames.size() ? &m_Frames[static_cast<size_t>(index)] : nullptr;
}
