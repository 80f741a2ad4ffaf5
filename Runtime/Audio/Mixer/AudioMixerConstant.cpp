/*
 * Converts a mixer description between one flat block of bytes and vectors of records, in both
 * directions. Decoding goes through BlockReader, which bounds-checks offsets before anything is
 * copied; Decode takes snapshots, then groups, then effects, then exposed parameters, because
 * later indices are checked against counts found earlier. Encoding reserves zeroed, aligned
 * regions in a growing BlockWriter, fills them by offset and sets the header's pointers last, when
 * every region has its place. The two directions agree only through the literal field offsets, so
 * a layout change has to be made in both.
 */
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

#include <cstring>
#include <limits>

namespace
{
// The last header field is the 8-byte pointer at 144, so the header ends at 144 + 8 = 152.
constexpr size_t kHeaderSize = 152;
constexpr size_t kGroupRecordSize = 16;
constexpr size_t kIdentifierSize = 16;
// Effect and snapshot records both end with an 8-byte pointer at 32, hence 40 bytes.
constexpr size_t kEffectRecordSize = 40;
constexpr size_t kSnapshotRecordSize = 40;

// A view that does not own its bytes: the block must outlive the reader. Positions are plain
// offsets from the start of the block.
class BlockReader
{
public:
    BlockReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    // On failure value keeps what it held. Decode ignores the result where a size check or a
    // Follow over the whole array has already proved the read fits.
    template <class T>
    bool Read(size_t offset, T& value) const
    {
        // offset is compared first so that m_Size - offset cannot wrap. With size 100 and offset
        // 98, a 4-byte read is refused because only 2 bytes are left.
        if (offset > m_Size || sizeof(T) > m_Size - offset)
            return false;
        // A copy rather than a cast, as a field in the block may lie at any alignment.
        std::memcpy(&value, m_Bytes + offset, sizeof(T));
        return true;
    }

    // Where the relative pointer at field leads, when count elements of elementSize fit
    // there inside the block.
    bool Follow(size_t field, uint64_t count, size_t elementSize, size_t& target) const
    {
        int64_t relative = 0;
        if (!Read(field, relative))
            return false;
        // The magnitude of a negative value is built as -(relative + 1) + 1, which does not
        // overflow even for the lowest int64. From field 64, -64 leads to offset 0 and -65 is
        // refused. The successful Read above guarantees field <= m_Size, so the subtraction for
        // positive values cannot wrap.
        if (relative < 0 ? static_cast<uint64_t>(-(relative + 1)) + 1 > field
                         : static_cast<uint64_t>(relative) > m_Size - field)
            return false;
        target = static_cast<size_t>(static_cast<int64_t>(field) + relative);
        if (target > m_Size)
            return false;
        const size_t left = m_Size - target;
        // Dividing avoids the overflow that count * elementSize could have: 50 bytes left hold at
        // most 3 elements of 16. An elementSize of 0 checks only the start, for strings whose
        // length is not known yet.
        return elementSize == 0 || count <= left / elementSize;
    }

    // count NUL-terminated strings from offset; each must end inside the block.
    bool Strings(size_t offset, uint64_t count, std::vector<std::string>& out) const
    {
        // Strings are appended to out, so a caller can collect a list over several calls. On
        // failure the strings found before the bad one stay in out.
        for (uint64_t i = 0; i < count; ++i)
        {
            // Follow accepts a target equal to the block's size, so a start with no bytes left has
            // to be caught here.
            if (offset >= m_Size)
                return false;
            const void* end = std::memchr(m_Bytes + offset, 0, m_Size - offset);
            if (end == nullptr)
                return false;
            const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (m_Bytes + offset));
            out.emplace_back(reinterpret_cast<const char*>(m_Bytes + offset), length);
            offset += length + 1;
        }
        return true;
    }

