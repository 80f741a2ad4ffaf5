// The kit on its own: assemblies are checked against their bytes, the linker renumbers
// UIDs it already holds, and a handle makes the same pixels from the same inputs, in every
// block format at the size of its blocks; the failure switch fails exactly the call it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Loom/Loom.h"
#include "Platform/Loom/LoomFormat.h"

namespace loom_kit_test
{
using namespace loom;

// One prototype: "$outputsize" (2^4 x 2^3 by default), "$randomseed", "$time" and a tone;
// one output per pattern.
Assembly MakeAssembly()
{
    Assembly assembly;
    AssemblyPrototype prototype;
    prototype.name = "Bark";
    prototype.seed = 77;
    // The UIDs, order and defaults here are fixed points for the tests. "$outputsize" holds powers
    // of two, so {4, 3} renders 16 x 8 texels, and input 3 is a float while input 2 is an integer,
    // which the constant-input checks rely on.
    prototype.inputs = {{1, kInputInteger2, "$outputsize", {4, 3, 0, 0}},
                        {2, kInputInteger1, "$randomseed", {0, 0, 0, 0}},
                        {3, kInputFloat1, "$time", {0, 0, 0, 0}},
                        {4, kInputFloat1, "tone", {0.5f, 0, 0, 0}}};
    for (uint32_t pattern = 0; pattern < kPatternCount; ++pattern)
    {
        AssemblyOutput output;
        // Outputs are numbered from 10 to stay clear of input UIDs 1 to 4. With the four patterns
        // they end at 13, so the next UID a linker can hand out is 14.
        output.uid = 10 + pattern;
        output.usage = 1 + pattern;
        output.pattern = pattern;
        output.frequency = 4;
        // The two colours differ in all four bytes, so a pattern that mixes them can vary in each
        // channel, alpha included.
        output.colourA = 0xFF102030;
        output.colourB = 0x80F0E0D0;
        prototype.outputs.push_back(output);
    }
    assembly.prototypes.push_back(prototype);
    return assembly;
}

// Channel c of the result reads channel c of the one source, and the range 0 to 1 leaves its
// values as they are. The laid-out output therefore has the pixels of its source.
ShuffleDescription Identity(uint32_t source)
{
    ShuffleDescription shuffle{};
    for (uint32_t c = 0; c < 4; ++c)
        shuffle.channels[c] = ChannelSource{source, c, 0.0f, 1.0f};
    return shuffle;
}

// A copy of one delivered output. It outlives the pixel buffer, which is freed inside the
// callback, and bytes holds the whole mip chain rather than the first level alone.
struct Made
{
    std::vector<uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
};

// A context whose outputs land in a map by UID.
struct Session
{
    std::map<uint32_t, Made> outputs;
    Context* context = nullptr;

