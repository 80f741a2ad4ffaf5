#pragma once

// The precomputed real-time lighting data of a scene: one small file per kind of data and
// per system or probe set, named by the 128-bit hash of that system or probe set. Every
// file is outside input: each reader checks every count, size and section framing against
// the bytes really there, and frees what it made when a parse fails.

#include <cstdint>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/FileEntry.h"

// The stream adapter the kit's loaders read through: reads from an open accessor (not
// owned) through a 4096-byte window, so the many small field reads cost one aligned read.
class TalvoGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kWindowSize = 4096;

    explicit TalvoGeoStream(FileAccessor* accessor) : m_Accessor(accessor) {}
    ~TalvoGeoStream() override;

    size_t Write(const void* source, size_t elementSize, size_t count) override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_End; }
    bool IsOk() const override { return m_Ok; }

private:
    bool FlushWindow();

    FileAccessor* m_Accessor;
    bool m_Ok = true;
    bool m_End = false;
    bool m_WindowDirty = false;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint8_t m_Window[kWindowSize];
};

// An RGBA image of the system (label GI): width, height, texels.
struct GIImageBlock
{
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
GIImageBlock* CreateGIImageBlock(int32_t width, int32_t height);
// int32 width, int32 height, then width x height texels of 4 bytes; a non-positive
// product reads nothing more.
bool ReadGIImageBlock(GIImageBlock& image, Geo::IGeoStream& stream);
void DestroyGIImageBlock(GIImageBlock* image);

// Probe positions (four float32 each), allocated through the kit's allocator.
struct ProbeSetPositions
{
    std::vector<float> values;
    uint32_t GetCount() const { return static_cast<uint32_t>(values.size() / 4); }
};
void DestroyProbeSetPositions(ProbeSetPositions* positions);

constexpr int32_t kGIDataBlockMagic = static_cast<int32_t>(0xAD105174u);
constexpr int32_t kDefaultSolverType = -1;

const char* GetSolverTypeName(int32_t solverType);
// "3f/3fa2…(32 digits).ext".
EngineString GetGIDataFileName(const Hash128& hash, const char* extension);
EngineString MakeGIDataPath(const char* folder, const char* name);
// Opens the file for reading; for a folder inside an archive ("archive:/") the "Lightmaps"
// folder two levels up is tried too. Logs "Failed opening GI file" unless quiet.
bool OpenGIDataFile(FileAccessor& accessor, const char* folder, const char* name, bool quiet);

// Block readers of the framed data blocks: magic, version, fixed part, then sections of
// int16 tag, int16 solver type, int32 length and the bytes. Null when the block is not one
// of its kind or its contents do not hold together.
Enlighten::InputWorkspace* ReadInputWorkspaceBlock(Geo::IGeoStream& stream, uint32_t flags);
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoBlock(Geo::IGeoStream& stream);
Enlighten::RadSystemCore* ReadRadSystemCoreBlock(Geo::IGeoStream& stream, uint32_t flags);
Enlighten::RadProbeSetCore* ReadRadProbeSetCoreBlock(Geo::IGeoStream& stream, uint32_t flags);
// int32 length, then the bytes (kit allocator); null when short or not a visibility block.
void* ReadVisibilityBlock(Geo::IGeoStream& stream);
bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoStream& stream);

// One reader per file kind: the file named by the key in the folder, parsed; false with
// "Failed reading from" when it opens but does not parse.
bool ReadEnlightenDataFile(Enlighten::InputWorkspace*& result, const char* folder, const Hash128& key,
                           int32_t solverType);
bool ReadEnlightenDataFile(Enlighten::RadSystemCore*& result, const char* folder, const Hash128& key,
                           int32_t solverType);
bool ReadEnlightenDataFile(Enlighten::RadProbeSetCore*& result, const char* folder, const Hash128& key,
                           int32_t solverType);
bool ReadEnlightenVisibilityFile(void*& result, const char* folder, const Hash128& key);
bool ReadEnlightenDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& result, const char* folder,
                           const Hash128& key);
bool ReadEnlightenDataFile(Enlighten::RgbxTexture*& result, const char* folder, const Hash128& key);
bool ReadEnlightenDataFile(GIImageBlock*& result, const char* folder, const Hash128& key);
bool ReadEnlightenDataFile(ProbeSetPositions*& result, const char* folder, const Hash128& key);

// Parsers over a stream (the readers' second half; the fuzz target drives them).
enum GIDataKind : int32_t
{
    kGIDataInputWorkspace,
    kGIDataVisibility,
    kGIDataClusterAlbedo,
    kGIDataSystemCore,
    kGIDataRgbx,
    kGIDataImage,
    kGIDataProbeSetCore,
    kGIDataProbePositions,
    kGIDataKindCount
};
// Parses one block of the kind and releases it; true when it parsed.
bool ParseAndReleaseGIData(GIDataKind kind, Geo::IGeoStream& stream);
