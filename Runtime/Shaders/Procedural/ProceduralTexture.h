#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

class ProceduralMaterial;
struct ColorRGBA32;

// The description of a texture's baked pixels ("TextureParameters").
struct TextureParameters
{
    static const char* GetTypeName() { return "TextureParameters"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;

    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 62;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// Engine formats of the kit's pixel formats (0 RGBA32, 1 DXT1, 7 PVRTC RGBA4, 11 ETC1,
// 17 DXT5); false for a format the kit is not supposed to make.
bool EngineFormatFromKitFormat(int32_t kitFormat, int32_t& engineFormat);
// The kit format an output of this engine format is made in.
uint32_t KitFormatFromEngineFormat(int32_t engineFormat);

// One output of a procedural material on the device: a one-texel placeholder, the baked
// data stored with the asset, or a generated result from the processing queue.
class ProceduralTexture : public Texture
{
    TALVO_OBJECT_CLASS(ProceduralTexture, Texture, 186, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    bool IgnoresGarbageDependencies() const override { return false; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int32_t GetDataWidth() const override { return m_UploadedWidth; }
    int32_t GetDataHeight() const override { return m_UploadedHeight; }
    bool HasMipMap() const override { return m_UploadedMipCount != 1; }
    int32_t GetMipmapCount() const override { return m_UploadedMipCount; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                      int32_t imageIndex) const override;

    // The engine format from Format, usage mode 3 made 4, the usage recorded.
    void UpdateFormat();
    void UploadPlaceholder();
    void UploadBakedData();
    // Shows a generated output; a result of mip count 0 gets the whole chain's count.
    void UploadResult(SubstanceResult& result);
    // RGBA32 pixels of the baked width and height from the readable copy.
    bool CopyPixels32(ColorRGBA32* destination) const;
    // A copy for a cloned material, shown once its first result arrives.
    static ProceduralTexture* Clone(ProceduralTexture& source, ProceduralMaterial& material);
    void RedirectMaterialProperties();

    ProceduralMaterial* GetSubstanceMaterial() const;
    void SetSubstanceMaterial(ProceduralMaterial* material);
    ProceduralMaterial* GetCachedMaterial() const { return m_Material; }
    void SetCachedMaterial(ProceduralMaterial* material) { m_Material = material; }
    ProceduralOutputDesc& GetOutput() { return m_Output; }
    const ProceduralOutputDesc& GetOutput() const { return m_Output; }
    // The output descriptor as a material's outputs take it: has data and usage filled in.
    ProceduralOutputDesc GetOutputForMaterial() const;
    // A processed descriptor, keeping this texture's flags and upload state.
    void ApplyOutput(const ProceduralOutputDesc& output);
    bool HasUploadedContent() const { return m_UploadedWidth != 0; }
    int32_t GetUploadedFormat() const { return m_UploadedFormat; }
    // After a master texture limit change: nothing uploaded any more.
    void ResetUploadedDescription();
    dynamic_array<uint8_t>& GetBakedData() { return m_BakedData; }
    const dynamic_array<uint8_t>& GetBakedData() const { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

private:
    void RecordUpload(int32_t uploadState, bool hasMipMap);
    // Whether the baked bytes are what their parameters describe (a readable output's copy
    // may hold its top level alone); the levels to upload.
    bool CheckBakedData(int32_t& mipCount);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Material = nullptr;
    int32_t m_UploadedWidth = 0;
    int32_t m_UploadedHeight = 0;
    int32_t m_UploadedMipCount = 0;
    int32_t m_UploadedFormat = 62;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_SourceTextureID;
    ProceduralOutputDesc m_Output;
    bool m_BakedDataReported = false;
};

void RegisterProceduralTextureClass();
