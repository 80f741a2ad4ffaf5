#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/ObjectSerialize.h"

struct AsyncUploadCommand;

// Bits of the creation flags given to InitTexture.
constexpr uint32_t kTextureCreateMipMaps = 0x01;
constexpr uint32_t kTextureCreateUploadFlag4 = 0x08;       // passed on as upload flag 4
constexpr uint32_t kTextureCreateUninitialized = 0x10;     // new pixel memory is not filled
constexpr uint32_t kTextureCreateKeepDeviceTexture = 0x20; // re-initialising releases only the CPU data
constexpr uint32_t kTextureCreateNative = 0x40;            // a native texture was passed: no CPU data

// A texture's upload queued with the asynchronous upload queue: the command and the
// completion count it had when queued.
struct TextureAsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    int32_t count = 0;
};

// The 2D texture asset: its pixels (one or more images, each a full mip chain) in a
// SharedTextureData, and up to two device textures made from them. Sizes the device
// cannot sample (non-power-of-two sizes on restricted devices, sizes that are not whole
// compression blocks) go up as a scaled main image plus an unscaled padded one.
//
// Stored form "Texture2D", version 2: m_Width, m_Height, m_CompleteImageSize,
// m_TextureFormat, m_MipCount (m_MipMap up to version 1), m_IsReadable, m_ReadAllowed,
// padding, m_ImageCount, m_TextureDimension, m_TextureSettings, m_LightmapFormat,
// m_ColorSpace, "image data", m_StreamData. Stored headers are checked against the bytes
// really there: a texture whose header does not fit its data is read without pixels.
class Texture2D : public Texture
{
    TALVO_OBJECT_CLASS(Texture2D, Texture, 28, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kMaxSide = 16384;

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    void Reset() override;
    int64_t GetMemoryUsage() const override { return sizeof(*this); }

    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(m_TextureDimension); }
    TextureID GetTextureIDForRendering() const override
    {
        return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
    }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    bool CanUseNonPowerOfTwoSize() const override;
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                      int32_t imageIndex) const override;

    virtual void UploadTexture(bool forceCreate);
    // Fills a queued upload so that the loading system reads, converts and uploads the
    // pixels as UploadTexture would.
    virtual void PrepareAsyncUpload(AsyncUploadCommand& command);
    // Refusals: a side above 16384 ("Texture has out of range width / height"), an
    // invalid format ("TextureFormat is invalid!"), sizes that overflow 32 bits (silent).
    // The texture is left as it was. mipCount -1 is automatic.
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0,
                             int32_t imageCount = 1, int32_t mipCount = -1, intptr_t nativeTexture = 0);
    void UpdateImageData();
    void UpdateImageDataKeepMipmaps();
    virtual void RebuildMipMap();

    const TextureAsyncUploadHandle& GetAsyncUploadHandle() const { return m_AsyncUploadHandle; }
    // The format as stored (-1 for a texture never given data).
    int32_t GetStoredTextureFormat() const { return m_TextureFormat; }
    // ARGB32 for a texture without data and without a format.
    TextureFormat GetTextureFormat() const
    {
        return m_TexData == nullptr && m_TextureFormat == -1 ? kTexFormatARGB32
                                                             : static_cast<TextureFormat>(m_TextureFormat);
    }
    uint32_t GetCreationFlags() const { return m_InitFlags; }
    int32_t GetImageCount() const { return m_TexData != nullptr ? m_TexData->GetImageCount() : 0; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledTextureUploaded; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsNoLongerReadable() const { return m_IsUnreloadable; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }

    // The CPU data: null when there is none. Writers call UnshareTextureData first.
    SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    // Replaces shared data (another holder keeps a reference) by a private copy.
    void UnshareTextureData();
    // A writable view of one level (a private copy first); false without data.
    bool GetWriteImageReference(ImageReference& out, int32_t image, int32_t mip);
    void ReleaseTextureData();

    // Script access ----------------------------------------------------------------------
    bool CheckReadable() const;
    void SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors,
                   int32_t mipLevel, int32_t image);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v) const;
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out,
                   int32_t image) const;
    bool GetPixels32(int32_t mipLevel, ColorRGBA32* out, int32_t bufferSize) const;
    void SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int32_t count);
    // flags: bits 0-7 flip vertically; 256 and above rebuild the mip maps.
    void ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
                    int32_t flags);
    // kind 0 PNG, 1 JPEG.
    bool EncodeTo(dynamic_array<uint8_t>& output, int32_t kind, int32_t quality);
    bool EncodeToPNG(dynamic_array<uint8_t>& output) { return EncodeTo(output, 0, 0); }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // What Apply's makeNoLongerReadable does, without an upload.
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }

protected:
    // The stored header values before they are trusted.
    struct StoredHeader
    {
        int32_t width;
        int32_t height;
        int32_t completeImageSize;
        int32_t format;
        int32_t mipCount;
        int32_t imageCount;
        int32_t byteCount;
    };

    MemoryLabel GetPixelDataLabel() const;
    void DeleteGfxTexture();
    void SetDataSizes(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
    void UpdatePowerOfTwo();
    // Empty when the header fits the bytes read (or the stream holding them), else why not.
    EngineString ValidateStoredHeader(const StoredHeader& header) const;
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer, StoredHeader& header);
    void UploadAndRelease(TextureID texture, SharedTextureData* image, int32_t mipCount, uint32_t flags);
    // The main and unscaled images of an upload, each with one reference for the caller.
    void PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& unscaled);
    bool QueueAsyncUpload();

    SharedTextureData* m_TexData;
    int32_t m_TextureDimension;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_TextureFormat;
    int32_t m_GLWidth;
    int32_t m_GLHeight;
    uint32_t m_InitFlags;
    bool m_PowerOfTwo;
    bool m_TextureUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_IsUnreloadable;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    TextureAsyncUploadHandle m_AsyncUploadHandle;
};

// A runtime Texture2D: made under the label, given a runtime instance ID, reset and woken
// with the mode.
Texture2D* CreateTexture2D(int32_t awakeMode, MemoryLabel label);

// The register function of the class (its ancestors first).
void RegisterTexture2DClass();
