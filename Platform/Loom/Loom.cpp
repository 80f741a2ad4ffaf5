/*
 * Links pushed assemblies into a graph and renders the graph's outputs on the CPU. A linker
 * collects prototypes, inputs and sources, lays out outputs over those sources, and Link writes
 * the selected part as bytes. CreateHandle reads such bytes back, PushInput and PushOutputs set
 * the values and the work list, and Run renders, encodes and passes the pixels on through the
 * context's callbacks. The creating, linking and running calls begin with BeginCall, which numbers
 * and logs them and can make a chosen one fail before it has touched its arguments.
 */
#include "Platform/Loom/Loom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Loom/LoomFormat.h"
#include "Platform/Loom/LoomPixels.h"

namespace loom
{
struct Context
{
    ContextCallbacks callbacks;
};

// Linkers keep a plain pointer to this object, so it has to outlive the linkers that push
// assemblies.
struct LinkerContext
{
    UIDCollisionCallback collision = nullptr;
};

struct Linker
{
    LinkerContext* context = nullptr;
    LinkedGraph graph;
    // Every UID in use (inputs, sources and laid-out outputs).
    std::set<uint32_t> uids;
    // Holds UIDs of sources, not of laid-out outputs. Link keeps an output when the source of its
    // first channel is in this set.
    std::set<uint32_t> selectedSources;
    bool pushed = false;
    // Backs the pointer that Link hands out, so those bytes live until the next successful Link or
    // the linker's release.
    std::vector<uint8_t> linked;
};

// The values and images lists run parallel to graph.inputs, while callers count inputs by their
// place in the enumerated list. An index from outside must go through that list before it is used
// on the other two.
struct Handle
{
    Context* context = nullptr;
    LinkedGraph graph;
    // Every input's current value as four 32-bit words (floats or integers by type).
    std::vector<std::array<uint32_t, 4>> values;
    std::vector<ImageDescription> images;
    std::vector<uint32_t> enumerated; // graph input index of each enumerated input
    // Work list of the next Run: UIDs of graph outputs without repeats, in the order they were
    // pushed.
    std::vector<uint32_t> pushedOutputs;
    Options options{};
};

namespace
{
// A stored default of an integer input as the integer it stands for: the bytes are outside
// data, so a NaN counts as 0 and a value past the integers' range as the nearest end.
int32_t StoredDefaultToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are powers of two and exact as floats, whereas INT32_MAX is not. Values at or
    // past them are handled before the cast, because converting an out-of-range float to an
    // integer is undefined.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(value);
}

std::atomic<uint64_t> g_CallCount{0};
// The number of the call that is to fail, counted from the start of the process; 0 means no call
// is picked.
std::atomic<uint64_t> g_FailingCall{0};
std::mutex g_CallLogMutex;

struct CallSwitches
{
    std::string logPath;
    CallSwitches()
    {
        if (const char* path = std::getenv("TALVO_LOOM_CALL_LOG"))
            logPath = path;
        // Text that is not a number parses as 0 and leaves the failure switch off.
        if (const char* fail = std::getenv("TALVO_LOOM_FAIL_CALL"))
            g_FailingCall.store(std::strtoull(fail, nullptr, 10));
    }
};

const CallSwitches& Switches()
{
    // The environment is read once, on first use, and the language makes that initialisation
    // happen once even when several threads arrive together.
    static const CallSwitches switches;
    return switches;
}

// Counts a call, appends its name to the call log, and says whether the failure switch
// picked it.
bool BeginCall(const char* name)
{
    const CallSwitches& switches = Switches();
    // fetch_add returns the count before the addition, so adding 1 gives the first call the number
    // 1 and leaves 0 free to mean "off".
    const uint64_t index = g_CallCount.fetch_add(1) + 1;
    if (!switches.logPath.empty())
    {
        std::lock_guard<std::mutex> lock(g_CallLogMutex);
        // The file is opened and closed for every call, so names already logged survive a crash in
        // a later call. If it can't be opened, the line is skipped and the call goes on.
        if (std::FILE* file = std::fopen(switches.logPath.c_str(), "a"))
        {
            std::fprintf(file, "%s\n", name);
            std::fclose(file);
        }
    }
    const uint64_t failing = g_FailingCall.load();
    if (failing != 0 && index == failing)
    {
        // The switch clears itself, so it picks one call and a retry goes through.
        g_FailingCall.store(0);
        return true;
    }
    return false;
}

uint32_t ComponentCount(uint32_t type)
{
    // Indexed by the input type's number. A type with 0 components, or one past the table,
    // contributes no words to a seed and copies no bytes in PushInput.
    static const uint32_t kCounts[11] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return type <= 10 ? kCounts[type] : 0;
}

bool IsIntegerType(uint32_t type)
{
    // The range test relies on the constants for two to four integers being consecutive; the
    // single integer has its own number.
    return type == kInputInteger1 || (type >= kInputInteger2 && type <= kInputInteger4);
}

uint32_t NextUID(const std::set<uint32_t>& uids)
{
    // Takes one more than the largest UID in use, so {3, 7} gives 8 and gaps are not filled. Once
    // the largest possible UID is taken, the result is 0.
    const uint32_t last = uids.empty() ? 0 : *uids.rbegin();
    return last == UINT32_MAX ? 0 : last + 1;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copying the bytes keeps the exact bit pattern, as 1.0 becomes 0x3F800000, without breaking
    // the aliasing rules as a pointer cast would.
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

const LinkedSource* FindSource(const LinkedGraph& graph, uint32_t uid)
{
    // The result points into the graph's vector, so it must not be kept while sources are being
    // added.
    for (const LinkedSource& source : graph.sources)
        if (source.uid == uid)
            return &source;
    return nullptr;
}

// The named input of a prototype, or -1.
int32_t FindNamedInput(const LinkedGraph& graph, uint32_t prototype, const char* name)
{
    for (size_t i = 0; i < graph.inputs.size(); ++i)
        if (graph.inputs[i].prototype == prototype && graph.inputs[i].identifier == name)
            return int32_t(i);
    return -1;
}

// The pixels of one laid-out output: sources rendered at the output's size, composed, a
// chain of levels, each encoded.
struct Produced
{
    std::vector<uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
};

class Producer
{
public:
    explicit Producer(Handle& handle) : m_Handle(handle) {}

    Error Produce(const LinkedOutput& output, Produced& produced)
    {
        // The source behind the first channel decides the size of the whole output; the other
        // channels are rendered to match it.
        const LinkedSource* primary = FindSource(m_Handle.graph, output.shuffle.channels[0].outputUID);
        if (primary == nullptr)
            return kErrorBadData;
        // The sizes are powers of two, so an output without a usable size input is 256 by 256.
        uint32_t log2Width = 8;
        uint32_t log2Height = 8;
        // The size is two integers; an input of that name stored as another type holds float
        // bits, which read as integers would ask for the largest size.
        const int32_t sizeInput = FindNamedInput(m_Handle.graph, primary->prototype, "$outputsize");
        if (sizeInput >= 0 && IsIntegerType(m_Handle.graph.inputs[size_t(sizeInput)].type))
        {
            const auto& value = m_Handle.values[size_t(sizeInput)];
            // The words are read as signed before clamping, so -1 becomes 0, a side of one texel,
            // and not a huge shift. A value of 7 gives 128 texels.
            log2Width = uint32_t(std::clamp(int32_t(value[0]), 0, int32_t(kMaxSizeLog2)));
            log2Height = uint32_t(std::clamp(int32_t(value[1]), 0, int32_t(kMaxSizeLog2)));
        }
        const uint32_t width = 1u << log2Width;
        const uint32_t height = 1u << log2Height;
        // These pointers lead into the rendered cache. They stay good while further channels are
        // rendered because a map does not move its entries when it grows.
        std::vector<const std::vector<float>*> channels;
        for (const ChannelSource& channel : output.shuffle.channels)
        {
            const LinkedSource* source = FindSource(m_Handle.graph, channel.outputUID);
            channels.push_back(source != nullptr ? &Render(*source, width, height) : nullptr);
        }
        // A mip count of 0 asks for the full chain down to the smallest level.
        const uint32_t levels = output.mipCount == 0 ? GetFullMipCount(width, height) : output.mipCount;
        produced.width = width;
        produced.height = height;
        // The buffer is sized for the chain up front, and the write position then advances by each
        // level's encoded size. The chain size has to be the sum of those level sizes for this
        // same list.
        produced.bytes.resize(size_t(GetChainSize(output.format, width, height, levels)));
        std::vector<uint8_t> level(size_t(width) * height * 4);
        std::vector<uint8_t> next;
        ComposeLevel0(output.shuffle, channels, width, height, level.data());
        uint32_t w = width;
        uint32_t h = height;
        size_t at = 0;
        for (uint32_t i = 0; i < levels; ++i)
        {
            EncodeLevel(output.format, level.data(), w, h, produced.bytes.data() + at);
            at += size_t(GetLevelSize(output.format, w, h));
            // Leaves before shrinking again, since no level follows the last one.
            if (i + 1 == levels)
                break;
            // A side stops at 1 while the other goes on halving: 4 by 1 becomes 2 by 1, then 1 by
            // 1. The swap below makes the smaller level the source of the next step and reuses
            // both buffers.
            next.resize(size_t(std::max(1u, w / 2)) * std::max(1u, h / 2) * 4);
            Downsample(level.data(), w, h, next.data());
            level.swap(next);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        return kOk;
    }

private:
    const std::vector<float>& Render(const LinkedSource& source, uint32_t width, uint32_t height)
    {
        // Packs UID, width and height into one number: UID 3 at 256 by 128 gives 0x301000080. Both
        // sides must stay below 65536, or they would run into the neighbouring field. Thanks to
        // this key, channels that share a source render it once.
        const uint64_t key = uint64_t(source.uid) << 32 | (uint64_t(width) << 16) | height;
        auto found = m_Rendered.find(key);
        if (found != m_Rendered.end())
            return found->second;
        const LinkedGraph& graph = m_Handle.graph;
        PatternInput input;
        input.pattern = source.pattern;
        input.frequency = source.frequency;
        input.colourA = source.colourA;
        input.colourB = source.colourB;
        // Mixing in the usage gives sources of one prototype different seeds when their usages
        // differ.
        uint32_t seed = HashCombine(graph.prototypes[source.prototype].seed, source.usage);
        // Every value of the prototype's inputs moves the pattern; "$outputsize" and
        // "$time" do it their own way.
        for (size_t i = 0; i < graph.inputs.size(); ++i)
        {
            const LinkedInput& each = graph.inputs[i];
            // Image inputs are left out as well, since they act through the tint below and their
            // entry in the values list holds no picture.
            if (each.prototype != source.prototype || each.type == kInputImage || each.identifier == "$outputsize" ||
                each.identifier == "$time")
                continue;
            for (uint32_t c = 0; c < ComponentCount(each.type); ++c)
                seed = HashCombine(seed, m_Handle.values[i][c]);
        }
        input.seed = seed;
        const int32_t time = FindNamedInput(graph, source.prototype, "$time");
        // Without a time input the pattern keeps the default time. The stored word holds float
        // bits, so it is turned back before use.
        if (time >= 0)
            input.time = BitsFloat(m_Handle.values[size_t(time)][0]);
        for (size_t i = 0; i < graph.inputs.size(); ++i)
        {
            if (graph.inputs[i].prototype != source.prototype || graph.inputs[i].type != kInputImage)
                continue;
            const ImageDescription& image = m_Handle.images[i];
            // The first image that can be read as the tint wins and the rest are ignored. A row
            // must cover four bytes per texel, so a width of 64 needs at least 256 bytes. If none
            // qualifies, the pattern is drawn without a tint.
            if (image.pixels != nullptr && image.format == kFormatRGBA8 && image.width > 0 && image.height > 0 &&
                image.rowBytes >= image.width * 4)
            {
                input.tint = static_cast<const uint8_t*>(image.pixels);
                input.tintWidth = image.width;
                input.tintHeight = image.height;
                input.tintRowBytes = image.rowBytes;
                break;
            }
        }
        // The entry is created first and rendered in place, so the reference returned stays valid
        // for the life of the producer.
        std::vector<float>& texels = m_Rendered[key];
        RenderPattern(input, width, height, texels);
        return texels;
    }

    Handle& m_Handle;
    std::map<uint64_t, std::vector<float>> m_Rendered;
};
} // namespace

// Contexts ------------------------------------------------------------------------------

Error CreateContext(Context** context, const ContextCallbacks& callbacks)
{
    if (BeginCall("CreateContext"))
        return kErrorInjected;
    if (context == nullptr)
        return kErrorInvalidArgument;
    *context = new Context{callbacks};
    return kOk;
}

void ReleaseContext(Context* context)
{
    // The result is ignored on purpose of the call: a release counts and is logged, and it still
    // frees the object when the failure switch picks it. A null pointer is accepted.
    BeginCall("ReleaseContext");
    delete context;
}

// Linking -------------------------------------------------------------------------------

Error CreateLinkerContext(LinkerContext** context, uint32_t version, uint32_t options)
{
    if (BeginCall("CreateLinkerContext"))
        return kErrorInjected;
    if (context == nullptr)
        return kErrorInvalidArgument;
    // One exact version and one exact set of options are accepted; nothing is negotiated.
    if (version != kLinkerVersion || options != kLinkerOptions)
        return kErrorUnsupported;
    *context = new LinkerContext();
    return kOk;
}

Error SetLinkerCallback(LinkerContext* context, uint32_t kind, UIDCollisionCallback callback)
{
    if (BeginCall("SetLinkerCallback"))
        return kErrorInjected;
    if (context == nullptr || kind != kLinkerCallbackUIDCollision)
        return kErrorInvalidArgument;
    // A null callback is allowed and means that renumbered UIDs are not reported.
    context->collision = callback;
    return kOk;
}

void ReleaseLinkerContext(LinkerContext* context)
{
    BeginCall("ReleaseLinkerContext");
    delete context;
}

Error CreateLinker(Linker** linker, LinkerContext* context)
{
    if (BeginCall("CreateLinker"))
        return kErrorInjected;
    if (linker == nullptr || context == nullptr)
        return kErrorInvalidArgument;
    *linker = new Linker();
    (*linker)->context = context;
    return kOk;
}

void ReleaseLinker(Linker* linker)
{
    BeginCall("ReleaseLinker");
    delete linker;
}

Error PushAssembly(Linker* linker, const void* bytes, size_t size)
{
    if (BeginCall("PushAssembly"))
        return kErrorInjected;
    if (linker == nullptr)
        return kErrorInvalidArgument;
    Assembly assembly;
    // The assembly is read completely before the linker is touched, so malformed bytes leave the
    // linker as it was.
    if (const Error error = ReadAssembly(bytes, size, assembly); error != kOk)
        return error;
    // A UID the linker already holds takes the next free one; the caller hears of each.
    const auto place = [&](uint32_t uid, uint32_t kind) {
        // Inputs and outputs draw from one set of UIDs, so an input can also collide with an
        // output. A free UID is kept unchanged and is not reported.
        if (linker->uids.count(uid) == 0)
        {
            linker->uids.insert(uid);
            return uid;
        }
        // With {3, 7} in use, a second 7 is stored as 8 and the callback hears 7 and 8. Later
        // calls must use the new number, because 7 still means the earlier item.
        const uint32_t fresh = NextUID(linker->uids);
        linker->uids.insert(fresh);
        if (linker->context->collision != nullptr)
            linker->context->collision(kind, uid, fresh);
        return fresh;
    };
    for (const AssemblyPrototype& prototype : assembly.prototypes)
    {
        // Prototypes are numbered across all pushed assemblies: with two already held, the first
        // of the next assembly gets 2. Its inputs and sources carry that number to find each
        // other.
        const uint32_t index = uint32_t(linker->graph.prototypes.size());
        linker->graph.prototypes.push_back(LinkedPrototype{prototype.seed, prototype.name});
        for (const AssemblyInput& input : prototype.inputs)
        {
            LinkedInput linked;
            linked.uid = place(input.uid, kCollisionInput);
            linked.type = input.type;
            linked.prototype = index;
            std::memcpy(linked.defaultValue, input.defaultValue, sizeof(linked.defaultValue));
            linked.identifier = input.name;
            linker->graph.inputs.push_back(std::move(linked));
        }
        for (const AssemblyOutput& output : prototype.outputs)
        {
            LinkedSource source;
            source.uid = place(output.uid, kCollisionOutput);
            source.prototype = index;
            source.pattern = output.pattern;
            source.frequency = output.frequency;
            source.colourA = output.colourA;
            source.colourB = output.colourB;
            source.usage = output.usage;
            linker->graph.sources.push_back(source);
        }
    }
    linker->pushed = true;
    return kOk;
}

Error ShuffleOutput(Linker* linker, uint32_t* newUID, uint32_t format, uint32_t mipCount, uint32_t option,
                    const ShuffleDescription& description)
{
    if (BeginCall("ShuffleOutput"))
        return kErrorInjected;
    if (linker == nullptr || newUID == nullptr || option != kShuffleOption || !IsPixelFormat(format) || mipCount > 16)
        return kErrorInvalidArgument;
    // Every channel must name a source that has already been pushed, so outputs are laid out after
    // PushAssembly.
    for (const ChannelSource& channel : description.channels)
        if (channel.channel > 3 || FindSource(linker->graph, channel.outputUID) == nullptr)
            return kErrorNotFound;
    // Laid-out outputs share the number space of inputs and sources, so an assembly pushed later
    // is renumbered if it brings this UID.
    const uint32_t uid = NextUID(linker->uids);
    if (uid == 0)
        return kErrorOutOfRange;
    linker->uids.insert(uid);
    LinkedOutput output;
    output.uid = uid;
    output.format = format;
    output.mipCount = mipCount;
    output.shuffle = description;
    linker->graph.outputs.push_back(output);
    *newUID = uid;
    return kOk;
}

Error SetConstantInput(Linker* linker, uint32_t inputUID, const int32_t values[4])
{
    if (BeginCall("SetConstantInput"))
        return kErrorInjected;
    if (linker == nullptr || values == nullptr)
        return kErrorInvalidArgument;
    for (LinkedInput& input : linker->graph.inputs)
    {
        if (input.uid != inputUID)
            continue;
        // The values arrive as integers, so a float or image input can't be made constant.
        if (!IsIntegerType(input.type))
            return kErrorInvalidArgument;
        // A constant input stays in the graph but is left out when CreateHandle builds the
        // enumerated list, so it can no longer be pushed.
        input.constant = 1;
        std::memcpy(input.constantValue, values, sizeof(input.constantValue));
        return kOk;
    }
    return kErrorNotFound;
}

Error SelectOutputs(Linker* linker, uint32_t mode, uint32_t uid)
{
    if (BeginCall("SelectOutputs"))
        return kErrorInjected;
    if (linker == nullptr)
        return kErrorInvalidArgument;
    if (mode == kSelectClear)
    {
        // Clearing ignores the UID argument.
        linker->selectedSources.clear();
        return kOk;
    }
    if (mode != kSelectOne)
        return kErrorInvalidArgument;
    if (FindSource(linker->graph, uid) == nullptr)
        return kErrorNotFound;
    linker->selectedSources.insert(uid);
    return kOk;
}

Error Link(Linker* linker, const void** bytes, size_t* size)
{
    if (BeginCall("Link"))
        return kErrorInjected;
    if (linker == nullptr || bytes == nullptr || size == nullptr)
        return kErrorInvalidArgument;
    if (!linker->pushed)
        return kErrorInvalidState;
    LinkedGraph linked;
    // Prototypes and inputs are copied whole even if no kept output uses them, because sources and
    // inputs refer to prototypes by index and dropping one would shift the others.
    linked.prototypes = linker->graph.prototypes;
    linked.inputs = linker->graph.inputs;
    std::set<uint32_t> usedSources;
    for (const LinkedOutput& output : linker->graph.outputs)
    {
        if (linker->selectedSources.count(output.shuffle.channels[0].outputUID) == 0)
            continue;
        linked.outputs.push_back(output);
        // Sources of all channels are kept, not just the selected first one, so an output packed
        // from several sources can still find them.
        for (const ChannelSource& channel : output.shuffle.channels)
            usedSources.insert(channel.outputUID);
    }
    for (const LinkedSource& source : linker->graph.sources)
        if (usedSources.count(source.uid) != 0)
            linked.sources.push_back(source);
    // The linker owns the bytes; a caller who needs them longer must copy them. The pushed graph
    // is unchanged, so more can be selected and linked again.
    linker->linked = WriteLinkedGraph(linked);
    *bytes = linker->linked.data();
    *size = linker->linked.size();
    return kOk;
}

// Engine handles ------------------------------------------------------------------------

Error CreateHandle(Handle** handle, Context* context, const void* linkedBytes, size_t size, uint32_t flags)
{
    if (BeginCall("CreateHandle"))
        return kErrorInjected;
    if (handle == nullptr || context == nullptr || flags != 0)
        return kErrorInvalidArgument;
    Handle* made = new Handle();
    // The caller's pointer is written only at the end, so a failed read frees the new handle and
    // leaves that pointer as it was.
    if (const Error error = ReadLinkedGraph(linkedBytes, size, made->graph); error != kOk)
    {
        delete made;
        return error;
    }
    made->context = context;
    made->values.resize(made->graph.inputs.size());
    made->images.resize(made->graph.inputs.size(), ImageDescription{});
    for (size_t i = 0; i < made->graph.inputs.size(); ++i)
    {
        const LinkedInput& input = made->graph.inputs[i];
        // Three cases fill a word: a constant is taken as it is, an integer default of 8.0 becomes
        // 8, and a float default of 1.0 becomes its bits, 0x3F800000.
        for (int c = 0; c < 4; ++c)
            made->values[i][size_t(c)] = input.constant != 0 ? uint32_t(input.constantValue[c])
                                         : IsIntegerType(input.type) ? uint32_t(StoredDefaultToInt(input.defaultValue[c]))
                                                                     : FloatBits(input.defaultValue[c]);
        // With inputs A, constant B and C, the list is {0, 2}, so a caller's index 1 means C.
        if (input.constant == 0)
            made->enumerated.push_back(uint32_t(i));
    }
    *handle = made;
    return kOk;
}

void ReleaseHandle(Handle* handle)
{
    BeginCall("ReleaseHandle");
    delete handle;
}

Error GetInputDescription(Handle* handle, uint32_t index, InputDescription* description)
{
    if (BeginCall("GetInputDescription"))
        return kErrorInjected;
    if (handle == nullptr || description == nullptr)
        return kErrorInvalidArgument;
    if (index >= handle->enumerated.size())
        return kErrorOutOfRange;
    const LinkedInput& input = handle->graph.inputs[handle->enumerated[index]];
    description->uid = input.uid;
    description->type = input.type;
    // The name is not copied: the pointer leads into the handle's graph and ends with the handle.
    description->identifier = input.identifier.c_str();
    std::memcpy(description->defaultValue, input.defaultValue, sizeof(description->defaultValue));
    return kOk;
}

Error PushInput(Handle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value)
{
    if (BeginCall("PushInput"))
        return kErrorInjected;
    if (handle == nullptr || (flags != 0 && flags != kPushHint))
        return kErrorInvalidArgument;
    if (inputIndex >= handle->enumerated.size())
        return kErrorOutOfRange;
    const size_t graphIndex = handle->enumerated[inputIndex];
    const LinkedInput& input = handle->graph.inputs[graphIndex];
    // The type must match exactly; nothing is converted between floats and integers.
    if (input.type != type)
        return kErrorInvalidArgument;
    // A hint stops after the checks, so it changes nothing and its value may be null.
    if (flags == kPushHint)
        return kOk;
    if (value == nullptr)
        return kErrorInvalidArgument;
    if (type == kInputImage)
    {
        // Copies the description but not the pixels, which must stay readable until the run has
        // used them.
        std::memcpy(&handle->images[graphIndex], value, sizeof(ImageDescription));
        return kOk;
    }
    // Copies four bytes per component, 12 for a three-component type. The caller must supply that
    // many, and the remaining words keep their old values.
    std::memcpy(handle->values[graphIndex].data(), value, 4 * ComponentCount(type));
    return kOk;
}

Error PushOutputs(Handle* handle, uint32_t flags, const uint32_t* uids, uint32_t count)
{
    if (BeginCall("PushOutputs"))
        return kErrorInjected;
    if (handle == nullptr || (count != 0 && uids == nullptr) || (flags & ~kPushHint) != kPushOutputs)
        return kErrorInvalidArgument;
    // All UIDs are checked before the first is queued, so one unknown UID leaves the work list
    // unchanged.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto known = std::find_if(handle->graph.outputs.begin(), handle->graph.outputs.end(),
                                        [&](const LinkedOutput& output) { return output.uid == uids[i]; });
        if (known == handle->graph.outputs.end())
            return kErrorNotFound;
    }
    if ((flags & kPushHint) != 0)
        return kOk;
    // An output pushed twice before a run is rendered and delivered once.
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), uids[i]) ==
            handle->pushedOutputs.end())
            handle->pushedOutputs.push_back(uids[i]);
    return kOk;
}

