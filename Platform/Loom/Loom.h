#pragma once

#include <cstddef>
#include <cstdint>

// Loom: our small deterministic procedural-texture kit, in place of the vendor kit the
// procedural materials were written against. It offers the calls the engine makes: a
// linker that gathers the prototypes of assemblies, lays out each output's channels and
// writes one linked graph, and an engine handle over a linked graph that takes input
// values and produces its outputs as pixels. The assembly and linked formats are ours
// (LoomFormat.h). Every call answers kOk (0) on success.
//
// Outputs are patterns (value noise, gradients, checkers, rings) of two colours, seeded
// by the prototype's seed, the values of its inputs and "$randomseed", sized by
// "$outputsize" (log2 of width and height) and moved by "$time". The same inputs always
// give the same bytes. Block formats are encoded block by block from those pixels.
//
// Test switches: SetFailingCall makes one later call fail; the environment variable
// TALVO_LOOM_FAIL_CALL does the same from process start, and TALVO_LOOM_CALL_LOG names a
// file every call's name is appended to (a player run can show what it asked the kit).
namespace loom
{
enum Error : uint32_t
{
    kOk = 0,
    kErrorInvalidArgument = 1,
    kErrorBadData = 2,
    kErrorNotFound = 3,
    kErrorOutOfMemory = 4,
    kErrorInvalidState = 5,
    kErrorUnsupported = 6,
    kErrorOutOfRange = 7,
    // The answer of the call the failure switch picked.
    kErrorInjected = 100,
};

// Input kinds: 0..3 one to four floats, 4 one integer, 5 an image, 8..10 two to four
// integers. 6 and 7 are not kinds of this kit.
enum InputType : uint32_t
{
    kInputFloat1 = 0,
    kInputFloat2 = 1,
    kInputFloat3 = 2,
    kInputFloat4 = 3,
    kInputInteger1 = 4,
    kInputImage = 5,
    kInputInteger2 = 8,
    kInputInteger3 = 9,
    kInputInteger4 = 10,
};
bool IsInputType(uint32_t type);

// Pixel formats of produced outputs: RGBA8 and four block formats of 4 x 4 texels.
enum PixelFormat : uint32_t
{
    kFormatRGBA8 = 0,
    kFormatBC1 = 1,  // 8 bytes a block: two 565 end points, 2-bit indices
    kFormatPVR4 = 7, // 8 bytes a block, at least 2 x 2 blocks, blocks in Morton order
    kFormatETC = 11, // 8 bytes a block: individual mode, two 4-bit colours
    kFormatBC3 = 17, // 16 bytes a block: an 8-bit alpha block, then a BC1 colour block
};
bool IsPixelFormat(uint32_t format);
// Bytes of one level (0 for an unknown format or an empty side).
uint64_t GetLevelSize(uint32_t format, uint32_t width, uint32_t height);
// Levels 0 .. mipCount-1 of a chain; mipCount 0 means the whole chain down to 1 x 1.
uint64_t GetChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount);
uint32_t GetFullMipCount(uint32_t width, uint32_t height);

// Pattern kinds of an assembly's output.
enum Pattern : uint32_t
{
    kPatternNoise = 0,
    kPatternGradient = 1,
    kPatternChecker = 2,
    kPatternRings = 3,
    kPatternCount = 4,
};

// The largest side an output is made at: "$outputsize" is clamped to 2^kMaxSizeLog2.
constexpr uint32_t kMaxSizeLog2 = 11;

// One produced output, handed to the output callback. The pixels come from the context's
// allocation callback and belong to the receiver from then on.
struct OutputResult
{
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t format;
    // Carried along for the receiver: 1 when the output's channels were laid out as
    // alpha, red, green, blue, else 0.
    uint8_t layout;
    // As requested: 0 means the data holds the whole chain.
    uint8_t mipCount;
};

// The value of an image input (32 bytes). The kit asks the context's image callback to
// fill width, height, rowBytes, format (0: RGBA8) and pixels before it reads them; userTag
// is the engine's.
struct ImageDescription
{
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t format;
    const void* pixels;
    uint64_t userTag;
};
static_assert(sizeof(ImageDescription) == 32, "an image input's value is 32 bytes");

struct Context;
struct Handle;
struct LinkerContext;
struct Linker;

struct ContextCallbacks
{
    // Memory of produced pixels; null fails the run with kErrorOutOfMemory.
    void* (*allocate)(size_t size, size_t alignment, void* user) = nullptr;
    // One call per produced output, in the order the outputs were pushed.
    void (*output)(Handle* handle, uint32_t outputUID, const OutputResult& result, void* user) = nullptr;
    // Fills the description of an image input before the run reads it (the call may wait).
    void (*inputImage)(Handle* handle, uint32_t inputIndex, ImageDescription& image, void* user) = nullptr;
    void* user = nullptr;
};

