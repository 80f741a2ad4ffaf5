#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

// Stands for the rendered image while the engine renders below the display's resolution:
// the frame-present step names the image's native texture by this texture's ID and stores
// the image's size here, so the copy to the display surface samples it like any texture.
// It owns no pixels, so uploads, unloads and settings do nothing. Not a stored class.
class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode);

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int32_t GetDataWidth() const override { return m_DataWidth; }
    int32_t GetDataHeight() const override { return m_DataHeight; }
    void ApplySettings() override {}
    void UploadToGfxDevice() override {}
    void UnloadFromGfxDevice(bool) override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    // Called by the frame-present step with the rendered image's size.
    void SetDataSize(int32_t width, int32_t height)
    {
        m_DataWidth = width;
        m_DataHeight = height;
    }

    // The device's name for the image goes with the texture; the ID itself goes back to
    // the base's pool.
    void PrepareForDestroy() override;

private:
    int32_t m_DataWidth = 0;
    int32_t m_DataHeight = 0;
};
