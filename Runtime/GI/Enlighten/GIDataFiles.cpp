/*
 * Loads global illumination data files from disk and turns them into objects the lighting kit or
 * the engine can use. A file reader builds the name from a hash and an extension, opens the file,
 * wraps it in a buffered stream and runs one parser on it. The parsers pull fields strictly in
 * file order from the shared stream position, so the order of reads is the file format. A parser
 * gives back either a complete object, which the caller must release, or null after releasing what
 * it had built. The memory check at the end runs the same parsers on a stream and keeps nothing.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <cstring>

#include "Runtime/Core/Containers/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileUtilities.h"

// ---- Stream ----------------------------------------------------------------------------------

TalvoGeoStream::~TalvoGeoStream()
{
    // Bytes written last may still sit only in the window, so the accessor must still be open when
    // the stream is destroyed.
    FlushWindow();
}

// The window mirrors the file bytes from m_WindowStart up to m_WindowStart + m_WindowLength.
// Writes collect in it and reach the file here; a clean or empty window counts as success.
bool TalvoGeoStream::FlushWindow()
{
    if (!m_WindowDirty || m_WindowLength == 0)
    {
        m_WindowDirty = false;
        return true;
    }
    // Cleared before the write, so a write that fails is not tried again by the next flush or by
    // the destructor; m_Ok records the failure.
    m_WindowDirty = false;
    uint64_t written = 0;
    if (!m_Accessor->WriteAt(m_WindowStart, m_WindowLength, m_Window, &written) || written != m_WindowLength)
    {
        m_Ok = false;
        return false;
    }
    return true;
}

// Serves the request from the window when it holds all the bytes, loads a new window when the
// request fits into one, and otherwise reads straight into the destination. Returns the number of
// whole elements; the position moves only when all were read.
size_t TalvoGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    const uint64_t n = static_cast<uint64_t>(elementSize) * count;
    if (n == 0)
        return 0;
    const bool inside = m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + m_WindowLength;
    if (!inside)
    {
        // Pending writes must go out first: the buffer may be reloaded below, and a direct read
        // has to find them in the file.
        if (!FlushWindow())
            return 0;
        // Windows loaded by reads start at multiples of kWindowSize. If that were 4096, 100 bytes
        // at 5000 would load the window at 4096, as 8192 covers the end at 5100. The same read at
        // 8150 ends at 8250, so no window is loaded and the bytes are read directly.
        const uint64_t base = m_Position / kWindowSize * kWindowSize;
        if (base + kWindowSize >= m_Position + n)
        {
            uint64_t delivered = 0;
            if (!m_Accessor->ReadAt(base, kWindowSize, m_Window, &delivered))
            {
                // The failed read may have changed part of the buffer, so the window no longer
                // vouches for any byte.
                m_WindowLength = 0;
                m_Ok = false;
                return 0;
            }
            m_WindowStart = base;
            // Near the end of the file this is less than kWindowSize, and the test below then
            // sends a request past it to the direct read.
            m_WindowLength = delivered;
        }
    }
    if (m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + m_WindowLength)
    {
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), static_cast<size_t>(n));
    }
    else
    {
        // Crosses the window's end, is larger than the window, or the file ended.
        uint64_t delivered = 0;
        if (!m_Accessor->ReadAt(m_Position, n, destination, &delivered) || delivered < n)
        {
            m_Ok = false;
            // A partly delivered element is not counted: 10 bytes of 4-byte elements give 2. The
            // position stays where it was, though the destination may hold the delivered bytes.
            return static_cast<size_t>(delivered / elementSize);
        }
    }
    m_Position += n;
    return count;
}

// Collects small writes in the window and passes larger ones straight to the file. Returns count
// or 0, never a part; a write of no bytes succeeds, whereas Read returns 0 for it.
size_t TalvoGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    const uint64_t n = static_cast<uint64_t>(elementSize) * count;
    if (n == 0)
        return count;
    // The window has to move when the write starts before it, ends beyond its capacity, or starts
    // after its last valid byte. The last case would leave a gap of stale buffer bytes that a
    // flush would write to the file. A write starting exactly at the end of the valid bytes just
    // extends them.
    if (m_Position < m_WindowStart || m_WindowStart + kWindowSize < m_Position + n ||
        m_WindowStart + m_WindowLength < m_Position)
    {
        if (m_WindowLength > 0)
        {
            m_WindowDirty = true;
            if (!FlushWindow())
                return 0;
        }
        m_WindowStart = m_Position;
        m_WindowLength = 0;
    }
    if (m_WindowStart + kWindowSize >= m_Position + n)
    {
        std::memcpy(m_Window + (m_Position - m_WindowStart), source, static_cast<size_t>(n));
        // The length only grows: with 100 valid bytes, 20 bytes written at offset 50 leave it at
        // 100, while 80 bytes there raise it to 130.
        if (m_Position + n - m_WindowStart > m_WindowLength)
            m_WindowLength = m_Position + n - m_WindowStart;
        m_WindowDirty = true;
        m_Position += n;
        return count;
    }
    // Only a write larger than the whole window gets here. The window was flushed and emptied
    // above, so it holds no older copy of these bytes.
    uint64_t written = 0;
    if (!m_Accessor->WriteAt(m_Position, n, source, &written) || written != n)
    {
        m_Ok = false;
        return 0;
    }
    m_Position += n;
    return count;
}

// ---- Images and positions ---------------------------------------------------------------------

GIImageBlock* CreateGIImageBlock(int32_t width, int32_t height)
{
    // Texels take 4 bytes each and start at zero. A width or height of zero or less gives a block
    // without a texel allocation. If the texel allocation fails, the block is still returned with
    // its size set and data null, so callers must check data as well.
    GIImageBlock* image = TALVO_NEW(GIImageBlock, kMemGI)();
    if (image == nullptr)
        return nullptr;
    image->width = width;
    image->height = height;
    if (width > 0 && height > 0)
    {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        image->data = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemGI, bytes, 16));
        if (image->data != nullptr)
            std::memset(image->data, 0, bytes);
    }
    return image;
}

// Format: width and height as 32-bit integers, then width * height * 4 bytes, so 256 by 128 is
// followed by 131072 bytes. The image changes only once everything has been read; after a failure
// it still has its old texels and size.
bool ReadGIImageBlock(GIImageBlock& image, Geo::IGeoStream& stream)
{
    int32_t size[2] = {0, 0};
    if (stream.Read(size, 4, 2) != 2)
        return false;
    // An empty image is valid and has no texel bytes after its size.
    if (size[0] <= 0 || size[1] <= 0)
    {
        TALVO_FREE(kMemGI, image.data);
        image.data = nullptr;
        image.width = size[0];
        image.height = size[1];
        return true;
    }
    // Grown with what the stream delivers: a stored size does not decide the allocation.
    void* texels = nullptr;
    if (!Geo::ReadStreamBlock(stream, static_cast<uint64_t>(size[0]) * static_cast<uint64_t>(size[1]) * 4, texels,
                              "GIImageBlock"))
        return false;
    const size_t bytes = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 4;
    // Copied because the stream block belongs to the kit's allocator, while image.data is freed
    // with TALVO_FREE and is aligned to 16 bytes.
    uint8_t* data = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemGI, bytes, 16));
    if (data != nullptr)
        std::memcpy(data, texels, bytes);
    Geo::GeoFree(texels, "GIImageBlock");
    if (data == nullptr)
        return false;
    // The old texels go only now that nothing can fail any more.
    TALVO_FREE(kMemGI, image.data);
    image.data = data;
    image.width = size[0];
    image.height = size[1];
    return true;
}

void DestroyGIImageBlock(GIImageBlock* image)
{
    if (image == nullptr)
        return;
    TALVO_FREE(kMemGI, image->data);
    TALVO_DELETE(image, kMemGI);
}

void DestroyProbeSetPositions(ProbeSetPositions* positions)
{
    Geo::GeoDelete(positions, "ProbeSetPositions ptr");
}

// Format: a 32-bit count, then 16 bytes per record, appended as four floats; 3 records give 12
// floats. On failure the records read so far stay in positions, so the caller has to discard it.
bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    positions.values.clear();
    // Record by record: a count the file cannot back stops at its end.
    float record[4];
    for (uint32_t i = 0; i < count; ++i)
    {
        if (stream.Read(record, 16, 1) != 1)
            return false;
        positions.values.insert(positions.values.end(), record, record + 4);
    }
    return true;
}

// ---- Names and opening -----------------------------------------------------------------------

const char* GetSolverTypeName(int32_t solverType)
{
    // These names end up in file names, so changing one makes existing files of that solver type
    // unreachable. Types 5 and -1 share the same files, and unlisted values such as 2 or 4 fall to
    // "nil".
    switch (solverType)
    {
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 3:
        return "ps3";
    case 5:
    case -1:
        return "neo";
    default:
        return "nil";
    }
}

EngineString GetGIDataFileName(const Hash128& hash, const char* extension)
{
    const EngineString digits = Hash128ToString(hash);
    // The first two hash digits name a subfolder: digits starting with a7c0 and extension "vis"
    // give "a7/a7c0....vis", with the digits in full in the file name.
    EngineString name(digits.c_str(), 2);
    name += "/";
    name += digits;
    name += ".";
    name += extension;
    return name;
}

EngineString MakeGIDataPath(const char* folder, const char* name)
{
    EngineString path(folder);
    path += "/";
    path += name;
    // A relative folder is resolved here, so callers get an absolute path in both cases.
    if (!IsAbsolutePath(path.c_str()))
        return MakeAbsolutePath(path.c_str());
    return path;
}

namespace
{
// The parent's parent of a folder, joined with "Lightmaps".
EngineString LightmapsFolderOf(const char* folder)
{
    std::string text(folder);
    // Trailing slashes would otherwise use up one of the two levels: "archive:/a/b/c/" must lead
    // to "archive:/a/Lightmaps", just as it does without the last slash. With fewer than two
    // slashes to cut at, the result is plain "Lightmaps".
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    for (int level = 0; level < 2; ++level)
    {
        const size_t slash = text.rfind('/');
        if (slash == std::string::npos)
            return EngineString("Lightmaps");
        text.erase(slash);
    }
    return EngineString((text + "/Lightmaps").c_str());
}
} // namespace

// Tries the given folder first and, only for folders inside an archive, the Lightmaps folder two
// levels up. With quiet set, failure shows only in the return value, for callers to whom an absent
// file is no error.
bool OpenGIDataFile(FileAccessor& accessor, const char* folder, const char* name, bool quiet)
{
    if (accessor.OpenPath(MakeGIDataPath(folder, name).c_str(), kFileRead))
        return true;
    if (std::strncmp(folder, "archive:/", 9) == 0 &&
        accessor.OpenPath(MakeGIDataPath(LightmapsFolderOf(folder).c_str(), name).c_str(), kFileRead))
        return true;
    if (!quiet)
        ErrorString(FormatString("Failed opening GI file: '%s'.\n", name));
    return false;
}

// ---- Framed blocks --------------------------------------------------------------------------------

namespace
{
// Compared for equality, so a block of an older or a newer version is refused, not converted. A
// change to a block's layout needs a new number here.
constexpr int32_t kInputWorkspaceVersion = 16;
constexpr int32_t kClusterAlbedoVersion = 11;
constexpr int32_t kRadSystemCoreVersion = 36;
constexpr int32_t kRadProbeSetCoreVersion = 29;

bool ReadBlockStart(Geo::IGeoStream& stream, int32_t version)
{
    // Each framed block opens with 8 bytes, the magic number and its version.
    int32_t start[2] = {0, 0};
    return stream.Read(start, 4, 2) == 2 && start[0] == kGIDataBlockMagic && start[1] == version;
}

// Reads count sections in order; keep(i) tells whether section i (tag i + 1) is wanted.
template <class Keep>
bool ReadSections(Geo::IGeoStream& stream, Enlighten::DataSection* sections, int count, Keep keep)
{
    for (int i = 0; i < count; ++i)
    {
        // A frame is 8 bytes: a 16-bit tag, a 16-bit solver type and a 32-bit length of the data
        // that follows.
        int16_t frame[2] = {0, 0};
        int32_t length = 0;
        if (stream.Read(frame, 2, 2) != 2 || stream.Read(&length, 4, 1) != 1)
            return false;
        // Tags must run 1, 2, 3 without gaps, so a missing or reordered section fails the block
        // instead of landing in the wrong slot.
        if (frame[0] != i + 1 || length < 0)
            return false;
        // Set for skipped sections too, whose data and length are left as they were.
        sections[i].solverType = frame[1];
        if (keep(i))
        {
            if (!Geo::ReadStreamBlock(stream, static_cast<uint64_t>(length), sections[i].data, "Enlighten section"))
                return false;
            sections[i].length = static_cast<uint32_t>(length);
        }
        else
        {
            // Skipping only moves the position and reads none of the section. With the frame
            // ending at byte 32 and a length of 4000, the next frame is read at 4032.
            stream.SetPosition(stream.GetPosition() + static_cast<uint64_t>(length));
        }
    }
    return true;
}
} // namespace

// The first section is loaded whatever the flags say; section index i from 1 to 4 needs bit i.
// Flags of 6 therefore load indexes 0, 1 and 2. The caller releases the block with
// ReleaseInputWorkspace.
Enlighten::InputWorkspace* ReadInputWorkspaceBlock(Geo::IGeoStream& stream, uint32_t flags)
{
    if (!ReadBlockStart(stream, kInputWorkspaceVersion))
        return nullptr;
    Enlighten::InputWorkspace* block = Geo::GeoNew<Enlighten::InputWorkspace>("InputWorkspace");
    if (block == nullptr)
        return nullptr;
    // The chain stops at the first failure, so the prepare call sees only a block whose wanted
    // sections have been read.
    const bool ok = stream.Read(&block->guid, 16, 1) == 1 &&
                    ReadSections(stream, block->sections, 5,
                                 [flags](int i) { return i == 0 || (flags & (1u << i)) != 0; }) &&
                    stream.IsOk() && Enlighten::PrepareInputWorkspace(*block);
    if (!ok)
    {
        // A block that was read only in part goes through the same release as a complete one.
        Enlighten::ReleaseInputWorkspace(block);
        return nullptr;
    }
    return block;
}

// Takes no flags: the first of the three sections is always skipped and the other two are always
// loaded.
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoBlock(Geo::IGeoStream& stream)
{
    if (!ReadBlockStart(stream, kClusterAlbedoVersion))
        return nullptr;
    auto* block = Geo::GeoNew<Enlighten::ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
    if (block == nullptr)
        return nullptr;
    const bool ok = stream.Read(&block->guid, 16, 1) == 1 &&
                    ReadSections(stream, block->sections, 3, [](int i) { return i != 0; }) &&
                    Enlighten::PrepareClusterAlbedoWorkspaceMaterialData(*block);
    if (!ok)
    {
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(block);
        return nullptr;
    }
    return block;
}

Enlighten::RadSystemCore* ReadRadSystemCoreBlock(Geo::IGeoStream& stream, uint32_t flags)
{
    if (!ReadBlockStart(stream, kRadSystemCoreVersion))
        return nullptr;
    Enlighten::RadSystemCore* block = Geo::GeoNew<Enlighten::RadSystemCore>("RadSystemCore");
    if (block == nullptr)
        return nullptr;
    const bool ok = stream.Read(block->header, sizeof(block->header), 1) == 1 &&
                    ReadSections(stream, block->sections, 4,
                                 [flags](int i)
                                 {
                                     // The bits do not follow the index here. Index 2 needs flag
                                     // 4, index 3 needs flag 1, and index 1 is never loaded; flags
                                     // of 4, as the callers below pass, load indexes 0 and 2.
                                     return i == 0 || (i == 2 && (flags & 4u) != 0) || (i == 3 && (flags & 1u) != 0);
                                 }) &&
                    stream.IsOk() && Enlighten::PrepareRadSystemCore(*block);
    if (!ok)
    {
        Enlighten::ReleaseRadSystemCore(block);
        return nullptr;
    }
    return block;
}

Enlighten::RadProbeSetCore* ReadRadProbeSetCoreBlock(Geo::IGeoStream& stream, uint32_t flags)
{
    if (!ReadBlockStart(stream, kRadProbeSetCoreVersion))
        return nullptr;
    Enlighten::RadProbeSetCore* block = Geo::GeoNew<Enlighten::RadProbeSetCore>("RadProbeSetCore");
    if (block == nullptr)
        return nullptr;
    // Sections 1, 3, 4, 5 and 6 by flags 1, 8, 2, 4 and 16; section 2 never.
    static const uint32_t kSectionFlags[6] = {1u, 0u, 8u, 2u, 4u, 16u};
    // Unlike in the other blocks with flags, the first section is optional too. Flags of 5 load
    // sections 1 and 5, and flags of 0 load none but still walk all six frames.
    const bool ok = stream.Read(block->header, sizeof(block->header), 1) == 1 &&
                    ReadSections(stream, block->sections, 6,
                                 [flags](int i) { return (flags & kSectionFlags[i]) != 0; }) &&
                    stream.IsOk() && Enlighten::PrepareRadProbeSetCore(*block);
    if (!ok)
    {
        Enlighten::ReleaseRadProbeSetCore(block);
        return nullptr;
    }
    return block;
}

// This data has no magic number, version or sections, just a 32-bit length and that many bytes.
// The caller frees the result with Geo::GeoFree.
void* ReadVisibilityBlock(Geo::IGeoStream& stream)
{
    int32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || length < 0)
        return nullptr;
    void* block = nullptr;
    if (!Geo::ReadStreamBlock(stream, static_cast<uint64_t>(length), block, "Enlighten visibility") ||
        !Enlighten::PrepareVisibilityData(block, static_cast<uint64_t>(length)))
    {
        Geo::GeoFree(block, "Enlighten visibility");
        return nullptr;
    }
    return block;
}

// ---- Readers ----------------------------------------------------------------------------------

namespace
{
constexpr uint32_t kAllFlags = 0xFFFFFFFFu;

// Opens the file, lets parse read it and logs an error with the file name if either step fails.
// The parse callbacks below store their object in the caller's result: when the file cannot be
// opened they never run and result keeps its old value, while a failed parse sets it to null.
template <class Parse>
bool ReadGIFile(const char* folder, const Hash128& key, const EngineString& extension, Parse parse)
{
    const EngineString name = GetGIDataFileName(key, extension.c_str());
    FileAccessor accessor;
    if (!OpenGIDataFile(accessor, folder, name.c_str(), false))
        return false;
    bool parsed = false;
    {
        // The inner scope destroys the stream, and with it flushes its window, before the accessor
        // is closed.
        TalvoGeoStream stream(&accessor);
        parsed = parse(stream);
    }
    accessor.Close();
    if (!parsed)
        ErrorString(FormatString("Failed reading from: '%s'.\n", name.c_str()));
    return parsed;
}

// Kind "iws" with solver type 1 gives "iws.sse", so each solver's data lies in its own file.
EngineString SolverExtension(const char* kind, int32_t solverType)
{
    EngineString extension(kind);
    extension += ".";
    extension += GetSolverTypeName(solverType);
    return extension;
}

// Returns a loaded texture or null; one that fails to load is released here, so the caller never
// sees it half filled.
Enlighten::RgbxTexture* ParseRgbx(Geo::IGeoStream& stream)
{
    Enlighten::RgbxTexture* texture = Enlighten::RgbxTexture::Create();
    if (texture != nullptr && !texture->Load(stream))
    {
        texture->Release();
        texture = nullptr;
    }
    return texture;
}

GIImageBlock* ParseImage(Geo::IGeoStream& stream)
{
    // Starts as an empty 0 by 0 block, which the read then gives its size and texels.
    GIImageBlock* image = CreateGIImageBlock(0, 0);
    if (image != nullptr && !ReadGIImageBlock(*image, stream))
    {
        DestroyGIImageBlock(image);
        image = nullptr;
    }
    return image;
}

ProbeSetPositions* ParsePositions(Geo::IGeoStream& stream)
{
    ProbeSetPositions* positions = Geo::GeoNew<ProbeSetPositions>("ProbeSetPositions");
    if (positions != nullptr && !ReadProbeSetPositions(*positions, stream))
    {
        DestroyProbeSetPositions(positions);
        positions = nullptr;
    }
    return positions;
}
} // namespace

bool ReadEnlightenDataFile(Enlighten::InputWorkspace*& result, const char* folder, const Hash128& key,
                           int32_t solverType)
{
    // All flags are set, so all five sections are loaded.
    return ReadGIFile(folder, key, SolverExtension("iws", solverType), [&](Geo::IGeoStream& stream)
                      { return (result = ReadInputWorkspaceBlock(stream, kAllFlags)) != nullptr; });
}

bool ReadEnlightenDataFile(Enlighten::RadSystemCore*& result, const char* folder, const Hash128& key,
                           int32_t solverType)
{
    // Flag 4 loads section indexes 0 and 2 only; the system core check in ParseAndReleaseGIData
    // passes the same flag, so both accept the same data.
    return ReadGIFile(folder, key, SolverExtension("rsc", solverType), [&](Geo::IGeoStream& stream)
                      { return (result = ReadRadSystemCoreBlock(stream, 4u)) != nullptr; });
}

bool ReadEnlightenDataFile(Enlighten::RadProbeSetCore*& result, const char* folder, const Hash128& key,
                           int32_t solverType)
{
    return ReadGIFile(folder, key, SolverExtension("rpc", solverType), [&](Geo::IGeoStream& stream)
                      { return (result = ReadRadProbeSetCoreBlock(stream, kAllFlags)) != nullptr; });
}

bool ReadEnlightenVisibilityFile(void*& result, const char* folder, const Hash128& key)
{
    // The extension has no solver name, so one file serves all solver types; the readers below
    // work the same way.
    return ReadGIFile(folder, key, EngineString("vis"),
                      [&](Geo::IGeoStream& stream) { return (result = ReadVisibilityBlock(stream)) != nullptr; });
}

bool ReadEnlightenDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& result, const char* folder,
                           const Hash128& key)
{
    return ReadGIFile(folder, key, EngineString("caw"),
                      [&](Geo::IGeoStream& stream) { return (result = ReadClusterAlbedoBlock(stream)) != nullptr; });
}

bool ReadEnlightenDataFile(Enlighten::RgbxTexture*& result, const char* folder, const Hash128& key)
{
    return ReadGIFile(folder, key, EngineString("rgb"),
                      [&](Geo::IGeoStream& stream) { return (result = ParseRgbx(stream)) != nullptr; });
}

bool ReadEnlightenDataFile(GIImageBlock*& result, const char* folder, const Hash128& key)
{
    return ReadGIFile(folder, key, EngineString("ecm"),
                      [&](Geo::IGeoStream& stream) { return (result = ParseImage(stream)) != nullptr; });
}

bool ReadEnlightenDataFile(ProbeSetPositions*& result, const char* folder, const Hash128& key)
{
    return ReadGIFile(folder, key, EngineString("pos"),
                      [&](Geo::IGeoStream& stream) { return (result = ParsePositions(stream)) != nullptr; });
}

// Tells whether the stream holds well-formed data of that kind, using the same parsers and flags
// as the file readers but logging nothing itself. Nothing of the parsed object outlives the call,
// and an unknown kind returns false without reading.
bool ParseAndReleaseGIData(GIDataKind kind, Geo::IGeoStream& stream)
{
    switch (kind)
    {
    case kGIDataInputWorkspace:
    {
        Enlighten::InputWorkspace* block = ReadInputWorkspaceBlock(stream, kAllFlags);
        Enlighten::ReleaseInputWorkspace(block);
        return block != nullptr;
    }
    case kGIDataVisibility:
    {
        void* block = ReadVisibilityBlock(stream);
        Geo::GeoFree(block, "Enlighten visibility");
        return block != nullptr;
    }
    case kGIDataClusterAlbedo:
    {
        Enlighten::ClusterAlbedoWorkspaceMaterialData* block = ReadClusterAlbedoBlock(stream);
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(block);
        return block != nullptr;
    }
    case kGIDataSystemCore:
    {
        Enlighten::RadSystemCore* block = ReadRadSystemCoreBlock(stream, 4u);
        Enlighten::ReleaseRadSystemCore(block);
        return block != nullptr;
    }
    case kGIDataRgbx:
    {
        Enlighten::RgbxTexture* texture = ParseRgbx(stream);
        // Release is a method of the texture, so a failed parse has to be ruled out before the
        // call.
        if (texture != nullptr)
            texture->Release();
        return texture != nullptr;
    }
    case kGIDataImage:
    {
        GIImageBlock* image = ParseImage(stream);
        DestroyGIImageBlock(image);
        return image != nullptr;
    }
    case kGIDataProbeSetCore:
    {
        Enlighten::RadProbeSetCore* block = ReadRadProbeSetCoreBlock(stream, kAllFlags);
        Enlighten::ReleaseRadProbeSetCore(block);
        return block != nullptr;
    }
    case kGIDataProbePositions:
    {
        ProbeSetPositions* positions = ParsePositions(stream);
        DestroyProbeSetPositions(positions);
        return positions != nullptr;
    }
    default:
        return false;
    }
}
