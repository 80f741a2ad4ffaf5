#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// A volume texture of an uncompressed format (1 to 9) with its own pixel block: every mip
// level, level after level, each a whole width x height x depth volume, then one spare
// texel. The block stays for the texture's life; no sharing, no non-power-of-two handling.
//
// Stored form "Texture3D", version 2: m_Width, m_Height, m_Depth, m_Format, m_MipCount
// (m_MipMap up to version 1), padding, m_DataSize, m_TextureSettings, "image data". A
// stored header that does not describe exactly the bytes stored is read without pixels.
class Texture3D : public Texture
{
    TALVO_OBJECT_CLASS(Texture3D, Texture, 117, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kMaxSide = 2048;

    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    int64_t GetMemoryUsage() const override { return m_DataSize; }

    TextureDimension GetDimension() const override { return kTexDim3D; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                      int32_t imageIndex) const override;

    // Refusals ("Texture3D has non-power of two size", "Invalid texture format for
    // Texture3D", "Texture3D has out of range width / height / depth", "Texture3D is too
    // large") leave the previous block in place.
    bool Init(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipMaps);
    void UpdateImageData(bool rebuildMipMaps);
    void UploadTexture(bool forceCreate);
    void RebuildMipMap();

    int32_t GetDepth() const { return m_Depth; }
    TextureFormat GetFormat() const { return static_cast<TextureFormat>(m_Format); }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }

private:
    void DeleteGfxTexture();
    void FreeData();
    // The bytes of every level of the volume; -1 when it does not fit 64 bits (never here).
    static int64_t CalculateBlockSize(int32_t width, int32_t height, int32_t depth, TextureFormat format,
                                      int32_t mipCount);

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
    int32_t m_Format;
    uint8_t* m_Data;
    uint32_t m_DataSize;
    bool m_Uploaded;
};

Texture3D* CreateTexture3D(int32_t awakeMode, MemoryLabel label);

void RegisterTexture3DClass();
