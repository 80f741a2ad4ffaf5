/*
 * Turns assemblies and linked graphs into little-endian bytes and back. An assembly is a header
 * with tables and names found by offset, so its reader jumps about and checks each offset and
 * count against the size before following it. A linked graph is one stream without offsets, so its
 * writer and its reader must keep exactly the same order of sections and fields. Both readers
 * empty the caller's structure first and copy names and values into it, so the result keeps no
 * pointer into the input bytes. After an error the structure may hold the part read so far, so
 * callers must go by the returned code.
 */
#include "Platform/Loom/LoomFormat.h"

#include <cstring>
#include <set>

namespace loom
{
namespace
{
// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
// GetU32 is the inverse.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Stores the bit pattern rather than a converted number, so GetFloat and Cursor::Float get back
// the same bits; 1.0f is 0x3F800000, written 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// Overwrites four bytes that must already exist; it never grows the vector. WriteAssembly uses it
// for fields whose values are known only after later data has been appended.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The length goes first and no terminator follows, so a name may hold zero bytes and an empty one
// takes just four bytes. Cursor::Text reads this form.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reading byte by byte needs no alignment of the pointer. Each byte is widened before its shift,
// because a plain at[3] would be promoted to a signed int and could be shifted into its sign bit.
// The caller must have checked that four bytes are there.
uint32_t GetU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

float GetFloat(const uint8_t* at)
{
    const uint32_t bits = GetU32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A table of count records of kAssemblyRecordSize bytes at offset, inside size bytes.
bool TableFits(uint64_t offset, uint64_t count, uint64_t size)
{
    // The offset is tested first so that the subtraction can't wrap, and the division replaces a
    // product of count and record size. An empty table may start right at the end.
    return offset <= size && count <= (size - offset) / kAssemblyRecordSize;
}

// Gives each refusal one return statement. The reason is optional, and is left as it was when
// reading succeeds.
Error Refuse(std::string* reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return kErrorBadData;
}

// A sequential reader that never passes its end.
class Cursor
{
public:
    // Keeps the pointer without copying, so the bytes must outlive the cursor. m_At never exceeds
    // m_Size, which is why the reads below can subtract the two without wrapping.
    Cursor(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    bool U32(uint32_t& value)
    {
        // Compares with the bytes left instead of adding to m_At, so nothing can overflow; with 3
        // bytes left the read fails and the position stays put.
        if (m_Size - m_At < 4)
            return Fail();
        value = GetU32(m_Bytes + m_At);
        m_At += 4;
        return true;
    }
    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        // Copies the bits, so a negative value written through a cast to unsigned comes back: -1
        // travels as 0xFFFFFFFF.
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool Float(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t length = 0;
        // U32 has already moved past the length field, so the length is compared only with the
        // bytes that follow it.
        if (!U32(length) || length > m_Size - m_At)
            return Fail();
        text.assign(reinterpret_cast<const char*>(m_Bytes + m_At), length);
        m_At += length;
        return true;
    }
    // A count of records of at least minimumSize bytes each that the bytes left can hold.
    bool Count(uint32_t& count, size_t minimumSize)
    {
        // Bounds a count before the caller sizes a vector by it, so a damaged count can't ask for
        // far more elements than the data could hold. With 100 bytes left and records of at least
        // 52, a count of 1 passes and 2 fails.
        if (!U32(count) || count > (m_Size - m_At) / minimumSize)
            return Fail();
        return true;
    }
    bool AtEnd() const { return m_At == m_Size; }
    bool Failed() const { return m_Failed; }

private:
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_At = 0;
    bool m_Failed = false;
};
} // namespace

bool IsInputType(uint32_t type)
{
    // Two ranges, since the kinds have a gap: 7 is above kInputImage (5) and below kInputInteger2
    // (8), so it is refused.
    return type <= kInputImage || (type >= kInputInteger2 && type <= kInputInteger4);
}

bool IsPixelFormat(uint32_t format)
{
    // The format values are not contiguous, so each is named; a new format must be added here or
    // both readers will refuse it.
    return format == kFormatRGBA8 || format == kFormatBC1 || format == kFormatPVR4 || format == kFormatETC ||
           format == kFormatBC3;
}

// Works in two passes: the first appends the input and output tables and gathers the input names,
// the second fills the prototype records, whose name offsets depend on the total length of those
// input names. UIDs, patterns and formats are not checked here, only in ReadAssembly.
std::vector<uint8_t> WriteAssembly(const Assembly& assembly)
{
    // Header, then the prototype table, each prototype's inputs and outputs, the names.
    std::vector<uint8_t> out;
    std::string strings;
    const uint32_t prototypeCount = static_cast<uint32_t>(assembly.prototypes.size());
    // Reserves the header and the prototype table as zeroes, so that the tables appended next
    // start behind them. Bytes that no later SetU32 fills stay zero.
    out.resize(kAssemblyHeaderSize + size_t(prototypeCount) * kAssemblyRecordSize, 0);
    std::vector<std::pair<uint32_t, uint32_t>> tables; // input and output table offsets
    for (const AssemblyPrototype& prototype : assembly.prototypes)
    {
        // Table offsets count from the start of the file, while name offsets count from the start
        // of the names.
        const uint32_t inputs = static_cast<uint32_t>(out.size());
        for (const AssemblyInput& input : prototype.inputs)
        {
            PutU32(out, input.uid);
            PutU32(out, input.type);
            PutU32(out, static_cast<uint32_t>(strings.size()));
            PutU32(out, static_cast<uint32_t>(input.name.size()));
            strings += input.name;
            for (float value : input.defaultValue)
                PutFloat(out, value);
        }
        const uint32_t outputs = static_cast<uint32_t>(out.size());
        for (const AssemblyOutput& output : prototype.outputs)
        {
            // The closing 0 makes eight words, 32 bytes, the same as an input's four words and
            // four floats. ReadAssembly steps through both tables by kAssemblyRecordSize, so a new
            // field must keep the records at that stride.
            for (uint32_t value : {output.uid, output.usage, output.pattern, output.frequency, output.colourA,
                                   output.colourB, output.format, 0u})
                PutU32(out, value);
        }
        tables.emplace_back(inputs, outputs);
    }
    const uint32_t stringsAt = static_cast<uint32_t>(out.size());
    // Prototype names follow all the input names. With input names of 3 and 2 characters, the
    // first prototype's name is at offset 5; nameAt then advances in step with strings.
    uint32_t nameAt = static_cast<uint32_t>(strings.size());
    for (size_t i = 0; i < assembly.prototypes.size(); ++i)
    {
        const AssemblyPrototype& prototype = assembly.prototypes[i];
        const size_t record = kAssemblyHeaderSize + i * kAssemblyRecordSize;
        SetU32(out, record + 0, nameAt);
        SetU32(out, record + 4, static_cast<uint32_t>(prototype.name.size()));
        SetU32(out, record + 8, prototype.seed);
        SetU32(out, record + 12, static_cast<uint32_t>(prototype.inputs.size()));
        SetU32(out, record + 16, tables[i].first);
        SetU32(out, record + 20, static_cast<uint32_t>(prototype.outputs.size()));
        SetU32(out, record + 24, tables[i].second);
        strings += prototype.name;
        nameAt += static_cast<uint32_t>(prototype.name.size());
    }
    out.insert(out.end(), strings.begin(), strings.end());
    SetU32(out, 0, kAssemblyMagic);
    out[4] = kFormatVersion;
    out[5] = 0;
    out[6] = kAssemblyHeaderSize;
    out[7] = 0;
    // Must come after the names are appended, since ReadAssembly refuses a stored size that
    // differs from the real length.
    SetU32(out, 8, static_cast<uint32_t>(out.size()));
    SetU32(out, 12, prototypeCount);
    SetU32(out, 16, kAssemblyHeaderSize);
    SetU32(out, 20, stringsAt);
    SetU32(out, 24, static_cast<uint32_t>(strings.size()));
    return out;
}

Error ReadAssembly(const void* data, size_t size, Assembly& assembly, std::string* reason)
{
    assembly.prototypes.clear();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < kAssemblyHeaderSize)
        return Refuse(reason, "shorter than its header");
    if (GetU32(bytes) != kAssemblyMagic)
        return Refuse(reason, "not an assembly");
    if ((uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8) != kFormatVersion ||
        (uint32_t(bytes[6]) | uint32_t(bytes[7]) << 8) != kAssemblyHeaderSize)
        return Refuse(reason, "of another version");
    if (GetU32(bytes + 8) != size)
        return Refuse(reason, "its stored size is not its length");
    const uint32_t prototypeCount = GetU32(bytes + 12);
    const uint32_t prototypeTable = GetU32(bytes + 16);
    // Held in 64 bits so that the sums and comparisons on offsets taken from the data can't wrap
    // at 32 bits.
    const uint64_t stringsAt = GetU32(bytes + 20);
    const uint64_t stringsSize = GetU32(bytes + 24);
    if (!TableFits(prototypeTable, prototypeCount, size))
        return Refuse(reason, "its prototype table passes its end");
    if (stringsAt > size || stringsSize > size - stringsAt)
        return Refuse(reason, "its names pass its end");
    // Copies a name out of the names block. With a block of 10 bytes, offset 8 and length 2 pass,
    // but length 3 is refused since only 2 bytes remain.
    const auto name = [&](uint64_t offset, uint64_t length, std::string& text) {
        if (offset > stringsSize || length > stringsSize - offset)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes + stringsAt + offset), size_t(length));
        return true;
    };
    std::set<uint32_t> uids;
    // One set serves inputs and outputs of all prototypes, so a UID may occur once in the whole
    // assembly. Zero is refused before it reaches the set.
    const auto fresh = [&](uint32_t uid) { return uid != 0 && uids.insert(uid).second; };
    for (uint32_t p = 0; p < prototypeCount; ++p)
    {
        const uint8_t* record = bytes + prototypeTable + size_t(p) * kAssemblyRecordSize;
        AssemblyPrototype prototype;
        if (!name(GetU32(record), GetU32(record + 4), prototype.name))
            return Refuse(reason, "a prototype's name passes its end");
        prototype.seed = GetU32(record + 8);
        const uint32_t inputCount = GetU32(record + 12);
        const uint32_t inputTable = GetU32(record + 16);
        const uint32_t outputCount = GetU32(record + 20);
        const uint32_t outputTable = GetU32(record + 24);
        // Has to precede the reserves and the record reads below, which use these counts and
        // offsets unchecked.
        if (!TableFits(inputTable, inputCount, size) || !TableFits(outputTable, outputCount, size))
            return Refuse(reason, "a prototype's tables pass its end");
        prototype.inputs.reserve(inputCount);
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            const uint8_t* at = bytes + inputTable + size_t(i) * kAssemblyRecordSize;
            AssemblyInput input;
            input.uid = GetU32(at);
            input.type = GetU32(at + 4);
            if (!name(GetU32(at + 8), GetU32(at + 12), input.name))
                return Refuse(reason, "an input's name passes its end");
            for (int c = 0; c < 4; ++c)
                input.defaultValue[c] = GetFloat(at + 16 + 4 * c);
            if (!IsInputType(input.type))
                return Refuse(reason, "an input has an unknown type");
            if (!fresh(input.uid))
                return Refuse(reason, "an input's UID is 0 or taken");
            prototype.inputs.push_back(std::move(input));
        }
        prototype.outputs.reserve(outputCount);
        for (uint32_t i = 0; i < outputCount; ++i)
        {
            const uint8_t* at = bytes + outputTable + size_t(i) * kAssemblyRecordSize;
            AssemblyOutput output;
            output.uid = GetU32(at);
            output.usage = GetU32(at + 4);
            output.pattern = GetU32(at + 8);
            output.frequency = GetU32(at + 12);
            output.colourA = GetU32(at + 16);
            output.colourB = GetU32(at + 20);
            output.format = GetU32(at + 24);
            if (output.pattern >= kPatternCount || output.frequency == 0 || output.frequency > kMaxFrequency ||
                !IsPixelFormat(output.format))
                return Refuse(reason, "an output has an unknown pattern, frequency or format");
            if (!fresh(output.uid))
                return Refuse(reason, "an output's UID is 0 or taken");
            prototype.outputs.push_back(output);
        }
        assembly.prototypes.push_back(std::move(prototype));
    }
    return kOk;
}