Error Run(Handle* handle, uint32_t flags)
{
    if (BeginCall("Run"))
        return kErrorInjected;
    if (handle == nullptr || flags != 0)
        return kErrorInvalidArgument;
    const ContextCallbacks& callbacks = handle->context->callbacks;
    // Image inputs are filled by their owner before anything reads them.
    for (size_t i = 0; i < handle->graph.inputs.size(); ++i)
    {
        // A tag of 0 marks an image with no owner to ask, so its description is used as pushed.
        if (handle->graph.inputs[i].type != kInputImage || handle->images[i].userTag == 0 ||
            callbacks.inputImage == nullptr)
            continue;
        const auto enumerated = std::find(handle->enumerated.begin(), handle->enumerated.end(), uint32_t(i));
        if (enumerated != handle->enumerated.end())
            callbacks.inputImage(handle, uint32_t(enumerated - handle->enumerated.begin()), handle->images[i],
                                 callbacks.user);
    }
    // The producer and its cache last for one run, because inputs pushed before the next run may
    // change the result for the same source and size.
    Producer producer(*handle);
    Error result = kOk;
    for (uint32_t uid : handle->pushedOutputs)
    {
        // The search finds a match because PushOutputs accepts only UIDs of this graph's outputs.
        const auto output = std::find_if(handle->graph.outputs.begin(), handle->graph.outputs.end(),
                                         [&](const LinkedOutput& each) { return each.uid == uid; });
        Produced produced;
        if (const Error error = producer.Produce(*output, produced); error != kOk)
        {
            // A failing output does not stop the others. If several fail, the last error is the
            // one returned.
            result = error;
            continue;
        }
        // Without an allocate callback there is nowhere to put the pixels, so the output fails as
        // out of memory. The output callback is then not called for it.
        void* pixels = callbacks.allocate != nullptr ? callbacks.allocate(produced.bytes.size(), 16, callbacks.user)
                                                     : nullptr;
        if (pixels == nullptr)
        {
            result = kErrorOutOfMemory;
            continue;
        }
        std::memcpy(pixels, produced.bytes.data(), produced.bytes.size());
        OutputResult out;
        out.pixels = pixels;
        out.width = uint16_t(produced.width);
        out.height = uint16_t(produced.height);
        out.format = uint8_t(output->format);
        out.layout = 0;
        out.mipCount = uint8_t(output->mipCount);
        if (callbacks.output != nullptr)
            callbacks.output(handle, uid, out, callbacks.user);
    }
    // The list is emptied even after an error, so a failed output has to be pushed again before
    // another run.
    handle->pushedOutputs.clear();
    // Pixels of image inputs belong to their owner, who may free them after the run.
    for (ImageDescription& image : handle->images)
        image.pixels = nullptr;
    return result;
}