    Session()
    {
        ContextCallbacks callbacks;
        // Pixel buffers come from malloc because the output callback hands them to free. The two
        // must change together.
        callbacks.allocate = [](size_t size, size_t, void*) { return std::malloc(size); };
        callbacks.output = [](Handle*, uint32_t uid, const OutputResult& result, void* user) {
            // The callback has no captures, so the session arrives through the user pointer set
            // below. The session must stay at its address while the context can still call back.
            Made& made = static_cast<Session*>(user)->outputs[uid];
            made.width = result.width;
            made.height = result.height;
            made.format = result.format;
            // The result carries no byte count, so the size is worked out from format, sides and
            // mip count. One 16 x 8 RGBA8 level gives 16 * 8 * 4 = 512 bytes.
            const uint64_t size = GetChainSize(result.format, result.width, result.height, result.mipCount);
            const uint8_t* pixels = static_cast<const uint8_t*>(result.pixels);
            made.bytes.assign(pixels, pixels + size);
            // The callback owns the buffer it is given, so it frees it here, after the copy.
            std::free(result.pixels);
        };
        callbacks.user = this;
        EXPECT_EQ(kOk, CreateContext(&context, callbacks));
    }
    ~Session() { ReleaseContext(context); }
};

// Links the assembly with one laid-out output per (source, format, mips) and opens a handle.
Handle* LinkAndOpen(Session& session, const std::vector<uint8_t>& assembly,
                    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& layouts, std::vector<uint32_t>& uids)
{
    LinkerContext* context = nullptr;
    Linker* linker = nullptr;
    EXPECT_EQ(kOk, CreateLinkerContext(&context, kLinkerVersion, kLinkerOptions));
    EXPECT_EQ(kOk, CreateLinker(&linker, context));
    EXPECT_EQ(kOk, PushAssembly(linker, assembly.data(), assembly.size()));
    for (const auto& [source, format, mips] : layouts)
    {
        // The linker picks a fresh UID for the laid-out output and returns it here. Callers must
        // run that UID, in the order of layouts, and not the source's own.
        uint32_t uid = 0;
        EXPECT_EQ(kOk, ShuffleOutput(linker, &uid, format, mips, kShuffleOption, Identity(source)));
        uids.push_back(uid);
    }
    // The selection is emptied first and then names the source outputs, not the UIDs just made by
    // ShuffleOutput.
    EXPECT_EQ(kOk, SelectOutputs(linker, kSelectClear, 0));
    for (const auto& layout : layouts)
        EXPECT_EQ(kOk, SelectOutputs(linker, kSelectOne, std::get<0>(layout)));
    const void* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(kOk, Link(linker, &bytes, &size));
    Handle* handle = nullptr;
    EXPECT_EQ(kOk, CreateHandle(&handle, session.context, bytes, size, 0));
    // The linked bytes were handed out by the linker, so it is released only once the handle has
    // been created from them. The linker goes before the context it was created in.
    ReleaseLinker(linker);
    ReleaseLinkerContext(context);
    return handle;
}

// The handle's enumerated index of the input of that identifier.
uint32_t InputIndex(Handle* handle, const char* identifier)
{
    // Walks the indices from 0 until the handle refuses one, so no input count is needed. The
    // result is a position in this handle's list, which is what PushInput takes, and not a UID.
    InputDescription description{};
    for (uint32_t i = 0; GetInputDescription(handle, i, &description) == kOk; ++i)
        if (std::strcmp(description.identifier, identifier) == 0)
            return i;
    // A missing input is recorded as a failure without stopping the test, and the caller goes on
    // with index 0.
    ADD_FAILURE() << "no input " << identifier;
    return 0;
}

std::vector<uint8_t> RunOnce(Session& session, Handle* handle, uint32_t uid)
{
    // Clearing first means old pixels cannot pass for new ones. If the run delivers nothing for
    // uid, the lookup at the end creates an empty entry and the caller gets no bytes.
    session.outputs.clear();
    EXPECT_EQ(kOk, PushOutputs(handle, kPushOutputs, &uid, 1));
    EXPECT_EQ(kOk, Run(handle, 0));
    EXPECT_EQ(kOk, EndRun(handle));
    return session.outputs[uid].bytes;
}

TEST(SubstanceStandIn, TheSameInputsGiveTheSamePixelsAndAChangeMovesThem)
{
    const std::vector<uint8_t> assembly = WriteAssembly(MakeAssembly());
    for (uint32_t pattern = 0; pattern < kPatternCount; ++pattern)
    {
        SCOPED_TRACE(pattern);
        // Two sessions mean two contexts, so equal pixels must come from equal inputs and not from
        // anything held by one context.
        Session first;
        Session second;
        std::vector<uint32_t> uidsA;
        std::vector<uint32_t> uidsB;
        Handle* a = LinkAndOpen(first, assembly, {{10 + pattern, kFormatRGBA8, 1}}, uidsA);
        Handle* b = LinkAndOpen(second, assembly, {{10 + pattern, kFormatRGBA8, 1}}, uidsB);
        const std::vector<uint8_t> reference = RunOnce(first, a, uidsA[0]);
        ASSERT_EQ(reference.size(), 16u * 8u * 4u);
        EXPECT_EQ(first.outputs[uidsA[0]].width, 16u);
        EXPECT_EQ(first.outputs[uidsA[0]].height, 8u);
        EXPECT_EQ(reference, RunOnce(second, b, uidsB[0])) << "another handle, the same inputs";
        // This has to come before any PushInput on a, since it shows that a second run leaves no
        // trace of the first.
        EXPECT_EQ(reference, RunOnce(first, a, uidsA[0])) << "the same handle again";

        const float tone = 0.75f;
        ASSERT_EQ(kOk, PushInput(a, 0, InputIndex(a, "tone"), kInputFloat1, &tone));
        // The pushed tone stays in force for later runs, so this result, and not reference, is
        // what the seed change is compared with.
        const std::vector<uint8_t> toned = RunOnce(first, a, uidsA[0]);
        EXPECT_NE(reference, toned) << "a changed input";
        const int32_t seed[4] = {12345, 0, 0, 0};
        ASSERT_EQ(kOk, PushInput(a, 0, InputIndex(a, "$randomseed"), kInputInteger1, seed));
        EXPECT_NE(toned, RunOnce(first, a, uidsA[0])) << "a changed seed";
        const float time = 0.4f;
        // Handle b still has its default inputs here, so time is the only difference from
        // reference.
        ASSERT_EQ(kOk, PushInput(b, 0, InputIndex(b, "$time"), kInputFloat1, &time));
        EXPECT_NE(reference, RunOnce(second, b, uidsB[0])) << "another time";
        const int32_t size[4] = {2, 5, 0, 0};
        ASSERT_EQ(kOk, PushInput(b, 0, InputIndex(b, "$outputsize"), kInputInteger2, size));
        EXPECT_EQ(RunOnce(second, b, uidsB[0]).size(), 4u * 32u * 4u) << "2^2 x 2^5";
        ReleaseHandle(a);
        ReleaseHandle(b);
    }
}

TEST(SubstanceStandIn, BlockFormatsFillTheSizeOfTheirBlocks)
{
    struct Case
    {
        // The sides are given as powers of two, as "$outputsize" takes them, and level0 is the
        // expected byte size of the largest level alone.
        uint32_t format;
        int32_t log2Width;
        int32_t log2Height;
        uint32_t mips;
        uint64_t level0;
    };
    // A 32 x 16 image is 8 x 4 blocks of 4 x 4 texels, at 8 bytes each for BC1 and ETC and 16 for
    // BC3. PVR4 takes half a byte per texel but counts each side as at least 8, so 2 x 2 still
    // fills 8 * 8 / 2 = 32 bytes. BC1 at 2 x 1 still needs one whole block.
    const Case cases[] = {
        {kFormatBC1, 5, 4, 1, 8 * 4 * 8},      {kFormatBC3, 5, 4, 1, 8 * 4 * 16},
        {kFormatETC, 5, 4, 1, 8 * 4 * 8},      {kFormatPVR4, 5, 4, 1, 32 * 16 / 2},
        {kFormatPVR4, 1, 1, 1, 8 * 8 / 2},     {kFormatBC1, 1, 0, 1, 8},
        {kFormatRGBA8, 3, 3, 0, 8 * 8 * 4},    {kFormatBC3, 3, 2, 0, 2 * 1 * 16},
    };
    const std::vector<uint8_t> assembly = WriteAssembly(MakeAssembly());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " at 2^" << c.log2Width << " x 2^" << c.log2Height);
        Session session;
        std::vector<uint32_t> uids;
        Handle* handle = LinkAndOpen(session, assembly, {{10, c.format, c.mips}}, uids);
        const int32_t size[4] = {c.log2Width, c.log2Height, 0, 0};
        ASSERT_EQ(kOk, PushInput(handle, 0, InputIndex(handle, "$outputsize"), kInputInteger2, size));
        const std::vector<uint8_t> bytes = RunOnce(session, handle, uids[0]);
        const uint32_t width = 1u << c.log2Width;
        const uint32_t height = 1u << c.log2Height;
        // The level size is checked against the hand-worked number, and the delivered bytes
        // against the chain size for the requested mips.
        EXPECT_EQ(GetLevelSize(c.format, width, height), c.level0);
        EXPECT_EQ(bytes.size(), GetChainSize(c.format, width, height, c.mips));
        EXPECT_EQ(session.outputs[uids[0]].format, c.format);
        // Each block says it is of its kind: colour blocks in four-colour order, ETC blocks
        // in individual mode, PVR colours opaque.
        const size_t blockSize = c.format == kFormatBC3 ? 16 : 8;
        // RGBA8 has no blocks to look into. For the rest only the first level is walked, as the
        // loop stops at level0.
        if (c.format != kFormatRGBA8)
            for (size_t at = 0; at + blockSize <= c.level0; at += blockSize)
            {
                // In an ETC block the two low bits of byte 3 are the differential and flip flags,
                // so both clear means individual mode with the halves side by side. In a PVR block
                // bytes 4 and 5 hold colour A, and the top bit of byte 5 marks it opaque.
                const uint8_t* block = bytes.data() + at;
                if (c.format == kFormatBC1 || c.format == kFormatBC3)
                {
                    // A BC3 block has 8 bytes of alpha before its colours, so the colour half
                    // starts at byte 8. For BC1 the same sum gives 0.
                    const uint8_t* colour = block + blockSize - 8;
                    // The end colours are little-endian 16-bit words, so bytes 00 F8 read as
                    // 0xF800. BC1 picks its four-colour mode by the first being greater, and equal
                    // ends are accepted too.
                    EXPECT_GE(colour[0] | colour[1] << 8, colour[2] | colour[3] << 8);
                }
                else if (c.format == kFormatETC)
                    EXPECT_EQ(block[3] & 3, 0);
                else
                    EXPECT_EQ(block[5] & 0x80, 0x80) << "colour A opaque";
            }
        ReleaseHandle(handle);
    }
}