    // An empty array succeeds without its pointer being read, so that pointer may hold anything,
    // and out is left as it was.
    bool Int32Array(size_t field, uint32_t count, std::vector<int32_t>& out) const
    {
        size_t at = 0;
        if (count == 0)
            return true;
        if (!Follow(field, count, sizeof(int32_t), at))
            return false;
        // Resized only after Follow has bounded count by the bytes present, so a damaged count
        // cannot cause a huge allocation.
        out.resize(count);
        std::memcpy(out.data(), m_Bytes + at, static_cast<size_t>(count) * sizeof(int32_t));
        return true;
    }

    size_t Size() const { return m_Size; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
};

// With count 4, indices 0 to 3 pass; -1 passes only when allowNone says the reference is optional.
bool InRange(int32_t index, size_t count, bool allowNone)
{
    return (allowNone && index == -1) || (index >= 0 && static_cast<size_t>(index) < count);
}

// Fills data as it goes and returns at the first bad value, so after false data is partly filled
// and must be dropped by the caller.
bool Decode(const BlockReader& block, AudioMixerConstantData& data)
{
    // This check is what lets the fixed header reads below ignore their results.
    if (block.Size() < kHeaderSize)
        return false;
    uint32_t groupCount = 0, effectCount = 0, sideChains = 0, snapshotCount = 0, exposedCount = 0;
    block.Read(0, groupCount);
    block.Read(24, effectCount);
    block.Read(48, sideChains);
    block.Read(56, snapshotCount);
    block.Read(128, exposedCount);
    // Group 0 serves as the root of the group tree and snapshot 0 supplies the parameter count, so
    // neither list can be empty.
    if (groupCount == 0 || snapshotCount == 0)
        return false;

    // Snapshots first: they give the parameter count every index is checked against.
    size_t snapshots = 0;
    // Checks the whole record array at once: it limits the resize below and makes the reads of
    // single record fields certain to fit.
    if (!block.Follow(64, snapshotCount, kSnapshotRecordSize, snapshots))
        return false;
    data.snapshots.resize(snapshotCount);
    for (uint32_t s = 0; s < snapshotCount; ++s)
    {
        const size_t record = snapshots + s * kSnapshotRecordSize;
        AudioMixerConstantSnapshot& snapshot = data.snapshots[s];
        uint32_t values = 0, overrides = 0;
        block.Read(record + 4, values);
        block.Read(record + 16, snapshot.transitionType);
        block.Read(record + 20, overrides);
        // The first snapshot sets the parameter count and the others must match it, so an index
        // checked once is valid in the values of every snapshot.
        if (s == 0)
            data.parameterCount = values;
        else if (values != data.parameterCount)
            return false;
        size_t at = 0;
        if (values > 0)
        {
            if (!block.Follow(record + 8, values, sizeof(float), at))
                return false;
            snapshot.values.resize(values);
            for (uint32_t v = 0; v < values; ++v)
                block.Read(at + v * sizeof(float), snapshot.values[v]);
        }
        // One count covers both lists, which keeps them parallel: entry i of the types belongs to
        // entry i of the parameters.
        if (!block.Int32Array(record + 24, overrides, snapshot.overrideTypes) ||
            !block.Int32Array(record + 32, overrides, snapshot.overrideParameters))
            return false;
        for (int32_t parameter : snapshot.overrideParameters)
            if (!InRange(parameter, data.parameterCount, false))
                return false;
    }
    const size_t parameters = data.parameterCount;

    size_t groups = 0, identifiers = 0, names = 0;
    // The names are followed with element size 0, which proves only their start; Strings then
    // checks each end.
    if (!block.Follow(8, groupCount, kGroupRecordSize, groups) ||
        !block.Follow(16, groupCount, kIdentifierSize, identifiers) || !block.Follow(88, 0, 0, names))
        return false;
    std::vector<std::string> groupNames;
    if (!block.Strings(names, groupCount, groupNames))
        return false;
    data.groups.resize(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        AudioMixerConstantGroup& group = data.groups[g];
        const size_t record = groups + g * kGroupRecordSize;
        uint8_t flags[3] = {};
        block.Read(record, group.parent);
        block.Read(record + 4, group.volumeParameter);
        block.Read(record + 8, group.pitchParameter);
        block.Read(record + 12, flags);
        group.mute = flags[0] != 0;
        group.solo = flags[1] != 0;
        group.bypassEffects = flags[2] != 0;
        // T is deduced as the whole array of four uint32, so one call copies all 16 bytes.
        block.Read(identifiers + g * kIdentifierSize, group.identifier.data);
        group.name = std::move(groupNames[g]);
        if (!InRange(group.volumeParameter, parameters, true) || !InRange(group.pitchParameter, parameters, true))
            return false;
        // The master's stored parent is ignored and replaced by -1. Any other group needs a parent
        // that is a different, existing group; it may come later in the array.
        if (g == 0)
            group.parent = -1;
        else if (!InRange(group.parent, groupCount, false) || group.parent == static_cast<int32_t>(g))
            return false;
    }
    // Every group leads to the master within G steps (no loop among the parents).
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        int32_t at = static_cast<int32_t>(g);
        // A valid chain needs at most G - 1 steps. With three groups where 1 and 2 name each other
        // as parent, the walk alternates between them and is refused at step 3. It stops at group
        // 0, so the master's -1 is never used as an index.
        for (uint32_t steps = 0; at != 0; ++steps)
        {
            if (steps >= groupCount)
                return false;
            at = data.groups[static_cast<size_t>(at)].parent;
        }
    }