Error EndRun(Handle* handle)
{
    if (BeginCall("EndRun"))
        return kErrorInjected;
    if (handle == nullptr)
        return kErrorInvalidArgument;
    // Also drops outputs that were pushed but never run; pushed input values are kept.
    handle->pushedOutputs.clear();
    return kOk;
}

Error SetOptions(Handle* handle, const void* options)
{
    if (BeginCall("SetOptions"))
        return kErrorInjected;
    if (handle == nullptr || options == nullptr)
        return kErrorInvalidArgument;
    // The options are read by byte offset: the core table from byte 4 and the memory budget from
    // byte 72. The caller's block must reach past the end of the budget, and the other bytes are
    // ignored.
    const uint8_t* bytes = static_cast<const uint8_t*>(options);
    std::memcpy(handle->options.coreTable, bytes + 4, sizeof(handle->options.coreTable));
    std::memcpy(&handle->options.memoryBudget, bytes + 72, sizeof(handle->options.memoryBudget));
    return kOk;
}

Options GetOptions(const Handle* handle)
{
    // A null handle gives default options, and the call is neither counted nor able to fail by the
    // switch.
    return handle != nullptr ? handle->options : Options{};
}

// Test switches ---------------------------------------------------------------------------

void SetFailingCall(uint64_t callIndex)
{
    // Makes sure the environment has been read first. Otherwise the first later call would read it
    // and could overwrite the number stored here.
    Switches();
    // The index counts from now: after 12 calls, a 3 stores 15, so the third call from here fails.
    // A 0 switches the failure off.
    g_FailingCall.store(callIndex == 0 ? 0 : g_CallCount.load() + callIndex);
}

uint64_t GetCallCount()
{
    // Reading the count does not add to it.
    return g_CallCount.load();
}
} // namespace loom
