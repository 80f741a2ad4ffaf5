#pragma once

// The stored form of VertexData ("VertexData"): m_CurrentChannels, m_VertexCount,
// m_Channels (the channel table) and m_DataSize (the bytes, padded to 4). The stream
// table is not stored; reading rebuilds it from the channel table and checks the stored
// bytes against it, so damaged data leaves the vertex data empty instead of describing
// bytes that are not there.
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/TransferBase.h"

template <>
struct FieldTraits<ChannelInfo>
{
    static const char* GetTypeName() { return "ChannelInfo"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream", kMetaHidden);
        transfer.Transfer(data.offset, "offset", kMetaHidden);
        transfer.Transfer(data.format, "format", kMetaHidden);
        transfer.Transfer(data.dimension, "dimension", kMetaHidden);
    }
};

template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kMetaHidden);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaHidden);

    dynamic_array<ChannelInfo> channels(kMemDynamicArray);
    if constexpr (!TransferFunction::IsReading())
        channels.assign(std::begin(m_Channels), std::end(m_Channels));
    transfer.Transfer(channels, "m_Channels", kMetaHidden);
    bool layoutValid = true;
    if constexpr (TransferFunction::IsReading())
        layoutValid = ApplyStoredChannels(channels.data(), channels.size());

    int32_t dataSize = m_Data != nullptr ? static_cast<int32_t>(m_DataSize) : 0;
    transfer.TransferTypeless(dataSize, "m_DataSize", kMetaHidden);
    if constexpr (TransferFunction::IsReading())
    {
        if (layoutValid && CheckStoredDataSize(uint64_t(dataSize > 0 ? dataSize : 0)))
        {
            AllocateStoredData(static_cast<uint32_t>(dataSize > 0 ? dataSize : 0));
            transfer.TransferTypelessData(dataSize, m_Data);
            if (transfer.IsSwapped())
                SwapEndianess();
        }
        else
        {
            transfer.TransferTypelessData(dataSize, nullptr);
            MakeEmpty();
        }
    }
    else
    {
        transfer.TransferTypelessData(dataSize, m_Data);
    }
}