// Prototypes and sources are written ahead of the records that refer to them, so the reader can
// check each reference as it meets it. A change to the fields here also needs the same change in
// ReadLinkedGraph, including the minimum record sizes it passes to Count.
std::vector<uint8_t> WriteLinkedGraph(const LinkedGraph& graph)
{
    std::vector<uint8_t> out;
    PutU32(out, kLinkedGraphMagic);
    PutU32(out, kFormatVersion);
    PutU32(out, static_cast<uint32_t>(graph.prototypes.size()));
    for (const LinkedPrototype& prototype : graph.prototypes)
    {
        PutU32(out, prototype.seed);
        PutText(out, prototype.name);
    }
    PutU32(out, static_cast<uint32_t>(graph.inputs.size()));
    for (const LinkedInput& input : graph.inputs)
    {
        PutU32(out, input.uid);
        PutU32(out, input.type);
        PutU32(out, input.prototype);
        PutU32(out, input.constant);
        for (float value : input.defaultValue)
            PutFloat(out, value);
        for (int32_t value : input.constantValue)
            PutU32(out, static_cast<uint32_t>(value));
        PutText(out, input.identifier);
    }
    PutU32(out, static_cast<uint32_t>(graph.sources.size()));
    for (const LinkedSource& source : graph.sources)
    {
        for (uint32_t value : {source.uid, source.prototype, source.pattern, source.frequency, source.colourA,
                               source.colourB, source.usage})
            PutU32(out, value);
    }
    PutU32(out, static_cast<uint32_t>(graph.outputs.size()));
    for (const LinkedOutput& output : graph.outputs)
    {
        PutU32(out, output.uid);
        PutU32(out, output.format);
        PutU32(out, output.mipCount);
        for (const ChannelSource& channel : output.shuffle.channels)
        {
            PutU32(out, channel.outputUID);
            PutU32(out, channel.channel);
            PutFloat(out, channel.levelA);
            PutFloat(out, channel.levelB);
        }
        PutU32(out, output.shuffle.applyLevels);
    }
    return out;
}

