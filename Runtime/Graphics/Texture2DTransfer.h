/*
 * Reads and writes the stored form of a 2D texture with one template, so the order of the Transfer
 * calls is the layout itself. The header fields pass through a local StoredHeader and reach the
 * members only once they have been validated against the pixel bytes or the stream. Reading first
 * drops the old pixels and device texture, then takes the image bytes, then the stream
 * information, and only then judges the header. A rejected header leaves an empty texture, while
 * an accepted one always ends with a SharedTextureData, with or without pixels.
 */
#pragma once

// The stored form of Texture2D; included where Texture2D::Transfer is instantiated (the
// texture itself and Cubemap, which stores the same fields first).
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Texture2D.h"

// Transfers the byte count and then the bytes. When reading, m_TexData must already be null, since
// it is assigned without releasing an earlier value. It stays null when there are no inline bytes
// or the header doesn't fit them, and Transfer handles both cases afterwards.
template <class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer, StoredHeader& header)
{
    int32_t byteCount = 0;
    if constexpr (!TransferFunction::IsReading())
    {
        // The stored count is a signed 32-bit value, so data of more than INT32_MAX bytes is
        // written with a count of 0.
        const uint64_t size = m_TexData != nullptr ? m_TexData->GetDataSize() : 0;
        byteCount = size <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int32_t>(size) : 0;
    }
    transfer.TransferTypeless(byteCount, "image data");
    if constexpr (TransferFunction::IsReading())
    {
        // Recorded before the early return because ValidateStoredHeader needs it later, also when
        // it is 0 and the pixels are in the stream.
        header.byteCount = byteCount;
        if (byteCount <= 0)
            return;
        // Inline bytes: the header must describe exactly them; anything else is skipped.
        if (header.width > 0 && header.height > 0 && ValidateStoredHeader(header).empty())
        {
            m_TexData = TALVO_NEW(SharedTextureData, kMemTexture)(
                GetPixelDataLabel(), header.width, header.height, static_cast<TextureFormat>(header.format),
                header.completeImageSize, header.imageCount, header.mipCount,
                SharedTextureData::kAllocate | SharedTextureData::kAllocateFill);
            // The bytes arrive in the stored byte order. For data of the other endianness they are
            // swapped in place, by a rule that depends on the pixel format.
            transfer.TransferTypelessData(byteCount, m_TexData->GetData());
            if (transfer.IsSwapped())
                SwapTextureDataBytes(static_cast<TextureFormat>(header.format), m_TexData->GetData(),
                                     static_cast<size_t>(byteCount));
        }
        else
        {
            // A null destination still moves past the bytes. Without this, m_StreamData would be
            // read from the middle of the pixels.
            transfer.TransferTypelessData(byteCount, nullptr);
        }
    }
    else
    {
        transfer.TransferTypelessData(byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
    }
}

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A texture refers to no other object.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(kVersion);

    // Starts from the current data if there is any. When writing without data the header is all
    // zeros except for a mip count of 1.
    StoredHeader header{};
    if (m_TexData != nullptr)
    {
        header = StoredHeader{m_TexData->GetWidth(),
                              m_TexData->GetHeight(),
                              m_TexData->GetImageSize(),
                              m_TexData->GetFormat(),
                              m_TexData->GetMipCount(),
                              m_TexData->GetImageCount(),
                              0};
    }
    else
    {
        header.mipCount = 1;
        if constexpr (TransferFunction::IsReading())
        {
            // Fields an older layout lacks keep the texture's values.
            header = StoredHeader{m_Width, m_Height, 0, m_TextureFormat, m_MipCount, 1, 0};
        }
    }

    transfer.Transfer(header.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(header.height, "m_Height", kMetaNotEditable);
    transfer.Transfer(header.completeImageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(header.format, "m_TextureFormat", kMetaHidden);
    transfer.Transfer(header.mipCount, "m_MipCount", kMetaNotEditable);
    // Version 1 stored a flag instead of a count. A set flag means a full chain, computed from the
    // sizes GetGLTextureSize gives rather than the stored ones; a clear flag means one level. This
    // has to follow the width, height and format, which it uses.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool mipMap = false;
            transfer.Transfer(mipMap, "m_MipMap");
            const TextureFormat format = static_cast<TextureFormat>(header.format);
            header.mipCount = mipMap ? CalculateMipMapCount(GetGLTextureSize(header.width, true, format),
                                                            GetGLTextureSize(header.height, true, format), 1)
                                     : 1;
        }
    }
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaNotEditable);
    // Two bools come just before this, so the padding brings the next integer back to an aligned
    // position. Reader and writer must both do it at this point.
    transfer.Align();
    transfer.Transfer(header.imageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (TransferFunction::IsReading())
    {
        // Nothing is uploaded here: AwakeAfterLoad does it.
        ReleaseTextureData();
        // The old pixels, device texture and stream information go before the image data is read.
        // TransferImageData would otherwise overwrite the old data pointer without releasing it,
        // and its header check would see the previous stream information.
        DeleteGfxTexture();
        m_StreamData = StreamingInfo();
    }
    TransferImageData(transfer, header);
    transfer.TransferStreamingInfo(m_StreamData, "m_StreamData");

    if constexpr (TransferFunction::IsReading())
    {
        // The device is told the dimension: only the dimensions it knows are kept.
        if (m_TextureDimension < kTexDimNone || m_TextureDimension > kTexDimAny)
            m_TextureDimension = kTexDim2D;
        // The first check, in TransferImageData, ran before the stream information was read. This
        // one has it, so a header whose pixels are in the stream can be accepted here.
        const EngineString problem = ValidateStoredHeader(header);
        if (!problem.empty())
        {
            ReleaseTextureData();
            m_StreamData = StreamingInfo();
            SetDataSizes(0, 0, kTexFormatNone, 1);
            // With no data and a format of -1, GetTextureFormat answers ARGB32, the same as for a
            // texture never given data.
            m_TextureFormat = -1;
            SetTexelSize(1.0f, 1.0f);
            UpdatePowerOfTwo();
            ErrorStringObject(FormatString("Texture '%s' is read without pixels: %s", GetName(), problem.c_str()),
                              GetInstanceID());
            return;
        }
        const TextureFormat format = static_cast<TextureFormat>(header.format);
        SetDataSizes(header.width, header.height, format, header.mipCount);
        if (m_TexData == nullptr)
        {
            // The pixels come from the stream (or there are none): the header alone.
            m_TexData = TALVO_NEW(SharedTextureData, kMemTexture)(GetPixelDataLabel(), header.width, header.height,
                                                                  format, header.completeImageSize, header.imageCount,
                                                                  header.mipCount, 0);
        }
        // The texel size comes from the GL size, not the stored one: 256 gives 0.00390625. A size
        // of 0 gives 1, which avoids a division by zero.
        SetTexelSize(m_GLWidth > 0 ? 1.0f / static_cast<float>(m_GLWidth) : 1.0f,
                     m_GLHeight > 0 ? 1.0f / static_cast<float>(m_GLHeight) : 1.0f);
        UpdatePowerOfTwo();
    }
}
