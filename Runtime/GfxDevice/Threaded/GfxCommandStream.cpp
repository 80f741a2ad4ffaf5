/*
 * Builds a compile-time table of command layouts and uses it to check what a writer puts into the
 * ring buffer and to skip what a reader finds there. The table is filled from two lists, the
 * stream's own commands and the device calls, and is indexed by id. Writer and reader share no
 * length field, so both must choose the same placement and the same data form from the same sizes
 * and modes. After a failed read the reader stays failed, because the start of the next command
 * can no longer be found.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include "Runtime/GfxDevice/Threaded/GfxCallCommands.h"

#include <algorithm>
#include <cassert>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

// GfxCommandReader::StreamBlock answers this address so that a skipped block counts as taken:
// WalkGfxPayload treats null as the end of the source.
const uint8_t kGfxSkippedBlock[16] = {};
const char* const kGfxCommandNotHandledMessage = "Gfx command not handled: %d (Last command: %d)";

namespace
{
using namespace GfxItems;

// Equals kGfxCommandLast - kGfxCommandFirst + 1 (10163 - 10001 + 1). GetGfxCommandInfo has the
// same bounds written out as 10001 and 162, so a change of range must touch all of them.
constexpr int32_t kGfxCommandCount = 163;

constexpr bool HasOwnedPayload(const GfxItem* items, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i].kind == GfxItemKind::kOwned)
            return true;
    return false;
}

// A repeated group holds only words, pointers and wide words, and stays inside the command.
constexpr bool RepeatsAreSimple(const GfxItem* items, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (items[i].kind != GfxItemKind::kRepeat)
            continue;
        // The group must end inside the list. In UpdateComputeConstantBuffers the Rep is item 2 of
        // 9 and repeats 4 items: 2 + 1 + 4 = 7, so it covers items 3 to 6 and item 7 is the next
        // plain one.
        if (i + 1 + items[i].size > count)
            return false;
        for (int32_t k = i + 1; k <= i + items[i].size; ++k)
        {
            const GfxItemKind kind = items[k].kind;
            if (kind != GfxItemKind::kWord && kind != GfxItemKind::kByteWord && kind != GfxItemKind::kPointer &&
                kind != GfxItemKind::kWide)
                return false;
        }
    }
    return true;
}

// Each command's payload items after a placeholder, so that an empty payload is a valid list.
#define TALVO_GFX_UNPAREN(...) __VA_ARGS__
// The placeholder is left out of the count and stepped over with + 1, so At(0) means the first
// declared item. An empty () gives an array of one element and a count of 0.
#define TALVO_GFX_ITEM_ARRAY(name, id, operation, publishes, waits, items)                                          \
    constexpr GfxItem kGfxItems##name[] = {GfxItem(), TALVO_GFX_UNPAREN items};                                     \
    constexpr int32_t kGfxItemCount##name = static_cast<int32_t>(sizeof(kGfxItems##name) / sizeof(GfxItem)) - 1;    \
    static_assert(kGfxItemCount##name <= kGfxMaxPayloadItems, "too many items");                                   \
    static_assert(RepeatsAreSimple(kGfxItems##name + 1, kGfxItemCount##name), "repeated items are plain");
TALVO_GFX_STREAM_COMMANDS(TALVO_GFX_ITEM_ARRAY)
#undef TALVO_GFX_ITEM_ARRAY
#undef TALVO_GFX_UNPAREN

// A call's command: the items of its arguments' types.
#define TALVO_GFX_CALL_ITEM_ARRAY(name, id, publishes, waits, form, parameters)                                      \
    constexpr auto kGfxCallItems##name = GfxCallCommand<id>::Wire::Items();                                          \
    static_assert(GfxCallCommand<id>::Wire::kItemCount <= kGfxMaxPayloadItems, "too many items");
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_WHEN_COMMAND(TALVO_GFX_CALL_ITEM_ARRAY, command, name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_GFX_CALL_ITEM_ARRAY

struct GfxCommandTable
{
    GfxCommandInfo infos[kGfxCommandCount];
};

// Each id is declared once, in one of the two lists; a second declaration does not compile.
constexpr void DeclareCommand(GfxCommandTable& table, uint32_t number, const GfxCommandInfo& info)
{
    // The throw is reached only for a bad id, and a throw met during constant evaluation is a
    // compile error, so nothing is left to test at run time.
    if (number < kGfxCommandFirst || number > kGfxCommandLast || table.infos[number - kGfxCommandFirst].declared)
        throw "a command id declared twice or outside the range";
    table.infos[number - kGfxCommandFirst] = info;
}

constexpr GfxCommandTable MakeGfxCommandTable()
{
    GfxCommandTable table{};
    // Each slot starts as undeclared. The duplicate test in DeclareCommand reads this flag, and
    // ids that neither list names keep it, which is how readers recognise reserved ids.
    for (GfxCommandInfo& info : table.infos)
        info = GfxCommandInfo{false, nullptr, nullptr, false, false, false, nullptr, 0};
#define TALVO_GFX_COMMAND_INFO(name, number, operation, publishes, waits, items)                                     \
    DeclareCommand(table, number,                                                                                   \
        GfxCommandInfo{true,                                                                                        \
                       "Cmd" #name,                                                                                 \
                       operation,                                                                                   \
                       publishes != 0,                                                                              \
                       waits != 0,                                                                                  \
                       HasOwnedPayload(kGfxItems##name + 1, kGfxItemCount##name),                                   \
                       kGfxItems##name + 1,                                                                         \
                       kGfxItemCount##name});
    TALVO_GFX_STREAM_COMMANDS(TALVO_GFX_COMMAND_INFO)
#undef TALVO_GFX_COMMAND_INFO
#define TALVO_GFX_CALL_COMMAND_INFO(name, number, publishes, waits, form, parameters)                               \
    DeclareCommand(table, number, GfxCommandInfo{true,                                                              \
                                                 "Cmd" #name,                                                       \
                                                 #name,                                                             \
                                                 publishes != 0,                                                    \
                                                 waits != 0,                                                        \
                                                 false,                                                             \
                                                 kGfxCallItems##name.data() + 1,                                    \
                                                 GfxCallCommand<number>::Wire::kItemCount});
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_WHEN_COMMAND(TALVO_GFX_CALL_COMMAND_INFO, command, name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_GFX_CALL_COMMAND_INFO
    return table;
}

// Being constexpr forces MakeGfxCommandTable to run in the compiler, which is what turns the throw
// in DeclareCommand into a build failure.
constexpr GfxCommandTable kGfxCommandTable = MakeGfxCommandTable();
} // namespace

const GfxCommandInfo* const kGfxCommandInfos = kGfxCommandTable.infos;
const GfxCommandInfo kGfxCommandUndeclared{false, nullptr, nullptr, false, false, false, nullptr, 0};

namespace
{
uint32_t RoundUpTo(uint32_t value, uint32_t alignment)
{
    // Works only for an alignment that is a power of two: 13 with alignment 8 gives 20 & ~7 = 16.
    return (value + alignment - 1) & ~(alignment - 1);
}

// The bytes a writer put down for one command, taken again with the writer's placement
// rule (an item that would run past the end of a ring was placed at 0).
class WrittenCommand
{
public:
    // The writer's cursor is captured here, so the object must be made after the command's last
    // item and before anything else is written.
    WrittenCommand(const ThreadedRingBuffer& buffer, uint32_t start)
        : m_Base(static_cast<const uint8_t*>(buffer.GetBuffer())), m_Cursor(start), m_Start(start),
          m_End(buffer.GetWriteCursor()), m_Wraps(buffer.GetMode() != ThreadedRingBuffer::kModeGrowable),
          m_Size(buffer.GetCurrentSize())
    {
    }
    const void* Take(uint32_t size, uint32_t alignment)
    {
        // Each step advances by a multiple of 4, so only larger alignments need rounding. From
        // cursor 12, 8 bytes at alignment 8 take 16 to 24.
        uint32_t position = alignment > 4 ? RoundUpTo(m_Cursor, alignment) : m_Cursor;
        uint32_t end = position + RoundUpTo(size, 4);
        // An item that ends exactly at the buffer's size still fits; only one that would pass it
        // moves to 0, and the growable mode never wraps.
        if (m_Wraps && end > m_Size)
        {
            position = 0;
            end = RoundUpTo(size, 4);
            m_Wrapped = true;
        }
        // When the writer has wrapped and this walk has not, positions above m_End are still
        // valid. With a size of 1024, start 1000 and end 16, an item at 1004 to 1012 is accepted;
        // once the walk wraps too, nothing may pass 16.
        const bool writerWrapped = m_End < m_Start;
        if ((m_Wrapped || !writerWrapped) && end > m_End)
            return nullptr;
        m_Cursor = end;
        return m_Base + position;
    }
    // A command with a streamed block is not walked again (its start may be overwritten).
    const void* TakeBlock(uint32_t size) { return Take(size, 4); }
    const void* StreamBlock(uint32_t) { return nullptr; }
    bool Streams(uint32_t) const { return false; }
    bool EndsAtWriter() const { return m_Cursor == m_End; }

private:
    const uint8_t* m_Base;
    uint32_t m_Cursor;
    uint32_t m_Start;
    uint32_t m_End;
    bool m_Wraps;
    uint32_t m_Size;
    bool m_Wrapped = false;
};
} // namespace

// Walks the finished command again from its start. EndCommand calls it before it clears m_Command,
// since the id selects the declaration.
void GfxCommandWriter::CheckCommand() const
{
    // Payloads that belong to their writer are checked by it (display lists, the dynamic buffer).
    if (m_Streamed || m_Buffer.HasFailed() || GetGfxCommandInfo(m_Command).owned)
        return;
    WrittenCommand written(m_Buffer, m_CommandStart);
    // The id is not a payload item, so it is taken before the walk. Starting from the cursor as it
    // was before the id also covers an id that was itself moved to position 0.
    const void* id = written.Take(4, 4);
    assert(id != nullptr && std::memcmp(id, &m_Command, 4) == 0);
    const bool walked = WalkGfxPayload(written, GetGfxCommandInfo(m_Command));
    // The command's bytes are exactly what its declaration says.
    assert(walked && written.EndsAtWriter());
    (void)id;
    (void)walked;
}

void* GfxCommandWriter::Room(uint32_t size)
{
    void* room = m_Buffer.GetWriteDataPointer(size, 4);
    if (room != nullptr)
    {
        // The padding is cleared along with the requested bytes: a size of 5 clears 8. A caller
        // that fills only part of the room leaves zeros behind.
        const uint32_t padded = (size + 3u) & ~3u;
        std::memset(room, 0, padded);
    }
    return room;
}

void GfxCommandWriter::Data(const void* data, uint32_t size, bool byReference, bool recording)
{
    // By reference wins at any size. Only the address travels, so the memory behind it must stay
    // valid until the reader has used it.
    if (byReference)
    {
        Pointer(data);
        return;
    }
    // No flag in the stream tells which form was chosen; GfxCommandReader::Data and Streams repeat
    // this test and must change with it. The comparison is strict: in a threaded buffer of 1024
    // bytes, 512 are copied and 516 are streamed.
    if (size > m_Buffer.GetCurrentSize() / 2 && !recording && m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
    {
        Stream(data, size);
        return;
    }
    // What is written so far becomes visible before the reservation may wait for room.
    Publish();
    Bytes(data, size);
    Publish();
}

// Reads the size word, then chunks that are each followed by a marker. A null destination still
// consumes all of them, so the cursor ends where it would after a real copy.
bool GfxCommandReader::Stream(void* destination, uint32_t size)
{
    if (m_Failed)
        return false;
    // The size word first; it must say what the command said.
    if (U32() != size || m_Failed)
    {
        // A failed U32 answers 0, which would match a size of 0; the second half of the condition
        // catches that case.
        m_Failed = true;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    // A block of 10000 bytes comes as 4096, 4096 and 1808; the step must equal the one
    // GfxCommandWriter::Stream passes on. A size of 0 has no chunks or markers to read.
    for (uint32_t offset = 0; offset < size; offset += GfxCommandWriter::kStreamStep)
    {
        const uint32_t chunk = std::min(GfxCommandWriter::kStreamStep, size - offset);
        const void* bytes = Take(chunk, 4);
        if (bytes == nullptr)
            return false;
        if (out != nullptr)
            std::memcpy(out + offset, bytes, chunk);
        if (U32() != ThreadedRingBuffer::kStreamMarker)
        {
            m_Failed = true;
            return false;
        }
        // Gives the chunk's space back to the writer, which a block larger than the ring needs to
        // get through. It must follow the copy, and pointers taken earlier in the command must not
        // be used after it, as their bytes may be overwritten.
        m_Buffer.PublishReadPosition();
    }
    return !m_Failed;
}

bool GfxCommandReader::Data(void* destination, uint32_t size, bool byReference, bool insideList,
                            uint64_t* reference)
{
    if (byReference)
    {
        // P64 answers 0 when the read fails, so the result, not the pointer, tells whether a
        // reference arrived. The destination is left untouched in this form.
        const uint64_t pointer = P64();
        if (reference != nullptr)
            *reference = pointer;
        return !m_Failed;
    }
    // This uses the insideList argument, while Streams uses the state set by SetInsideList. Both
    // must describe the same buffer, or a skip and a replay would read different forms.
    if (size > m_Buffer.GetCurrentSize() / 2 && !insideList && m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
        return Stream(destination, size);
    const void* bytes = Take(size, 4);
    if (bytes == nullptr)
        return false;
    if (destination != nullptr)
        std::memcpy(destination, bytes, size);
    return true;
}

bool GfxCommandReader::SkipCommand(uint32_t& lastCommand)
{
    // A failed read also answers 0, so failure is tested before lastCommand changes; the caller
    // keeps the last id that was really read.
    const uint32_t id = U32();
    if (m_Failed)
        return false;
    const uint32_t previous = lastCommand;
    // Updated before the id is judged, so after a refusal lastCommand holds the refused id, and
    // the message takes the one before it from previous.
    lastCommand = id;
    const GfxCommandInfo& info = GetGfxCommandInfo(id);
    if (!info.declared || info.owned)
    {
        // Reserved ids, ids outside the range, and payloads whose layout belongs to their
        // writer: the replaying reader's path for unhandled commands.
        ErrorString(FormatString(kGfxCommandNotHandledMessage, static_cast<int32_t>(id), static_cast<int32_t>(previous)));
        m_Failed = true;
        return false;
    }
    // The walk can refuse a count or size above its limit without any read having failed, so the
    // failure is recorded here. No item list is passed, so the kGfxMaxRepeats limit does not apply
    // to a skip.
    if (!WalkGfxPayload(*this, info))
        m_Failed = true;
    return !HasFailed();
}