    size_t effects = 0;
    if (effectCount > 0 && !block.Follow(32, effectCount, kEffectRecordSize, effects))
        return false;
    data.effects.resize(effectCount);
    // The effect names are read as far as the plugin effects need them.
    std::vector<std::string> effectNames;
    size_t nextName = 0;
    bool effectNamesFound = false;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        AudioMixerConstantEffect& effect = data.effects[e];
        const size_t record = effects + e * kEffectRecordSize;
        uint8_t bypass = 0;
        uint32_t count = 0;
        block.Read(record, effect.type);
        block.Read(record + 4, effect.group);
        block.Read(record + 8, effect.sendTarget);
        block.Read(record + 12, effect.wetParameter);
        block.Read(record + 16, effect.dryLevelEffect);
        block.Read(record + 20, bypass);
        block.Read(record + 24, count);
        effect.bypass = bypass != 0;
        // References between effects are checked against the full count, not against e, so an
        // effect may point to one further on in the array.
        if (!InRange(effect.group, groupCount, false) || !InRange(effect.sendTarget, effectCount, true) ||
            !InRange(effect.wetParameter, parameters, true) || !InRange(effect.dryLevelEffect, effectCount, true))
            return false;
        if (!block.Int32Array(record + 32, count, effect.parameters))
            return false;
        for (int32_t parameter : effect.parameters)
            if (!InRange(parameter, parameters, true))
                return false;
        if (effect.type >= kAudioMixerEffectFirstPlugin)
        {
            // The distance from the first plugin type is the index in the name list: with a first
            // type of 1000, type 1002 takes the third name.
            const uint64_t n = static_cast<uint64_t>(effect.type) - kAudioMixerEffectFirstPlugin;
            // The name pointer is followed at the first plugin effect only, so a block without
            // plugin effects needs no valid pointer there.
            if (!effectNamesFound)
            {
                if (!block.Follow(120, 0, 0, nextName))
                    return false;
                effectNamesFound = true;
            }
            // Names already read are reused, so the types may come in any order. Each name takes
            // at least its terminator byte, so even a huge type ends the loop once the block runs
            // out.
            while (effectNames.size() <= n)
            {
                if (!block.Strings(nextName, 1, effectNames))
                    return false;
                nextName += effectNames.back().size() + 1;
            }
            effect.pluginName = effectNames[static_cast<size_t>(n)];
        }
    }
    // No more side-chain buffers than effects that could take one.
    if (sideChains > effectCount)
        return false;
    data.sideChainBufferCount = sideChains;

    // An exposed parameter has to be a real one, so -1 is refused here, unlike in groups and
    // effects.
    if (!block.Int32Array(144, exposedCount, data.exposedParameters))
        return false;
    for (int32_t parameter : data.exposedParameters)
        if (!InRange(parameter, parameters, false))
            return false;
    return true;
}

