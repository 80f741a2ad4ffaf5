#pragma once

#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/PPtr.h"

// A cube map: a Texture2D whose pixels are six square faces (face i is image i, in the
// order the device's cube upload takes them), uploaded as one cube texture without the
// master texture limit or non-power-of-two handling. It remembers the 2D textures its
// faces came from (stored, not used at run time).
//
// Stored form "Cubemap": the Texture2D fields, then m_SourceTextures.
class Cubemap : public Texture2D
{
    TALVO_OBJECT_CLASS(Cubemap, Texture2D, 89, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    TextureDimension GetDimension() const override { return kTexDimCube; }
    void UploadTexture(bool forceCreate) override;
    void PrepareAsyncUpload(AsyncUploadCommand& command) override;
    // Faces must be square and a power of two; the image count is always 6.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0, int32_t imageCount = 6,
                     int32_t mipCount = -1, intptr_t nativeTexture = 0) override;
    void RebuildMipMap() override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

Cubemap* CreateCubemap(int32_t awakeMode, MemoryLabel label);

// The device's cube upload with the texture code's argument order (the asynchronous upload
// uses it). Always true.
bool UploadTextureCubeData(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t edge,
                           int32_t mipCount, TextureFormat format, uint32_t uploadFlags, int32_t colorSpace,
                           GfxDevice& device);

void RegisterCubemapClass();
