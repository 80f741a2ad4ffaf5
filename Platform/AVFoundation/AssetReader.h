#pragma once

#include <cstdint>
#include <memory>

#include "Platform/AVFoundation/MediaAssets.h"
#include "Platform/CoreVideo/CoreVideo.h"

// Reading an asset's video frames in presentation order, each a sample buffer holding a
// BGRA pixel buffer (converted from the track's own format). Main thread.
namespace avfoundation
{
class SampleBuffer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(SampleBuffer)
public:
    SampleBuffer() = default;
    SampleBuffer(uikit::Ref<corevideo::PixelBuffer> image, coremedia::Time time)
        : m_Image(std::move(image)), m_Time(time)
    {
    }
    corevideo::PixelBuffer* ImageBuffer() const { return m_Image.Get(); }
    const coremedia::Time& PresentationTimeStamp() const { return m_Time; }

private:
    uikit::Ref<corevideo::PixelBuffer> m_Image;
    coremedia::Time m_Time;
};

class AssetReader;

class AssetReaderTrackOutput : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AssetReaderTrackOutput)
public:
    AssetReaderTrackOutput() = default;
    ~AssetReaderTrackOutput() override;
    // pixelFormat: the output's pixel format (only 32-bit BGRA is offered).
    static uikit::Ref<AssetReaderTrackOutput> WithTrack(AssetTrack* track, uint32_t pixelFormat);

    AssetTrack* Track() const { return m_Track.Get(); }
    uint32_t PixelFormat() const { return m_Format; }
    bool AlwaysCopiesSampleData() const { return m_AlwaysCopies; }
    void SetAlwaysCopiesSampleData(bool copies) { m_AlwaysCopies = copies; }
    // The next frame; null at the end of the track or the reader's time range, on an
    // error, or while its reader is not reading.
    uikit::Ref<SampleBuffer> CopyNextSampleBuffer();

private:
    friend class AssetReader;
    uikit::Ref<AssetTrack> m_Track;
    uint32_t m_Format = 0;
    bool m_AlwaysCopies = true;
    AssetReader* m_Reader = nullptr; // the reader owns its outputs
    std::unique_ptr<coremedia::VideoFrameReader> m_Frames;
};

enum : int64_t
{
    kAssetReaderStatusUnknown = 0,
    kAssetReaderStatusReading = 1,
    kAssetReaderStatusCompleted = 2,
    kAssetReaderStatusFailed = 3,
    kAssetReaderStatusCancelled = 4,
};

class AssetReader : public uikit::Object
{
    UIKIT_OBJECT_CLASS(AssetReader)
public:
    AssetReader() = default;
    ~AssetReader() override;
    // Null, with the error, for an asset without a readable file.
    static uikit::Ref<AssetReader> WithAsset(URLAsset* asset, uikit::Ref<uikit::Error>* error);

    URLAsset* Asset() const { return m_Asset.Get(); }
    void SetTimeRange(coremedia::Time start, coremedia::Time duration);
    // An output of a video track of this asset in BGRA, added before reading starts.
    bool CanAddOutput(const AssetReaderTrackOutput* output) const;
    void AddOutput(AssetReaderTrackOutput* output);
    bool StartReading();
    void CancelReading();
    int64_t Status() const { return m_Status; }
    uikit::Error* GetError() const { return m_Error.Get(); }

private:
    friend class AssetReaderTrackOutput;
    void Fail(const std::string& reason);

    uikit::Ref<URLAsset> m_Asset;
    std::string m_Path;
    coremedia::Time m_Start = coremedia::kTimeZero;
    coremedia::Time m_Duration = coremedia::kTimeInvalid;
    std::vector<uikit::Ref<AssetReaderTrackOutput>> m_Outputs;
    int64_t m_Status = kAssetReaderStatusUnknown;
    uikit::Ref<uikit::Error> m_Error;
};
} // namespace avfoundation