TEST(SubstanceStandIn, LayoutsReadChannelsThroughTheirLevels)
{
    const std::vector<uint8_t> assembly = WriteAssembly(MakeAssembly());
    Session session;
    std::vector<uint32_t> uids;
    Handle* plain = LinkAndOpen(session, assembly, {{10, kFormatRGBA8, 1}}, uids);
    // The untouched pixels of output 10 serve as the reference that the rearranged layout is
    // worked out from below.
    const std::vector<uint8_t> source = RunOnce(session, plain, uids[0]);
    ReleaseHandle(plain);

    // Green into red, green and blue inverted, red into alpha.
    LinkerContext* context = nullptr;
    Linker* linker = nullptr;
    ASSERT_EQ(kOk, CreateLinkerContext(&context, kLinkerVersion, kLinkerOptions));
    ASSERT_EQ(kOk, CreateLinker(&linker, context));
    ASSERT_EQ(kOk, PushAssembly(linker, assembly.data(), assembly.size()));
    ShuffleDescription shuffle{};
    for (int c = 0; c < 3; ++c)
        shuffle.channels[c] = ChannelSource{10, 1, 1.0f, 0.0f};
    shuffle.channels[3] = ChannelSource{10, 0, 0.0f, 1.0f};
    // The ranges in the channels count only with this set. A range from 1 to 0 then inverts, so a
    // green of 200 comes out near 55.
    shuffle.applyLevels = 1;
    uint32_t uid = 0;
    ASSERT_EQ(kOk, ShuffleOutput(linker, &uid, kFormatRGBA8, 1, kShuffleOption, shuffle));
    ASSERT_EQ(kOk, SelectOutputs(linker, kSelectOne, 10));
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(kOk, Link(linker, &bytes, &size));
    Handle* handle = nullptr;
    ASSERT_EQ(kOk, CreateHandle(&handle, session.context, bytes, size, 0));
    ReleaseLinker(linker);
    ReleaseLinkerContext(context);
    const std::vector<uint8_t> laid = RunOnce(session, handle, uid);
    ASSERT_EQ(laid.size(), source.size());
    for (size_t i = 0; i < source.size(); i += 4)
    {
        // One step of tolerance is allowed because the expected value starts from a source already
        // rounded to 8 bits.
        EXPECT_NEAR(laid[i], 255 - source[i + 1], 1);
        // Red and green share the same source channel and range, so they must match exactly.
        EXPECT_EQ(laid[i + 1], laid[i]);
        EXPECT_NEAR(laid[i + 3], source[i], 1);
    }
    ReleaseHandle(handle);
}

