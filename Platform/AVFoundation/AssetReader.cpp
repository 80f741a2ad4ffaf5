/*
 * Reads the video frames of a local asset file in order and hands them out as timestamped BGRA
 * pixel buffers. A reader is made for an asset, given a time range and outputs, and then started;
 * each output decodes through its own frame reader. The reader's status governs everything: setup
 * works only while it is unknown, and frames come only while it is reading. Completion, failure
 * and cancelling are final.
 */
#include "Platform/AVFoundation/AssetReader.h"

#include <algorithm>

namespace avfoundation
{
uikit::Class& SampleBuffer::StaticClass()
{
    // The class is defined once, on the first call, and later calls return the same object.
    static uikit::Class& cls = uikit::Class::Define("CMSampleBuffer", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<SampleBuffer>(), nullptr);
    return cls;
}

uikit::Class& AssetReaderTrackOutput::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVAssetReaderTrackOutput", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<AssetReaderTrackOutput>(), nullptr);
    return cls;
}

uikit::Class& AssetReader::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVAssetReader", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<AssetReader>(), nullptr);
    return cls;
}

// The format is stored unchecked; CanAddOutput is what later refuses anything but 32-bit BGRA.
uikit::Ref<AssetReaderTrackOutput> AssetReaderTrackOutput::WithTrack(AssetTrack* track, uint32_t pixelFormat)
{
    if (track == nullptr)
        return nullptr;
    auto output = uikit::New<AssetReaderTrackOutput>();
    output->m_Track = uikit::Ref<AssetTrack>(track);
    output->m_Format = pixelFormat;
    return output;
}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

// Null can mean not started, finished, failed or cancelled, so callers have to look at the
// reader's status to tell which.
uikit::Ref<SampleBuffer> AssetReaderTrackOutput::CopyNextSampleBuffer()
{
    AssetReader* reader = m_Reader;
    if (reader == nullptr || reader->m_Status != kAssetReaderStatusReading || !m_Frames)
        return nullptr;
    uikit::Ref<corevideo::PixelBuffer> image;
    coremedia::Time time;
    bool read = false;
    // Frames before the range start are decoded and dropped; each pass reads one more frame,
    // so the loop ends with the track.
    do
        read = m_Frames->ReadFrame(
        [&](uint32_t width, uint32_t height, size_t& bytesPerRow) -> uint8_t* {
            // Called with the frame's size so that it can be decoded straight into a new pixel
            // buffer. Every pass of the loop makes a fresh one, so a dropped frame's buffer is
            // replaced by the next.
            corevideo::PixelBufferAttributes attributes;
            attributes.pixelFormat = corevideo::kPixelFormat32BGRA;
            attributes.width = width;
            attributes.height = height;
            attributes.openGLESCompatible = true;
            attributes.metalCompatible = true;
            if (corevideo::PixelBufferCreate(width, height, corevideo::kPixelFormat32BGRA, &attributes, image) !=
                    corevideo::kReturnSuccess ||
                !image)
                return nullptr;
            // The row length comes from the buffer because rows may be padded beyond width * 4
            // bytes.
            bytesPerRow = image->BytesPerRow();
            return image->BaseAddress();
        },
        time);
    while (read && coremedia::Compare(time, reader->m_Start) < 0);
    if (!read)
    {
        // The frame reader has to be questioned before it is released below.
        if (m_Frames->Failed())
            reader->Fail(m_Frames->FailureReason());
        else
            reader->m_Status = kAssetReaderStatusCompleted;
        m_Frames.reset();
        return nullptr;
    }
    // Frames past the reader's range end the reading.
    if (coremedia::IsNumeric(reader->m_Duration))
    {
        // The end is exclusive: with start 2 and duration 3, a frame at 4.9 is returned and one at
        // 5.0 ends the reading. A zero or non-numeric duration sets no limit.
        const double end = coremedia::Seconds(reader->m_Start) + coremedia::Seconds(reader->m_Duration);
        if (coremedia::Seconds(time) >= end && coremedia::Seconds(reader->m_Duration) > 0)
        {
            reader->m_Status = kAssetReaderStatusCompleted;
            m_Frames.reset();
            return nullptr;
        }
    }
    return uikit::New<SampleBuffer>(std::move(image), time);
}