Error CreateContext(Context** context, const ContextCallbacks& callbacks);
void ReleaseContext(Context* context);

// Linking --------------------------------------------------------------------------------

// The only linker version and the option this kit takes.
constexpr uint32_t kLinkerVersion = 0x10001;
constexpr uint32_t kLinkerOptions = 27;
// SetLinkerCallback kinds.
constexpr uint32_t kLinkerCallbackUIDCollision = 4;
// What a reported collision renumbered: 0 an output, 1 an input.
enum CollisionKind : uint32_t
{
    kCollisionOutput = 0,
    kCollisionInput = 1,
};
typedef void (*UIDCollisionCallback)(uint32_t kind, uint32_t oldUID, uint32_t newUID);

// One destination channel of a laid-out output: the source output's channel, mapped
// through the levels a + (b - a) x value when the descriptor applies them.
struct ChannelSource
{
    uint32_t outputUID;
    uint32_t channel;
    float levelA;
    float levelB;
};
// The channel layout of one output (68 bytes): four destination channels in byte order,
// then whether their levels apply.
struct ShuffleDescription
{
    ChannelSource channels[4];
    uint32_t applyLevels;
};
static_assert(sizeof(ShuffleDescription) == 68, "the shuffle descriptor is 68 bytes");

// The only shuffle option this kit takes.
constexpr uint32_t kShuffleOption = 2;
// SelectOutputs modes.
constexpr uint32_t kSelectClear = 2;
constexpr uint32_t kSelectOne = 1;

Error CreateLinkerContext(LinkerContext** context, uint32_t version, uint32_t options);
Error SetLinkerCallback(LinkerContext* context, uint32_t kind, UIDCollisionCallback callback);
void ReleaseLinkerContext(LinkerContext* context);

Error CreateLinker(Linker** linker, LinkerContext* context);
void ReleaseLinker(Linker* linker);
// Adds every prototype of an assembly; UIDs already in the linker are renumbered (each
// reported through the collision callback).
Error PushAssembly(Linker* linker, const void* bytes, size_t size);
// A laid-out output of format and mipCount (0: the whole chain); its new UID.
Error ShuffleOutput(Linker* linker, uint32_t* newUID, uint32_t format, uint32_t mipCount, uint32_t option,
                    const ShuffleDescription& description);
// Bakes an input's value into the linked graph; the input is no longer enumerated.
Error SetConstantInput(Linker* linker, uint32_t inputUID, const int32_t values[4]);
// kSelectClear forgets the selection; kSelectOne selects the laid-out outputs whose first
// channel reads the source output uid.
Error SelectOutputs(Linker* linker, uint32_t mode, uint32_t uid);
// The linked graph of the selection; the bytes stay the linker's until it is released.
Error Link(Linker* linker, const void** bytes, size_t* size);

// Engine handles ------------------------------------------------------------------------

struct InputDescription
{
    uint32_t uid;
    uint32_t type;
    const char* identifier;
    float defaultValue[4];
};

// Push flags.
constexpr uint32_t kPushHint = 0x800;
constexpr uint32_t kPushOutputs = 2;

// The options record (112 bytes): bytes 4 to 35 a table of 32 per-core entries (1 idle,
// 9 working) and at byte 72 the 64-bit memory budget; the rest is zero.
constexpr size_t kOptionsSize = 112;
struct Options
{
    uint8_t coreTable[32];
    uint64_t memoryBudget;
};

Error CreateHandle(Handle** handle, Context* context, const void* linkedBytes, size_t size, uint32_t flags);
void ReleaseHandle(Handle* handle);
// The index-th enumerated input; kErrorOutOfRange past the end.
Error GetInputDescription(Handle* handle, uint32_t index, InputDescription* description);
// A value (flags 0) or a hint (kPushHint, no value). type must be the input's.
Error PushInput(Handle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value);
// Outputs to produce at the next run (kPushOutputs), or hints (kPushOutputs | kPushHint).
Error PushOutputs(Handle* handle, uint32_t flags, const uint32_t* uids, uint32_t count);
// Produces every pushed output, one output callback each.
Error Run(Handle* handle, uint32_t flags);
// Forgets the pushed outputs.
Error EndRun(Handle* handle);
Error SetOptions(Handle* handle, const void* options);
// The options last set (zeroed before any).
Options GetOptions(const Handle* handle);

// Test switches ---------------------------------------------------------------------------

// The callIndex-th kit call from now fails with kErrorInjected (1 = the next); 0 turns it off.
void SetFailingCall(uint64_t callIndex);
// Calls made since the process started.
uint64_t GetCallCount();
} // namespace loom