TEST(SubstanceStandIn, APushedAssemblyAgainTakesNewUIDsAndSaysSo)
{
    // The callback is a lambda without captures, which can reach this list only because it is
    // static. Being static, it also survives a repeated run of the test and has to be cleared.
    static std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> collisions;
    collisions.clear();
    const std::vector<uint8_t> assembly = WriteAssembly(MakeAssembly());
    LinkerContext* context = nullptr;
    Linker* linker = nullptr;
    ASSERT_EQ(kOk, CreateLinkerContext(&context, kLinkerVersion, kLinkerOptions));
    // A callback kind the linker does not know is refused.
    EXPECT_EQ(kErrorInvalidArgument, SetLinkerCallback(context, 3, nullptr));
    ASSERT_EQ(kOk, SetLinkerCallback(context, kLinkerCallbackUIDCollision, [](uint32_t kind, uint32_t from, uint32_t to) {
                  collisions.emplace_back(kind, from, to);
              }));
    ASSERT_EQ(kOk, CreateLinker(&linker, context));
    ASSERT_EQ(kOk, PushAssembly(linker, assembly.data(), assembly.size()));
    EXPECT_TRUE(collisions.empty());
    ASSERT_EQ(kOk, PushAssembly(linker, assembly.data(), assembly.size()));
    // Inputs 1 to 4 and outputs 10 to 13 again: each takes the next UID after 13.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {
        {1, 1, 14}, {1, 2, 15}, {1, 3, 16}, {1, 4, 17}, {0, 10, 18}, {0, 11, 19}, {0, 12, 20}, {0, 13, 21}};
    // The order is part of the check: inputs are reported before outputs, each in the order of the
    // assembly. Kind 1 is an input and kind 0 an output.
    EXPECT_EQ(collisions, expected);
    uint32_t uid = 0;
    // No output has UID 99, so the layout is refused. The next one gets 22, right after 21, which
    // shows that the refusal used up no UID.
    EXPECT_EQ(kErrorNotFound, ShuffleOutput(linker, &uid, kFormatRGBA8, 1, kShuffleOption, Identity(99)));
    ASSERT_EQ(kOk, ShuffleOutput(linker, &uid, kFormatRGBA8, 1, kShuffleOption, Identity(18)));
    EXPECT_EQ(uid, 22u);
    const int32_t constant[4] = {7, 0, 0, 0};
    // UID 15 is the second copy's "$randomseed", renumbered from 2, and takes an integer. UID 16
    // is its "$time", renumbered from 3.
    EXPECT_EQ(kOk, SetConstantInput(linker, 15, constant));
    EXPECT_EQ(kErrorInvalidArgument, SetConstantInput(linker, 16, constant)) << "a float input";
    ReleaseLinker(linker);
    ReleaseLinkerContext(context);
}

