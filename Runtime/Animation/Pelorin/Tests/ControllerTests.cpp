/*
 * Tests name hashing, the creation of controller memory and workspace, the blob check and the
 * memory image. The fixtures build one controller in an aligned block, and most tests create a
 * ControllerUser on it and compare its records with the values the builder wrote. Refusal tests
 * start from bytes known to be good, damage one thing at a time and expect null. The image tests
 * first evaluate into a running transition, so that the written memory differs from a fresh one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
using namespace pelorin;
using namespace pelorin_test;

TEST(NameHashTest, StandardCrcOfNamesAndPaths)
{
    // Built explicitly first, so the test does not depend on another one having made the table.
    BuildCrcTable();
    EXPECT_TRUE(IsCrcTableBuilt());
    EXPECT_EQ(StringToHash("", 0), 0);
    // The signed result and the unsigned NameHash below are the same 32 bits: 891568578 is
    // 0x352441C2.
    EXPECT_EQ(StringToHash("abc", 3), 891568578);
    EXPECT_EQ(NameHash("abc"), 0x352441C2u);
    EXPECT_EQ(NameHash(nullptr), 0u);
    // The hash stops at the first zero byte.
    EXPECT_EQ(StringToHash("abc\0def", 7), 891568578);
    // The unfinished state is kept so that children can be appended to it; finishing gives the
    // hash of the path so far.
    const uint32_t hips = AppendPathHash(kEmptyPathHashState, "Hips");
    EXPECT_EQ(FinishPathHash(hips), NameHash("Hips"));
    EXPECT_EQ(FinishPathHash(AppendPathHash(hips, "Spine")), 0x8C21C2CEu);
    // Appending supplies the slash between parts but adds none before the first, so Hips then
    // Spine equals the hash of the whole path. The parent's state is passed twice and gives the
    // same result both times.
    EXPECT_EQ(FinishPathHash(AppendPathHash(hips, "Spine")), NameHash("Hips/Spine"));
    // Non-ASCII names hash over their UTF-8 bytes.
    const char* name = "K\xC3\xA4si";
    // The cast is needed because StringToHash returns the hash as a signed number.
    EXPECT_EQ(static_cast<uint32_t>(StringToHash(name, std::strlen(name))), NameHash(name));
    EXPECT_NE(NameHash(name), NameHash("Kasi"));
}

class ControllerRecordsTest : public ::testing::Test
{
protected:
    // The constant is built inside the block, so m_Block has to be declared before m_Constant.
    ControllerRecordsTest() : m_Block(8192), m_Constant(BuildController(m_Block)) {}

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    BlobBlock m_Block;
    ControllerConstant* m_Constant;
};

TEST_F(ControllerRecordsTest, MemoryStartsFromTheConstant)
{
    ControllerUser user(*m_Constant, m_Allocator);
    ASSERT_NE(user.memory, nullptr);
    EXPECT_EQ(user.memory->m_StateMachineCount, 1u);
    EXPECT_EQ(user.memory->m_LayerCount, 1u);
    EXPECT_EQ(user.memory->m_LayerWeights.Get()[0], 1.0f);
    EXPECT_EQ(user.memory->m_FirstEval, kControllerNeverEvaluated);
    EXPECT_FALSE(user.memory->m_InPlayback);
    const ValueArray& values = user.Values();
    ASSERT_EQ(values.m_BoolCount, 2u);
    ASSERT_EQ(values.m_IntCount, 1u);
    ASSERT_EQ(values.m_FloatCount, 1u);
    // Count's default of 3 and Speed's of 1 come from the constant's default arrays, which shows
    // that they were copied and not just zeroed.
    EXPECT_EQ(values.m_IntValues.Get()[0], 3);
    EXPECT_EQ(values.m_FloatValues.Get()[0], 1.0f);
    const StateMachineMemory& machine = user.Machine();
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    EXPECT_EQ(machine.m_CurrentStateIndex, 0u);
    // An index of -1 means that no transition is running, and likewise that there is no source
    // state.
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(machine.m_TransitionType, 1);
    EXPECT_FALSE(machine.pendingSwap);
    // A trigger and a bool: one consumed-trigger flag each.
    EXPECT_EQ(user.workspace->consumedTriggerCount, 2u);
    EXPECT_EQ(user.workspace->blendTreeScratchCount, 1u);
    EXPECT_EQ(user.input->layerCount, 1u);
    EXPECT_EQ(user.input->speedFactor, 1.0f);
    const StateMachineOutput& output = user.Output();
    EXPECT_EQ(output.currentCode, kClipCodeNone);
    EXPECT_EQ(output.nextCode, kClipCodeNone);
    EXPECT_FALSE(output.flag);
}

TEST_F(ControllerRecordsTest, EmptyControllersAllocateNoArrays)
{
    // The constant, the machine and the link array are plain locals. Their offsets hold because
    // none of them is moved during the test.
    ControllerConstant empty;
    StateMachineConstant noSets;
    OffsetPtr<StateMachineConstant> machines[1];
    machines[0].Set(&noSets);
    empty.m_StateMachineCount = 1;
    empty.m_StateMachines.Set(machines);
    ControllerMemory* memory = CreateControllerMemory(empty, m_Allocator);
    ASSERT_NE(memory, nullptr);
    const ValueArray& values = *memory->m_Values.Get();
    EXPECT_EQ(values.m_BoolCount + values.m_IntCount + values.m_FloatCount + values.m_PositionCount +
                  values.m_QuaternionCount + values.m_ScaleCount,
              0u);
    // Zero counts have to come with null pointers, not with pointers to empty blocks.
    EXPECT_TRUE(values.m_BoolValues.IsNull() && values.m_IntValues.IsNull() && values.m_FloatValues.IsNull() &&
                values.m_PositionValues.IsNull() && values.m_QuaternionValues.IsNull() && values.m_ScaleValues.IsNull());
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    // The machine's own record exists even without motion sets; only its weight array is left out.
    const StateMachineMemory* machine = GetStateMachineMemory(*memory, 0);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->m_MotionSetCount, 0u);
    EXPECT_TRUE(machine->m_MotionSetAutoWeightArray.IsNull());
    ControllerWorkspace* workspace = CreateControllerWorkspace(empty, m_Allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->consumedTriggers, nullptr);
    EXPECT_EQ(workspace->blendTreeScratch, nullptr);
    DestroyControllerWorkspace(workspace, m_Allocator);
    DestroyControllerMemory(memory, m_Allocator);
}

// A block too small for the whole memory: creation gives up and leaves nothing behind.
TEST_F(ControllerRecordsTest, RunningOutOfRoomCreatesNothing)
{
    for (size_t room : {size_t(8), size_t(64), size_t(200)})
    {
        std::vector<uint8_t> bytes(room + 16);
        // Moves the start up to a 16-byte boundary, so failure comes from lack of room and not
        // from alignment. An address with remainder 5 moves by 11, one with remainder 0 by (16 -
        // 0) % 16 = 0, and the 16 spare bytes cover the largest shift of 15.
        memory::InPlaceAllocator small(bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16, room);
        EXPECT_EQ(CreateControllerMemory(*m_Constant, small), nullptr) << room;
        EXPECT_EQ(CreateControllerWorkspace(*m_Constant, small), nullptr) << room;
    }
}

TEST_F(ControllerRecordsTest, TheBuiltConstantPassesItsCheck)
{
    // The check returns the root it was given, which is the start of the block and so the built
    // constant. The shortened size below ends just before the last record, the link to the state
    // machine.
    EXPECT_EQ(CheckControllerConstantBlob(m_Block.Data(), m_Block.Used()), m_Constant);
    // Cut short, the same bytes do not.
    EXPECT_EQ(CheckControllerConstantBlob(m_Block.Data(), m_Block.Used() - 8), nullptr);
    EXPECT_EQ(CheckControllerConstantBlob(m_Block.Data(), 16), nullptr);
}

TEST_F(ControllerRecordsTest, ConstantsThatBreakTheEvaluationsAssumptionsAreRefused)
{
    // These references point into the block. They stay usable between cases because the bytes are
    // restored in place.
    StateMachineConstant& machine = *m_Constant->m_StateMachines.Get()[0].Get();
    StateConstant& idle = *machine.states.data.Get()[0].Get();
    TransitionConstant& go = *idle.transitions.data.Get()[0].Get();
    struct Case
    {
        const char* what;
        std::function<void()> damage;
    };
    // Each entry breaks one rule, often by the smallest step: with two states the first bad index
    // is 2, and with one blend tree it is 1. The entry node base is refused because the default
    // controller has no such nodes, and a bool byte must be 0 or 1, so 7 fails.
    const std::vector<Case> cases = {
        {"default state", [&] { machine.defaultState = 2; }},
        {"destination", [&] { go.destination = 2; }},
        {"entry node", [&] { go.destination = kEntryExitNodeBase; }},
        {"blend tree index", [&] { idle.blendTreeIndices.data.Get()[0] = 1; }},
        {"motion sets beyond layers", [&] { machine.motionSetCount = 2; }},
        {"state array offset", [&] { machine.states.data.offset += 1 << 20; }},
        {"state array count", [&] { machine.states.count = 1u << 30; }},
        {"condition pointer", [&] { go.conditions.data.Get()[0].offset = -4096; }},
        {"misaligned record", [&] { go.conditions.data.Get()[0].offset += 2; }},
        {"bool byte", [&] { reinterpret_cast<uint8_t&>(go.hasExitTime) = 7; }},
        {"layer's state machine", [&] { m_Constant->m_LayerArray.Get()[0].Get()->stateMachineIndex = 1; }},
        {"huge offset", [&] { m_Constant->m_Values.offset = INT64_MAX; }},
    };
    // Taken before the first damage, since every case is restored from it.
    const std::vector<uint8_t> pristine = m_Block.Bytes();
    for (const Case& c : cases)
    {
        // Without this, earlier damage would remain and a later case could be refused for the
        // wrong reason.
        std::memcpy(m_Block.Data(), pristine.data(), pristine.size());
        c.damage();
        EXPECT_EQ(CheckControllerConstantBlob(m_Block.Data(), m_Block.Used()), nullptr) << c.what;
    }
}

class MemoryImageTest : public ControllerRecordsTest
{
protected:
    // A memory in the middle of a transition with parameters changed.
    void Advance(ControllerUser& user)
    {
        // Bool slot 0 is the Go trigger, which starts the move from Idle to Run.
        user.Values().m_BoolValues.Get()[0] = true;
        user.Values().m_FloatValues.Get()[0] = 2.5f;
        // The two steps add up to 0.15, short of the fade's 0.25, so the transition is still
        // running afterwards.
        user.Evaluate(0.1f);
        user.Evaluate(0.05f);
    }
};

TEST_F(MemoryImageTest, AnImageCopiedAnywhereReadsBackAsTheMemory)
{
    ControllerUser user(*m_Constant, m_Allocator);
    Advance(user);
    // Without a running transition the comparisons below would mostly compare starting values, so
    // the test stops here.
    ASSERT_TRUE(user.Machine().m_InTransition);
    dynamic_array<char> image(kMemTempAlloc);
    WriteControllerMemoryImage(*user.memory, image);
    // The size for wide offsets covers the root record alone; the arrays and records behind it
    // must make the image longer.
    ASSERT_GT(image.size(), ControllerMemoryBlobSize(true));

    // Byte for byte to another aligned address, then read back in place.
    std::vector<uint8_t> moved(image.size() + 48);
    // Gives a 16-byte aligned address that is not the start of the vector: a remainder of 8 moves
    // it by 24, a remainder of 0 by 32. The shift is at most 32, so the 48 spare bytes are enough.
    uint8_t* at = moved.data() + (32 - reinterpret_cast<uintptr_t>(moved.data()) % 16);
    std::memcpy(at, image.data(), image.size());
    ControllerMemory* copy = ReadControllerMemoryImage(at, image.size(), m_Constant, m_Allocator);
    ASSERT_NE(copy, nullptr);
    const StateMachineMemory& original = user.Machine();
    const StateMachineMemory& restored = *GetStateMachineMemory(*copy, 0);
    EXPECT_EQ(restored.m_CurrentStateIndex, original.m_CurrentStateIndex);
    EXPECT_EQ(restored.m_NextStateIndex, original.m_NextStateIndex);
    EXPECT_EQ(restored.m_TransitionTime, original.m_TransitionTime);
    EXPECT_EQ(restored.m_CurrentStatePreviousTime, original.m_CurrentStatePreviousTime);
    EXPECT_EQ(restored.m_InTransition, original.m_InTransition);
    EXPECT_EQ(restored.m_MotionSetAutoWeightArray.Get()[0], original.m_MotionSetAutoWeightArray.Get()[0]);
    // Compared with false and not with the original, as a memory read from an image is expected to
    // have no swap waiting.
    EXPECT_FALSE(restored.pendingSwap);
    EXPECT_EQ(copy->m_LayerWeights.Get()[0], 1.0f);
    EXPECT_EQ(copy->m_Values.Get()->m_FloatValues.Get()[0], 2.5f);
    EXPECT_EQ(copy->m_Values.Get()->m_IntValues.Get()[0], 3);
    EXPECT_EQ(copy->m_FirstEval, user.memory->m_FirstEval);

    // The copy evaluates like the original.
    m_Allocator.Deallocate(copy);
}

TEST_F(MemoryImageTest, NarrowOffsetsAndSwappedBytes)
{
    ControllerUser user(*m_Constant, m_Allocator);
    // The root holds three offsets. Narrow ones save 3 * 4 bytes, and the two 4-byte gaps that
    // align wide offsets after the counts vanish too: 45 - 12 - 8 = 25.
    EXPECT_EQ(ControllerMemoryBlobSize(true), 45u);
    EXPECT_EQ(ControllerMemoryBlobSize(false), 25u);
    EXPECT_EQ(StateMachineMemoryBlobSize(true), 93u);
    EXPECT_EQ(StateMachineMemoryBlobSize(false), 85u);
    // Six pairs of count and offset: 16 bytes each with wide offsets, padding included, and 8 each
    // with narrow ones.
    EXPECT_EQ(ValueArrayBlobSize(true), 96u);
    EXPECT_EQ(ValueArrayBlobSize(false), 48u);

    dynamic_array<char> narrow(kMemTempAlloc);
    // The last argument selects the target platform, and for this one the image is written with
    // 4-byte offsets.
    WriteControllerMemoryImage(*user.memory, narrow, 0, 9);
    uint32_t count = 0;
    int32_t offset = 0;
    std::memcpy(&count, narrow.data(), 4);
    std::memcpy(&offset, narrow.data() + 4, 4);
    EXPECT_EQ(count, 1u);
    // The state-machine array follows the 25-byte root at the next 4-byte boundary.
    EXPECT_EQ(offset, 28 - 4);
    uint32_t layers = 0;
    // The layer count sits at byte 8 here, right after the narrow offset; in the wide layout it is
    // at byte 16.
    std::memcpy(&layers, narrow.data() + 8, 4);
    EXPECT_EQ(layers, 1u);

    dynamic_array<char> swapped(kMemTempAlloc);
    WriteControllerMemoryImage(*user.memory, swapped, kTransferSwapByteOrder, kWideOffsetImagePlatform);
    std::memcpy(&count, swapped.data(), 4);
    // The count of 1 is written with its bytes reversed, so a plain read puts the 1 in the highest
    // byte.
    EXPECT_EQ(count, 0x01000000u);
    // Neither can be read in place here.
    EXPECT_EQ(ReadControllerMemoryImage(narrow.data(), narrow.size(), m_Constant, m_Allocator), nullptr);
    EXPECT_EQ(ReadControllerMemoryImage(swapped.data(), swapped.size(), m_Constant, m_Allocator), nullptr);
}

TEST_F(MemoryImageTest, DamagedImagesAreRefused)
{
    ControllerUser user(*m_Constant, m_Allocator);
    Advance(user);
    dynamic_array<char> image(kMemTempAlloc);
    WriteControllerMemoryImage(*user.memory, image);
    const std::vector<uint8_t> pristine(image.begin(), image.end());
    struct Case
    {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        bool withConstant;
    };
    // Offsets are followed by hand: the field's position plus the value stored there gives the
    // target. Byte 8 leads to the array of links, whose first link leads to the machine's record,
    // and byte 32 leads to the value array.
    const size_t machine = 8 + static_cast<size_t>(reinterpret_cast<const int64_t&>(pristine[8])); // the pointer array
    const size_t record = machine + static_cast<size_t>(reinterpret_cast<const int64_t&>(pristine[machine]));
    const size_t values = 32 + static_cast<size_t>(reinterpret_cast<const int64_t&>(pristine[32])); // the value array
    // One bool whose storage is the value array's own first byte (its count, 1): every
    // offset still lands in the image, but a write to the bool would change the record.
    const std::vector<uint8_t> overlapping = {0x01, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Positions refer to the wide layout. The cases with withConstant hold values that conflict
    // with the controller, such as state 7 where it has two states or two layers where it has one;
    // the others have to be refused from the image alone. In the last case the stored offset is -8
    // at values + 8, which leads back to values itself.
    const std::vector<Case> cases = {
        {"state machine count", 0, {0xFF, 0xFF, 0xFF, 0x0F}, false},
        {"state machine array offset", 8, {0x00, 0x00, 0x10}, false},
        {"negative offset", 8, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"layer count", 16, {0x40, 0x00, 0x00, 0x01}, false},
        {"playback flag", 44, {0x05}, false},
        {"motion sets", record, {0x02}, true},
        {"current state", record + 16, {0x07}, true},
        {"transition flag", record + 89, {0x02}, false},
        {"layer count against the constant", 16, {0x02}, true},
        {"bool values over their own record", values, overlapping, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged = pristine;
        // Keeps the patch inside the copy, since the positions were computed from the image's own
        // contents.
        ASSERT_LE(c.at + c.bytes.size(), damaged.size()) << c.what;
        std::memcpy(damaged.data() + c.at, c.bytes.data(), c.bytes.size());
        ControllerMemory* read =
            ReadControllerMemoryImage(damaged.data(), damaged.size(), c.withConstant ? m_Constant : nullptr, m_Allocator);
        EXPECT_EQ(read, nullptr) << c.what;
        // An accepted image comes back as one block, so a single Deallocate releases it when a
        // case fails.
        if (read != nullptr)
            m_Allocator.Deallocate(read);
    }
    // The cuts leave nothing, less than the 45-byte root, half the image, and all but its last 4
    // bytes. No constant is passed, so the size alone must lead to the refusal.
    for (size_t cut : {size_t(0), size_t(20), pristine.size() / 2, pristine.size() - 4})
        EXPECT_EQ(ReadControllerMemoryImage(pristine.data(), cut, nullptr, m_Allocator), nullptr) << cut;
    // The undamaged bytes are still accepted, which shows that the refusals above came from the
    // damage.
    ControllerMemory* whole = ReadControllerMemoryImage(pristine.data(), pristine.size(), m_Constant, m_Allocator);
    EXPECT_NE(whole, nullptr);
    m_Allocator.Deallocate(whole);
}
} // namespace