// Only the path is checked here; the file is first opened in StartReading. A null asset is treated
// like one without a path.
uikit::Ref<AssetReader> AssetReader::WithAsset(URLAsset* asset, uikit::Ref<uikit::Error>* error)
{
    const std::string path = asset != nullptr ? asset->FilePath() : std::string();
    if (path.empty())
    {
        if (error != nullptr)
        {
            *error = uikit::New<uikit::Error>(kErrorDomain, kErrorOperationNotAllowed, "Operation Not Allowed");
            (*error)->SetLocalizedFailureReason("The asset has no local file to read.");
        }
        return nullptr;
    }
    auto reader = uikit::New<AssetReader>();
    reader->m_Asset = uikit::Ref<URLAsset>(asset);
    reader->m_Path = path;
    return reader;
}

AssetReader::~AssetReader()
{
    // Callers may keep outputs alive longer than the reader, and m_Reader is a plain pointer. Once
    // cleared, CopyNextSampleBuffer returns null.
    for (const uikit::Ref<AssetReaderTrackOutput>& output : m_Outputs)
    {
        output->m_Reader = nullptr;
        output->m_Frames.reset();
    }
}

void AssetReader::SetTimeRange(coremedia::Time start, coremedia::Time duration)
{
    // Later changes are ignored without an error.
    if (m_Status != kAssetReaderStatusUnknown)
        return;
    m_Start = start;
    m_Duration = duration;
}

// The null m_Reader test keeps an output from being added twice or shared between readers.
bool AssetReader::CanAddOutput(const AssetReaderTrackOutput* output) const
{
    return output != nullptr && m_Status == kAssetReaderStatusUnknown && output->m_Reader == nullptr &&
           output->m_Track && output->m_Track->Asset() == m_Asset.Get() &&
           output->m_Track->MediaType() == coremedia::kMediaTypeVideo &&
           output->m_Format == corevideo::kPixelFormat32BGRA;
}

void AssetReader::AddOutput(AssetReaderTrackOutput* output)
{
    if (!CanAddOutput(output))
        return;
    output->m_Reader = this;
    m_Outputs.push_back(uikit::Ref<AssetReaderTrackOutput>(output));
}

bool AssetReader::StartReading()
{
    if (m_Status != kAssetReaderStatusUnknown)
        return false;
    if (m_Outputs.empty())
    {
        // Failing changes the status, so this reader cannot be started again even after an output
        // is added.
        Fail("The reader has no output.");
        return false;
    }
    for (const uikit::Ref<AssetReaderTrackOutput>& output : m_Outputs)
    {
        output->m_Frames = std::make_unique<coremedia::VideoFrameReader>();
        std::string reason;
        if (!output->m_Frames->Open(m_Path, reason))
        {
            // Also releases the frame readers already opened for earlier outputs.
            Fail(reason);
            return false;
        }
    }
    m_Status = kAssetReaderStatusReading;
    return true;
}

void AssetReader::CancelReading()
{
    // A completed or failed status is kept. Cancelling before the start prevents any later start.
    if (m_Status == kAssetReaderStatusReading || m_Status == kAssetReaderStatusUnknown)
        m_Status = kAssetReaderStatusCancelled;
    for (const uikit::Ref<AssetReaderTrackOutput>& output : m_Outputs)
        output->m_Frames.reset();
}

void AssetReader::Fail(const std::string& reason)
{
    m_Status = kAssetReaderStatusFailed;
    m_Error = uikit::New<uikit::Error>(kErrorDomain, kErrorDecodeFailed, "Cannot Decode");
    // Done before the frame readers are released, since the reason may be text owned by one of
    // them.
    m_Error->SetLocalizedFailureReason(reason);
    for (const uikit::Ref<AssetReaderTrackOutput>& output : m_Outputs)
        output->m_Frames.reset();
}
} // namespace avfoundation