Error ReadLinkedGraph(const void* data, size_t size, LinkedGraph& graph)
{
    graph = LinkedGraph();
    if (data == nullptr)
        return kErrorBadData;
    Cursor in(static_cast<const uint8_t*>(data), size);
    uint32_t magic = 0;
    uint32_t version = 0;
    if (!in.U32(magic) || !in.U32(version) || magic != kLinkedGraphMagic || version != kFormatVersion)
        return kErrorBadData;
    uint32_t count = 0;
    // The smallest prototype is a seed and the length of an empty name, 4 + 4 bytes.
    if (!in.Count(count, 8))
        return kErrorBadData;
    graph.prototypes.resize(count);
    for (LinkedPrototype& prototype : graph.prototypes)
        if (!in.U32(prototype.seed) || !in.Text(prototype.name))
            return kErrorBadData;
    // Four words, four floats, four integers and an empty identifier's length: 16 + 16 + 16 + 4
    // bytes.
    if (!in.Count(count, 52))
        return kErrorBadData;
    graph.inputs.resize(count);
    for (LinkedInput& input : graph.inputs)
    {
        bool ok = in.U32(input.uid) && in.U32(input.type) && in.U32(input.prototype) && in.U32(input.constant);
        // Once ok is false the && skips the remaining reads, so the failure is reported once after
        // the loops.
        for (float& value : input.defaultValue)
            ok = ok && in.Float(value);
        for (int32_t& value : input.constantValue)
            ok = ok && in.I32(value);
        if (!ok || !in.Text(input.identifier) || !IsInputType(input.type) || input.prototype >= graph.prototypes.size())
            return kErrorBadData;
    }
    if (!in.Count(count, 28))
        return kErrorBadData;
    graph.sources.resize(count);
    for (LinkedSource& source : graph.sources)
    {
        if (!in.U32(source.uid) || !in.U32(source.prototype) || !in.U32(source.pattern) || !in.U32(source.frequency) ||
            !in.U32(source.colourA) || !in.U32(source.colourB) || !in.U32(source.usage))
            return kErrorBadData;
        if (source.prototype >= graph.prototypes.size() || source.pattern >= kPatternCount || source.frequency == 0 ||
            source.frequency > kMaxFrequency)
            return kErrorBadData;
    }
    // Three words, four channels of 16 bytes and the levels flag: 12 + 64 + 4 bytes.
    if (!in.Count(count, 80))
        return kErrorBadData;
    graph.outputs.resize(count);
    std::set<uint32_t> sourceUIDs;
    // Collected only after all sources are read, so that each output channel can be checked
    // against the UIDs that exist.
    for (const LinkedSource& source : graph.sources)
        sourceUIDs.insert(source.uid);
    for (LinkedOutput& output : graph.outputs)
    {
        bool ok = in.U32(output.uid) && in.U32(output.format) && in.U32(output.mipCount);
        for (ChannelSource& channel : output.shuffle.channels)
        {
            ok = ok && in.U32(channel.outputUID) && in.U32(channel.channel) && in.Float(channel.levelA) &&
                 in.Float(channel.levelB);
            // A channel must be 0 to 3 and name a source in this graph, even when the levels are
            // not applied.
            ok = ok && channel.channel < 4 && sourceUIDs.count(channel.outputUID) != 0;
        }
        ok = ok && in.U32(output.shuffle.applyLevels);
        if (!ok || !IsPixelFormat(output.format) || output.mipCount > 16)
            return kErrorBadData;
    }
    // Bytes left over after the last output make the graph bad, just as missing ones do.
    return in.AtEnd() ? kOk : kErrorBadData;
}
} // namespace loom