// Hands out offsets, not pointers, because a later Reserve may move the bytes. Put and Point do no
// checks: their target must lie in a region already reserved.
class BlockWriter
{
public:
    size_t Reserve(size_t bytes)
    {
        // Rounds up to a multiple of 8, so a size of 13 gives 16. The gap and the new region are
        // zero, so padding and unwritten fields have fixed content.
        const size_t at = (m_Bytes.size() + 7) & ~size_t(7);
        m_Bytes.resize(at + bytes, 0);
        return at;
    }
    template <class T>
    void Put(size_t offset, const T& value)
    {
        std::memcpy(m_Bytes.data() + offset, &value, sizeof(T));
    }
    // The inverse of BlockReader::Follow: field 8 pointing at 152 stores 144.
    void Point(size_t field, size_t target)
    {
        Put<int64_t>(field, static_cast<int64_t>(target) - static_cast<int64_t>(field));
    }
    // Moves the bytes out, so this is the last call on a writer.
    std::vector<uint8_t> Take() { return std::move(m_Bytes); }

private:
    std::vector<uint8_t> m_Bytes;
};

size_t PutInt32Array(BlockWriter& writer, const std::vector<int32_t>& values)
{
    const size_t at = writer.Reserve(values.size() * sizeof(int32_t));
    for (size_t i = 0; i < values.size(); ++i)
        writer.Put(at + i * sizeof(int32_t), values[i]);
    return at;
}

// The total length is reserved in one piece. A Reserve for each string would put alignment gaps
// between them, while BlockReader::Strings expects each to start right after the previous
// terminator.
size_t PutStrings(BlockWriter& writer, const std::vector<std::string>& strings)
{
    size_t length = 0;
    for (const std::string& s : strings)
        length += s.size() + 1;
    const size_t at = writer.Reserve(length);
    size_t offset = at;
    for (const std::string& s : strings)
    {
        for (char c : s)
            writer.Put(offset++, c);
        writer.Put(offset++, '\0');
    }
    return at;
}
} // namespace

// Decodes into a local object, so out keeps its old content when the block is null or refused.
bool DecodeAudioMixerConstant(const void* block, size_t size, AudioMixerConstantData& out)
{
    AudioMixerConstantData data;
    if (block == nullptr || !Decode(BlockReader(static_cast<const uint8_t*>(block), size), data))
        return false;
    out = std::move(data);
    return true;
}

