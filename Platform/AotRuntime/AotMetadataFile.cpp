// The metadata file of the player data: which images the build holds and a
// fingerprint of their compiled-in metadata, so that player data made for other
// managed code is refused at start instead of misbehaving later.
//
// Layout (little-endian): "TMD1" magic, uint32 version, uint64 fingerprint,
// uint32 image count, per image a uint16 name length and the name bytes, then a
// uint32 FNV-1a checksum of every byte before it. Nothing may follow.

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Platform/AotRuntime/AotDeclare.h"

namespace aot
{
const char* const kMetadataFileName = "global-metadata.dat";

namespace
{
// Kept as four separate characters, with no terminating zero, so the bytes are copied and compared
// by length and never as a C string.
constexpr char kMagic[4] = {'T', 'M', 'D', '1'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxImages = 256;
constexpr uint32_t kMaxNameLength = 255;
// The largest file WriteMetadataFile can produce: 20 header bytes, 256 names of 2 + 255 bytes
// each, and the 4-byte checksum, 65816 bytes in all. CheckMetadataFile stops reading beyond it.
constexpr size_t kMaxFileSize = 4 + 4 + 8 + 4 + kMaxImages * (2 + kMaxNameLength) + 4;

// A running hash that folds in one byte at a time by xor and multiply. The result depends on the
// order of the bytes, so values have to be fed in a fixed order.
struct Fnv64
{
    uint64_t hash = 1469598103934665603ull;
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    }
    // The terminating zero is hashed too, which keeps neighbouring texts apart: "ab" then "c"
    // gives other bytes than "a" then "bc".
    void Text(const std::string& text) { Bytes(text.c_str(), text.size() + 1); }
    // Widening every number to eight bytes gives each the same width in the hash, whatever the
    // type of the member it came from.
    void Int(int64_t value) { Bytes(&value, sizeof(value)); }
};

uint32_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// The low byte goes first whatever the host's byte order: 0x1234 is appended as 0x34, 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A bounds-checked cursor over bytes it does not own. m_Offset never passes m_Size, and a failed
// read leaves both the offset and the output as they were.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Read(void* out, size_t n)
    {
        // Comparing with what is left, rather than adding n to the offset, cannot overflow; the
        // subtraction cannot wrap because m_Offset stays at or below m_Size.
        if (n > m_Size - m_Offset)
            return false;
        std::memcpy(out, m_Data + m_Offset, n);
        m_Offset += n;
        return true;
    }
    // Builds the integer from its low byte up by shifting, so the result does not depend on the
    // host's byte order or on alignment. T can be at most eight bytes wide.
    template <typename T>
    bool Value(T& out)
    {
        uint8_t bytes[sizeof(T)];
        if (!Read(bytes, sizeof(T)))
            return false;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        out = static_cast<T>(v);
        return true;
    }
    size_t Offset() const { return m_Offset; }
    size_t Remaining() const { return m_Size - m_Offset; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};
} // namespace

// Covers names, parents, flags, sizes, field offsets and types, and the parameter count of
// methods. Parameter types and method bodies are not hashed, so a change only there leaves the
// value the same. The order of images, classes and members counts as well.
uint64_t ComputeMetadataFingerprint()
{
    // Held for the whole walk so that the value describes one state of the metadata. The mutex is
    // recursive, so a thread that already holds it may call this.
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    Fnv64 fnv;
    for (const Image* image : GetImages())
    {
        fnv.Text(image->name);
        for (const Class* klass : image->classes)
        {
            fnv.Text(klass->fullName);
            // A class without a parent still feeds an empty text, one zero byte, so the sequence
            // of values per class keeps its shape.
            fnv.Text(klass->parent != nullptr ? klass->parent->fullName : std::string());
            fnv.Int(klass->kind);
            fnv.Int(klass->flags);
            fnv.Int(klass->instanceSize);
            for (const Field* field : klass->fields)
            {
                fnv.Text(field->name);
                fnv.Int(field->offset);
                fnv.Int(field->flags);
                fnv.Int(field->type != nullptr ? field->type->typeCode : 0);
                fnv.Text(field->type != nullptr && field->type->klass != nullptr ? field->type->klass->fullName : std::string());
            }
            for (const Method* method : klass->methods)
            {
                fnv.Text(method->name);
                fnv.Int(method->flags);
                fnv.Int(static_cast<int64_t>(method->parameters.size()));
            }
        }
    }
    return fnv.hash;
}

// The whole content is built in memory before the file is opened, so an image list that breaks a
// limit is reported without touching a file already at the path.
bool WriteMetadataFile(const char* path)
{
    std::vector<uint8_t> bytes(kMagic, kMagic + 4);
    PutU32(bytes, kVersion);
    PutU64(bytes, ComputeMetadataFingerprint());
    const std::vector<Image*>& images = GetImages();
    // The limits on count and name length are the ones CheckMetadataFile enforces; a file beyond
    // them would be refused as corrupt at start.
    if (images.size() > kMaxImages)
    {
        ReportError("Cannot write '%s': too many images (%zu).", path, images.size());
        return false;
    }
    PutU32(bytes, static_cast<uint32_t>(images.size()));
    for (const Image* image : images)
    {
        if (image->name.empty() || image->name.size() > kMaxNameLength)
        {
            ReportError("Cannot write '%s': the image name '%s' is empty or too long.", path, image->name.c_str());
            return false;
        }
        PutU16(bytes, static_cast<uint16_t>(image->name.size()));
        bytes.insert(bytes.end(), image->name.begin(), image->name.end());
    }
    // The checksum is computed before PutU32 appends it, so it covers everything up to but not
    // including itself.
    PutU32(bytes, Checksum(bytes.data(), bytes.size()));
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        ReportError("Cannot write the managed metadata file '%s'.", path);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered bytes and can fail even after a full fwrite. fclose stands first in
    // the condition so that the file is closed after a failed write too.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        ReportError("Cannot write the managed metadata file '%s'.", path);
    return ok;
}

// Checks go from the outside in: size, magic, checksum, version, image list, and then the
// comparison with this build. Only a well-formed file is called stale; anything else is called
// corrupt or made for another version. The error text is set only when false is returned.
bool CheckMetadataFile(const char* path, std::string& error)
{
    std::string where = std::string("the managed metadata file '") + path + "'";
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "Could not open " + where + ": the player data is incomplete.";
        return false;
    }
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, short read sets the fail state but still delivers bytes, hence the gcount test. A
    // file of 5000 bytes arrives as 4096, then 904, then nothing.
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0)
    {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > kMaxFileSize)
        {
            error = "Refused " + where + ": it is corrupt (too large).";
            return false;
        }
    }
    auto corrupt = [&](const char* why) {
        error = "Refused " + where + ": it is corrupt (" + why + ").";
        return false;
    };
    // Beyond refusing short files, this keeps the size() - 4 below from wrapping and guarantees
    // that the fixed header can be read.
    if (bytes.size() < 4 + 4 + 8 + 4 + 4)
        return corrupt("truncated");
    // The reader's range leaves out the checksum, so Remaining() reaches zero exactly where the
    // image list should end.
    Reader reader(bytes.data(), bytes.size() - 4);
    char magic[4];
    reader.Read(magic, 4);
    if (std::memcmp(magic, kMagic, 4) != 0)
        return corrupt("not a metadata file");
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(bytes[bytes.size() - 4 + static_cast<size_t>(i)]) << (8 * i);
    if (stored != Checksum(bytes.data(), bytes.size() - 4))
        return corrupt("checksum mismatch");
    uint32_t version = 0;
    uint64_t fingerprint = 0;
    uint32_t count = 0;
    reader.Value(version);
    reader.Value(fingerprint);
    if (!reader.Value(count))
        return corrupt("truncated");
    // Tested before the image list is parsed, since another version may lay out what follows
    // differently.
    if (version != kVersion)
    {
        error = "Refused " + where + ": it was made for another version of the runtime; rebuild the player data.";
        return false;
    }
    if (count > kMaxImages)
        return corrupt("image count out of range");
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t length = 0;
        if (!reader.Value(length))
            return corrupt("truncated");
        if (length == 0 || length > kMaxNameLength)
            return corrupt("image name length out of range");
        std::string name(length, '\0');
        if (!reader.Read(name.data(), length))
            return corrupt("truncated");
        // The names end up in the error text. The cast matters where char is signed: bytes from
        // 0x80 up would otherwise be negative and pass for control characters.
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20)
                return corrupt("image name holds control characters");
        names.push_back(name);
    }
    if (reader.Remaining() != 0)
        return corrupt("unexpected bytes after the image list");

    // Names are compared in both directions so the message can say what differs. With A and B in
    // the file and A and C in the build, it reports that B is missing and C is not named.
    const std::vector<Image*>& images = GetImages();
    std::string stale;
    for (const std::string& name : names)
    {
        bool found = false;
        for (const Image* image : images)
            found = found || image->name == name;
        if (!found)
            stale += (stale.empty() ? "" : ", ") + name + " is missing from this build";
    }
    for (const Image* image : images)
    {
        bool found = false;
        for (const std::string& name : names)
            found = found || image->name == name;
        if (!found)
            stale += (stale.empty() ? "" : ", ") + image->name + " is not named by the file";
    }
    // Consulted only when the names agree, so that a difference in images gets the more precise
    // message.
    if (stale.empty() && fingerprint != ComputeMetadataFingerprint())
        stale = "the compiled-in metadata differs";
    if (!stale.empty())
    {
        error = "Refused " + where + ": it is stale (" + stale + "); rebuild the player data.";
        return false;
    }
    return true;
}
} // namespace aot