TEST(SubstanceStandIn, DamagedAssembliesAreRefusedWithTheirFault)
{
    const std::vector<uint8_t> good = WriteAssembly(MakeAssembly());
    Assembly read;
    ASSERT_EQ(kOk, ReadAssembly(good.data(), good.size(), read));
    ASSERT_EQ(read.prototypes.size(), 1u);
    EXPECT_EQ(read.prototypes[0].name, "Bark");
    EXPECT_EQ(read.prototypes[0].inputs[2].name, "$time");
    EXPECT_EQ(read.prototypes[0].outputs.size(), 4u);

    // The bytes are taken by value, so each case damages its own copy and good stays whole. The
    // caller must keep at + 4 within the buffer.
    const auto put = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The header is followed by the single prototype record and then by its inputs. A second
    // prototype in MakeAssembly would move the first input and break these offsets.
    const uint32_t prototype = kAssemblyHeaderSize;
    const uint32_t firstInput = prototype + kAssemblyRecordSize;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Each entry spoils one thing in an otherwise good assembly, so the reason text tells which
    // check refused it. The last one gives the second input UID 1, which the first already holds.
    const Case cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), "its stored size is not its length"},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 31), "shorter than its header"},
        {"another magic", put(good, 0, 0x12345678), "not an assembly"},
        {"a huge prototype count", put(good, 12, 0x10000000), "its prototype table passes its end"},
        {"names past the end", put(good, 24, uint32_t(good.size())), "its names pass its end"},
        {"inputs past the end", put(good, prototype + 16, uint32_t(good.size() - 8)), "a prototype's tables pass its end"},
        {"a huge input count", put(good, prototype + 12, 0x7FFFFFFF), "a prototype's tables pass its end"},
        {"a name past the names", put(good, firstInput + 12, 0x1000), "an input's name passes its end"},
        {"kit type 6", put(good, firstInput + 4, 6), "an input has an unknown type"},
        {"kit type 11", put(good, firstInput + 4, 11), "an input has an unknown type"},
        {"UID 0", put(good, firstInput, 0), "an input's UID is 0 or taken"},
        {"a UID twice", put(good, firstInput + kAssemblyRecordSize, 1), "an input's UID is 0 or taken"},
    };
    for (const Case& c : cases)
    {
        // The target still holds the good assembly when the first case is read, so the empty
        // prototype list shows that a refused read clears what was there.
        std::string reason;
        EXPECT_EQ(kErrorBadData, ReadAssembly(c.bytes.data(), c.bytes.size(), read, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_TRUE(read.prototypes.empty()) << c.what;
    }
    LinkerContext* context = nullptr;
    Linker* linker = nullptr;
    ASSERT_EQ(kOk, CreateLinkerContext(&context, kLinkerVersion, kLinkerOptions));
    ASSERT_EQ(kOk, CreateLinker(&linker, context));
    // The refused assembly must not count as pushed, which is why Link then reports an invalid
    // state.
    EXPECT_EQ(kErrorBadData, PushAssembly(linker, cases[0].bytes.data(), cases[0].bytes.size()));
    const void* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(kErrorInvalidState, Link(linker, &bytes, &size)) << "nothing pushed";
    ReleaseLinker(linker);
    ReleaseLinkerContext(context);
}

TEST(SubstanceStandIn, TheFailureSwitchFailsTheCallItNames)
{
    const std::vector<uint8_t> assembly = WriteAssembly(MakeAssembly());
    LinkerContext* context = nullptr;
    Linker* linker = nullptr;
    // Earlier tests have already made counted calls, so only the difference from this value means
    // anything.
    const uint64_t before = GetCallCount();
    // Counting starts from here: the context is call 1, the linker call 2 and the push call 3.
    SetFailingCall(3);
    EXPECT_EQ(kOk, CreateLinkerContext(&context, kLinkerVersion, kLinkerOptions));
    EXPECT_EQ(kOk, CreateLinker(&linker, context));
    EXPECT_EQ(kErrorInjected, PushAssembly(linker, assembly.data(), assembly.size()));
    EXPECT_EQ(kOk, PushAssembly(linker, assembly.data(), assembly.size())) << "only once";
    // The failed push counts as well, making four, while setting the switch and reading the count
    // do not.
    EXPECT_EQ(GetCallCount() - before, 4u);
    // Arming the very next call and then passing 0 shows that 0 disarms a pending failure, since
    // SelectOutputs would otherwise be the call to fail.
    SetFailingCall(1);
    SetFailingCall(0);
    EXPECT_EQ(kOk, SelectOutputs(linker, kSelectClear, 0)) << "switched off";
    ReleaseLinker(linker);
    ReleaseLinkerContext(context);
}
} // namespace loom_kit_test