// Writes what it is given without Decode's checks. data.parameterCount is not stored: a decoder
// gets it back from the snapshots' value counts.
std::vector<uint8_t> EncodeAudioMixerConstant(const AudioMixerConstantData& data)
{
    BlockWriter writer;
    // The first reservation, so the header lies at offset 0, where Decode reads it.
    const size_t header = writer.Reserve(kHeaderSize);
    writer.Put<uint32_t>(header + 0, static_cast<uint32_t>(data.groups.size()));
    writer.Put<uint32_t>(header + 24, static_cast<uint32_t>(data.effects.size()));
    writer.Put<uint32_t>(header + 48, data.sideChainBufferCount);
    writer.Put<uint32_t>(header + 56, static_cast<uint32_t>(data.snapshots.size()));
    writer.Put<uint32_t>(header + 128, static_cast<uint32_t>(data.exposedParameters.size()));

    const size_t groups = writer.Reserve(data.groups.size() * kGroupRecordSize);
    const size_t identifiers = writer.Reserve(data.groups.size() * kIdentifierSize);
    std::vector<std::string> groupNames;
    for (size_t g = 0; g < data.groups.size(); ++g)
    {
        const AudioMixerConstantGroup& group = data.groups[g];
        const size_t record = groups + g * kGroupRecordSize;
        writer.Put(record, group.parent);
        writer.Put(record + 4, group.volumeParameter);
        writer.Put(record + 8, group.pitchParameter);
        writer.Put<uint8_t>(record + 12, group.mute ? 1 : 0);
        writer.Put<uint8_t>(record + 13, group.solo ? 1 : 0);
        writer.Put<uint8_t>(record + 14, group.bypassEffects ? 1 : 0);
        writer.Put(identifiers + g * kIdentifierSize, group.identifier.data);
        groupNames.push_back(group.name);
    }
    const size_t names = PutStrings(writer, groupNames);

    std::vector<std::string> effectNames;
    const size_t effects = writer.Reserve(data.effects.size() * kEffectRecordSize);
    for (size_t e = 0; e < data.effects.size(); ++e)
    {
        const AudioMixerConstantEffect& effect = data.effects[e];
        const size_t record = effects + e * kEffectRecordSize;
        int32_t type = effect.type;
        // Plugin types are renumbered in order of appearance, one name each: 1005 followed by 1000
        // is written as 1000 and 1001. A repeated plugin name is stored again.
        if (type >= kAudioMixerEffectFirstPlugin)
        {
            type = kAudioMixerEffectFirstPlugin + static_cast<int32_t>(effectNames.size());
            effectNames.push_back(effect.pluginName);
        }
        writer.Put(record, type);
        writer.Put(record + 4, effect.group);
        writer.Put(record + 8, effect.sendTarget);
        writer.Put(record + 12, effect.wetParameter);
        writer.Put(record + 16, effect.dryLevelEffect);
        writer.Put<uint8_t>(record + 20, effect.bypass ? 1 : 0);
        writer.Put<uint32_t>(record + 24, static_cast<uint32_t>(effect.parameters.size()));
        // The array is reserved while the records are being filled; record stays valid because it
        // is an offset.
        writer.Point(record + 32, PutInt32Array(writer, effect.parameters));
    }
    const size_t pluginNames = PutStrings(writer, effectNames);

    const size_t snapshots = writer.Reserve(data.snapshots.size() * kSnapshotRecordSize);
    for (size_t s = 0; s < data.snapshots.size(); ++s)
    {
        const AudioMixerConstantSnapshot& snapshot = data.snapshots[s];
        const size_t record = snapshots + s * kSnapshotRecordSize;
        writer.Put<uint32_t>(record + 4, static_cast<uint32_t>(snapshot.values.size()));
        const size_t values = writer.Reserve(snapshot.values.size() * sizeof(float));
        for (size_t v = 0; v < snapshot.values.size(); ++v)
            writer.Put(values + v * sizeof(float), snapshot.values[v]);
        writer.Point(record + 8, values);
        writer.Put(record + 16, snapshot.transitionType);
        // The count comes from overrideTypes alone, so overrideParameters is expected to have the
        // same length.
        writer.Put<uint32_t>(record + 20, static_cast<uint32_t>(snapshot.overrideTypes.size()));
        writer.Point(record + 24, PutInt32Array(writer, snapshot.overrideTypes));
        writer.Point(record + 32, PutInt32Array(writer, snapshot.overrideParameters));
    }
    const size_t exposed = PutInt32Array(writer, data.exposedParameters);

    // Pointers are written for empty arrays too; Decode looks at the count first and does not
    // follow them.
    writer.Point(header + 8, groups);
    writer.Point(header + 16, identifiers);
    writer.Point(header + 32, effects);
    writer.Point(header + 64, snapshots);
    writer.Point(header + 88, names);
    writer.Point(header + 120, pluginNames);
    writer.Point(header + 144, exposed);
    return writer.Take();
}
