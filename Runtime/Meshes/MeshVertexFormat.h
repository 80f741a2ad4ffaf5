#pragma once

// The registry of vertex layouts the meshes draw with. Every mesh with the same channel
// table shares one MeshVertexFormat and so one cache of device declarations, built once
// per (needed channels, additional format) and found again by binary search.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/VertexData.h"

class GfxDevice;
class SharedMeshRenderingData;
class VertexDeclaration;
struct MeshBuffers;

class MeshVertexFormat
{
public:
    MeshVertexFormat(int32_t id, const ChannelInfo* layout, bool useRenderThreadDevice);

    int32_t GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfo* GetLayout() const { return m_Layout; }
    // The declaration for the channels a pass needs, with the streams of an additional
    // format after this one's and the device's default streams after both.
    VertexDeclaration* GetVertexDeclaration(uint32_t neededChannels, const MeshVertexFormat* additionalFormat);
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }
    // The declarations belong to the device that made them.
    void ClearCachedDeclarations() { m_Declarations.clear_dealloc(); }

private:
    void BuildLayout(uint32_t needed, const MeshVertexFormat* additionalFormat, ChannelInfo* out) const;

    int32_t m_ID;
    uint32_t m_AvailableChannels;
    ChannelInfo m_Layout[kVertexChannelCount];
    // Sorted by key: needed channels in the low 32 bits, the additional format's id above.
    dynamic_array<std::pair<uint64_t, VertexDeclaration*>> m_Declarations;
    bool m_UseRenderThreadDevice;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The entry for a channel table (compared bytewise), made on first request.
    MeshVertexFormat* GetMeshVertexFormat(const ChannelInfo* layout);
    // The entry for the interleaved default-format layout of a channel mask.
    MeshVertexFormat* GetMeshVertexFormat(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // Forgets every cached declaration: the device that made them is going away.
    void ClearCachedDeclarations();

private:
    using FormatMap = std::map<VertexLayoutKey, MeshVertexFormat*, std::less<VertexLayoutKey>,
                               StlAllocator<std::pair<const VertexLayoutKey, MeshVertexFormat*>, kMemGeometry>>;
    FormatMap m_Formats;
    int32_t m_LastID = 0;
};

// The process-wide manager, made at start-up by the registry (on first use otherwise).
MeshVertexFormatManager& GetMeshVertexFormatManager();
// Before the device goes: every format forgets the declarations that device made (the
// manager may already be gone at shutdown).
void ClearMeshVertexFormatDeclarations();

// Appends the rendering data's streams up to its first null buffer, counting them in
// appended; false when they do not all fit the record.
bool AppendMeshStreams(MeshBuffers& buffers, const SharedMeshRenderingData& data, int32_t& appended);
