/*
 * Turns the bytes of a sound file into interleaved 32-bit float samples and writes samples back as
 * 16-bit WAV images. DetectSoundType reads signatures, and DecodeSound picks a decoder by its
 * answer or by the caller's suggestion. The decoders check channel count and rate against the
 * kit's limits and grow their output by what was really decoded. MpegStreamDecoder is the one part
 * that keeps state between calls: DecodeMpeg makes a temporary one and feeds it once, while a
 * download keeps its own and feeds it piece by piece.
 */
#include "Platform/FMOD/SoundDecoding.h"

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/FMOD/SoundKit.h"

namespace FMOD
{
namespace
{
// Puts four bytes together lowest first, so it works at any alignment and on any host byte order:
// 44 AC 00 00 gives 44100. The caller has to make sure that four bytes are there.
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The reverse of ReadU32, lowest byte first: 36 is stored as 24 00 00 00 in hexadecimal.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Format tags of the "fmt " chunk: integer samples, float samples, and the extended form whose
// real tag stands further on in the chunk.
constexpr uint16_t kWavePCM = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveExtensible = 0xFFFE;

// Memory reader for the Vorbis decoder.
struct MemoryStream
{
    // Borrowed from the caller: the bytes must stay in place until ov_clear has run.
    const uint8_t* data;
    size_t size;
    // Stays between 0 and size: MemoryRead moves it by what it copied and MemorySeek refuses
    // targets outside.
    size_t position;
};

// Works like fread and hands out whole items only: with 10 bytes left, a request for 5 items of 4
// bytes copies 8 bytes and returns 2. At the end it returns 0.
size_t MemoryRead(void* buffer, size_t size, size_t count, void* source)
{
    MemoryStream& stream = *static_cast<MemoryStream*>(source);
    // An item size of zero would divide by zero below.
    if (size == 0)
        return 0;
    const size_t left = stream.size - stream.position;
    const size_t items = std::min(count, left / size);
    std::memcpy(buffer, stream.data + stream.position, items * size);
    stream.position += items * size;
    return items;
}

// Works like fseek: 0 on success, -1 for an unknown origin or a target outside the data, and then
// the position stays as it was.
int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryStream& stream = *static_cast<MemoryStream*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(stream.position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(stream.size);
    else if (whence != SEEK_SET)
        return -1;
    // A target equal to size is allowed, since the Vorbis library seeks to the end to learn the
    // length of the stream.
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(stream.size))
        return -1;
    stream.position = static_cast<size_t>(target);
    return 0;
}

long MemoryTell(void* source)
{
    return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}
} // namespace

namespace
{
// An MPEG audio frame header: the sync bits, a version and layer that exist, a bit rate
// index that is neither free nor bad, a sample rate index that is not reserved.
bool IsMpegFrameHeader(const uint8_t* p)
{
    // The sync mark is eleven set bits: the whole first byte and the top three bits of the second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    // For FF FB 90 this gives version 3, layer 1, bit rate index 9 and rate index 0, which passes.
    // Only three bytes are read here, though callers check for four.
    const int version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3;
    const int bitrate = p[2] >> 4, rate = (p[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

// The four-character channel tags of MOD files at offset 1080.
bool IsModSignature(const uint8_t* p)
{
    static const char* const kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "4CHN", "6CHN", "8CHN", "FLT4", "FLT8",
                                        "CD81", "OKTA", "OCTA"};
    for (const char* tag : kTags)
        if (std::memcmp(p, tag, 4) == 0)
            return true;
    // Modules with more channels write the count as two digits, as in "16CH" or "32CN".
    const bool digits = p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9';
    return digits && ((p[2] == 'C' && p[3] == 'H') || (p[2] == 'C' && p[3] == 'N'));
}

// The types DecodeSound takes on the caller's word when the bytes show no signature.
bool IsTrackerType(int type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_XM || type == FMOD_SOUND_TYPE_S3M ||
           type == FMOD_SOUND_TYPE_MOD;
}
} // namespace

// Goes from the distinctive signatures to the weak ones: an MPEG frame header is only a few bits
// and could match by chance, so it is tried last. Each test checks the size before it touches the
// bytes, so empty or very short data comes out as unknown.
int DetectSoundType(const uint8_t* data, size_t size)
{
    // "RIFF" alone is not enough, because other kinds of file use the same container; bytes 4 to 7
    // are a size and are not looked at.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return FMOD_SOUND_TYPE_WAV;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0)
        return FMOD_SOUND_TYPE_OGGVORBIS;
    if (size >= 17 && std::memcmp(data, "Extended Module: ", 17) == 0)
        return FMOD_SOUND_TYPE_XM;
    if (size >= 4 && std::memcmp(data, "IMPM", 4) == 0)
        return FMOD_SOUND_TYPE_IT;
    if (size >= 48 && std::memcmp(data + 44, "SCRM", 4) == 0)
        return FMOD_SOUND_TYPE_S3M;
    // The tag is four bytes at offset 1080, so 1084 bytes are the least that can be tested.
    if (size >= 1084 && IsModSignature(data + 1080))
        return FMOD_SOUND_TYPE_MOD;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
        return FMOD_SOUND_TYPE_MPEG;
    if (size >= 4 && IsMpegFrameHeader(data))
        return FMOD_SOUND_TYPE_MPEG;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

int DecodeWav(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames)
{
    return DecodeWavFrames(data, size, out, 0, maxFrames, nullptr);
}

// Walks the chunks first, then checks the layout, and only then writes to out, so a refused file
// leaves out untouched. A firstFrame at or past the end of what is there is no error: the result
// is FMOD_OK with the layout set and no samples.
int DecodeWavFrames(const uint8_t* data, size_t size, DecodedAudio& out, size_t firstFrame, size_t maxFrames,
                    size_t* claimedFrames)
{
    if (DetectSoundType(data, size) != FMOD_SOUND_TYPE_WAV)
        return FMOD_ERR_FORMAT;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t frequency = 0;
    bool haveFormat = false;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    size_t claimedBytes = 0;
    // The first chunk follows "RIFF", the size field and "WAVE"; the type check above proved that
    // these 12 bytes exist.
    size_t offset = 12;
    // Chunks: id, size, body padded to an even length. A chunk claiming more than is
    // left is cut to what is there (the data chunk of a file still being written).
    while (offset + 8 <= size)
    {
        const uint8_t* chunk = data + offset;
        const size_t left = size - offset - 8;
        const size_t chunkSize = std::min<size_t>(ReadU32(chunk + 4), left);
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The fields read below take up the first 16 bytes of the body.
            if (chunkSize < 16)
                return FMOD_ERR_FORMAT;
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            frequency = ReadU32(chunk + 12);
            blockAlign = ReadU16(chunk + 20);
            bits = ReadU16(chunk + 22);
            if (format == kWaveExtensible)
            {
                // The extended body is 40 bytes long, with the sub-format identity in its last 16.
                if (chunkSize < 40)
                    return FMOD_ERR_FORMAT;
                format = ReadU16(chunk + 8 + 24); // the sub-format's first two bytes
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0 && samples == nullptr)
        {
            // Only the first data chunk counts; a later one is skipped like an unknown chunk.
            samples = chunk + 8;
            sampleBytes = chunkSize;
            // Keeps the size as written, not cut to what is there, so a caller can tell how much
            // is still to come.
            claimedBytes = ReadU32(chunk + 4);
        }
        // A 5-byte body moves on by 8 + 5 + 1 = 14. The padding may carry offset one past the end,
        // which the loop condition takes care of.
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat || samples == nullptr)
        return FMOD_ERR_FORMAT;
    // Beyond the limits, this also keeps frameBytes from being zero in the divisions below.
    if (channels < 1 || channels > kMaxDecodedChannels || frequency < kMinDecodedFrequency ||
        frequency > kMaxDecodedFrequency)
        return FMOD_ERR_FORMAT;
    const bool integer = format == kWavePCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == kWaveFloat && bits == 32;
    if (!integer && !floating)
        return FMOD_ERR_FORMAT;
    const size_t bytesPerSample = bits / 8;
    const size_t frameBytes = bytesPerSample * channels;
    // Samples have to be packed without gaps: 24-bit stereo needs 3 x 2 = 6 bytes a frame, so
    // 24-bit samples in 32-bit slots are refused.
    if (blockAlign != frameBytes)
        return FMOD_ERR_FORMAT;
    // A frame that is only partly there is left out: 10 bytes at 4 a frame make 2 frames.
    const size_t present = sampleBytes / frameBytes;
    const size_t frames = firstFrame < present ? std::min(present - firstFrame, maxFrames) : 0;
    if (claimedFrames != nullptr)
        *claimedFrames = claimedBytes / frameBytes;

    out.channels = channels;
    out.frequency = static_cast<int>(frequency);
    out.samples.resize(frames * channels);
    const uint8_t* first = samples + firstFrame * frameBytes;
    for (size_t i = 0; i < frames * channels; ++i)
    {
        const uint8_t* s = first + i * bytesPerSample;
        float value = 0.0f;
        // The scales bring each format to -1..1. Bytes of 8-bit sound are unsigned with 128 as
        // silence, so 0 becomes -1.0. A 24-bit value is placed in the top three bytes of 32 bits
        // and shifted down again to carry its sign: 00 00 80 becomes -8388608 and so -1.0.
        if (floating)
        {
            std::memcpy(&value, s, 4);
            // A NaN is the one value not equal to itself; it is turned into silence here.
            if (!(value == value))
                value = 0.0f;
        }
        else if (bits == 8)
            value = (static_cast<int>(s[0]) - 128) / 128.0f;
        else if (bits == 16)
            value = static_cast<int16_t>(ReadU16(s)) / 32768.0f;
        else if (bits == 24)
            value = static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(s[0]) << 8) |
                                                            (static_cast<uint32_t>(s[1]) << 16) |
                                                            (static_cast<uint32_t>(s[2]) << 24)) >>
                                       8) /
                    8388608.0f;
        else
            value = static_cast<float>(static_cast<int32_t>(ReadU32(s))) / 2147483648.0f;
        out.samples[i] = value;
    }
    return FMOD_OK;
}

// A stream that does not open, or whose layout is refused, leaves out untouched. Once the stream
// is open, each way out goes through ov_clear, which frees what the library holds.
int DecodeOggVorbis(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames)
{
    if (DetectSoundType(data, size) != FMOD_SOUND_TYPE_OGGVORBIS)
        return FMOD_ERR_FORMAT;
    MemoryStream stream{data, size, 0};
    OggVorbis_File file;
    // The close callback is null because the bytes belong to the caller.
    const ov_callbacks callbacks = {&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
        return FMOD_ERR_FORMAT;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxDecodedChannels ||
        info->rate < kMinDecodedFrequency || info->rate > kMaxDecodedFrequency)
    {
        ov_clear(&file);
        return FMOD_ERR_FORMAT;
    }
    out.channels = info->channels;
    out.frequency = static_cast<int>(info->rate);
    out.samples.clear();
    // Grown by what the decoder really returns, never by the stream's claimed length.
    int section = 0;
    size_t frames = 0;
    int result = FMOD_OK;
    while (frames < maxFrames)
    {
        float** pcm = nullptr;
        // Returns a frame count, not bytes, with one array per channel that belongs to the
        // decoder; the samples are copied out before the next read.
        const long got = ov_read_float(&file, &pcm, static_cast<int>(std::min<size_t>(4096, maxFrames - frames)),
                                       &section);
        // The end of the stream. A stream with no audio at all therefore gives FMOD_OK and no
        // samples.
        if (got == 0)
            break;
        if (got < 0)
        {
            // A hole is a gap in the data, and the decoder goes on after it.
            if (got == OV_HOLE)
                continue;
            // A stream that breaks in the middle keeps the frames already decoded; it is an error
            // only when there are none.
            result = frames > 0 ? FMOD_OK : FMOD_ERR_FORMAT;
            break;
        }
        // A chained stream may change its channel count: keep the first layout.
        const vorbis_info* now = ov_info(&file, section);
        if (now == nullptr || now->channels != out.channels)
            break;
        const size_t base = out.samples.size();
        out.samples.resize(base + static_cast<size_t>(got) * out.channels);
        // From one array per channel to interleaved: in stereo, frame 3 of channel 1 lands at base
        // + 7.
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < out.channels; ++c)
                out.samples[base + static_cast<size_t>(f) * out.channels + c] = pcm[c][f];
        frames += static_cast<size_t>(got);
    }
    ov_clear(&file);
    return result;
}

// If any step fails m_Handle stays null, and Feed then answers FMOD_ERR_MEMORY.
MpegStreamDecoder::MpegStreamDecoder()
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return;
    // Quiet, float output at whatever rate and channel count the stream has; junk before
    // the first frame is skipped up to a bound, as the kit's MPEG search does.
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, 65536, 0.0);
    // Clears the formats the library would choose from, then allows float alone at each rate it
    // knows; Feed reads its block as floats and relies on this.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle) != MPG123_OK)
    {
        mpg123_delete(handle);
        return;
    }
    m_Handle = handle;
}

MpegStreamDecoder::~MpegStreamDecoder()
{
    if (m_Handle != nullptr)
        mpg123_delete(static_cast<mpg123_handle*>(m_Handle));
}

// Goes round handing in a slice and taking out up to one block, until the input is used up,
// maxFrames is reached or the stream ends. When maxFrames is reached first, the rest of data is
// not handed to the decoder.
int MpegStreamDecoder::Feed(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames)
{
    if (m_Handle == nullptr)
        return FMOD_ERR_MEMORY;
    if (m_Ended)
        return FMOD_ERR_FORMAT;
    mpg123_handle* handle = static_cast<mpg123_handle*>(m_Handle);
    // Fed in slices so that no call is handed more than the decoder buffers at once.
    constexpr size_t kFeedBytes = 16384;
    size_t fed = 0, added = 0;
    std::vector<float> block(8192);
    while (added < maxFrames)
    {
        size_t done = 0;
        const size_t slice = std::min(kFeedBytes, size - fed);
        // With nothing left to feed, a null input of size zero still draws out sound decoded from
        // earlier bytes.
        const int status = mpg123_decode(handle, slice > 0 ? data + fed : nullptr, slice,
                                         reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float),
                                         &done);
        fed += slice;
        if (status == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            // Zero channels means that no layout has been seen yet, so the first one is not a
            // change.
            const bool changed = m_Channels != 0 && (channels != m_Channels || rate != m_Frequency);
            const bool refused = channels < 1 || channels > kMaxDecodedChannels || rate < kMinDecodedFrequency ||
                                 rate > kMaxDecodedFrequency || encoding != MPG123_ENC_FLOAT_32;
            if (changed || refused)
            {
                m_Ended = true;
                break;
            }
            m_Channels = channels;
            m_Frequency = static_cast<int>(rate);
            // The layout is written to out only when the decoder announces it, which is at the
            // stream's first frame. A caller that passes a fresh out to a later Feed has to fill
            // in channels and frequency itself.
            out.channels = channels;
            out.frequency = m_Frequency;
        }
        if (done > 0 && m_Channels > 0)
        {
            // done counts bytes: 9216 bytes of stereo float are 9216 / 4 / 2 = 1152 frames. Frames
            // of this block beyond maxFrames are dropped.
            const size_t frames =
                std::min(done / sizeof(float) / static_cast<size_t>(m_Channels), maxFrames - added);
            const size_t base = out.samples.size();
            out.samples.resize(base + frames * static_cast<size_t>(m_Channels));
            for (size_t i = 0; i < frames * static_cast<size_t>(m_Channels); ++i)
                out.samples[base + i] = std::isfinite(block[i]) ? block[i] : 0.0f;
            added += frames;
        }
        if (status == MPG123_ERR || status == MPG123_DONE)
        {
            m_Ended = true;
            break;
        }
        // Nothing fed and nothing out: the decoder has nothing left to give until more comes.
        if (slice == 0 && done == 0 && status != MPG123_NEW_FORMAT)
            break;
        if (status == MPG123_NEED_MORE && fed >= size)
            break;
    }
    // Frames that came before the end are still reported as FMOD_OK; the next Feed is the one that
    // answers FMOD_ERR_FORMAT.
    return m_Ended && added == 0 ? FMOD_ERR_FORMAT : FMOD_OK;
}

int DecodeMpeg(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames)
{
    out = DecodedAudio();
    MpegStreamDecoder decoder;
    const int result = decoder.Feed(data, size, out, maxFrames);
    if (result == FMOD_ERR_MEMORY)
        return result;
    // Feed also returns FMOD_OK when the bytes held no whole frame, so success is judged by
    // whether there are samples.
    if (decoder.GetChannels() == 0 || out.samples.empty())
    {
        out = DecodedAudio();
        return FMOD_ERR_FORMAT;
    }
    return FMOD_OK;
}

// Plays the module through the library in stereo blocks until it ends or the limit is reached.
// Data the library cannot load and a module that renders nothing both give FMOD_ERR_FORMAT with an
// empty out.
int DecodeTracker(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames)
{
    out = DecodedAudio();
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, &openmpt_log_func_silent, nullptr,
                                                                 &openmpt_error_func_ignore, nullptr, &error, nullptr,
                                                                 nullptr);
    if (module == nullptr)
        return FMOD_ERR_FORMAT;
    openmpt_module_set_repeat_count(module, 0);
    // 44100 x 600 is 26460000 frames, whatever larger number the caller allows.
    const size_t limit = std::min(maxFrames, static_cast<size_t>(kTrackerRenderFrequency) * kMaxTrackerSeconds);
    out.channels = 2;
    out.frequency = kTrackerRenderFrequency;
    std::vector<float> block(2 * 4096);
    while (out.FrameCount() < limit)
    {
        const size_t ask = std::min<size_t>(4096, limit - out.FrameCount());
        const size_t got = openmpt_module_read_interleaved_float_stereo(module, kTrackerRenderFrequency, ask, block.data());
        if (got == 0)
            break;
        const size_t base = out.samples.size();
        out.samples.resize(base + got * 2);
        // Many voices added together can pass full scale, so the result is clamped; values that
        // are not finite become silence.
        for (size_t i = 0; i < got * 2; ++i)
            out.samples[base + i] = std::isfinite(block[i]) ? std::clamp(block[i], -1.0f, 1.0f) : 0.0f;
    }
    openmpt_module_destroy(module);
    if (out.samples.empty())
    {
        out = DecodedAudio();
        return FMOD_ERR_FORMAT;
    }
    return FMOD_OK;
}

int DecodeArrivedFrames(const uint8_t* data, size_t size, int type, DecodedAudio& out, size_t firstFrame,
                        size_t maxFrames, size_t* claimedFrames)
{
    if (claimedFrames != nullptr)
        *claimedFrames = 0;
    if (type == FMOD_SOUND_TYPE_WAV)
        return DecodeWavFrames(data, size, out, firstFrame, maxFrames, claimedFrames);
    if (type != FMOD_SOUND_TYPE_MPEG)
        return FMOD_ERR_FORMAT;
    // Whole frames decode alike whatever follows them: the frames before firstFrame are
    // decoded again and dropped.
    const size_t until = maxFrames > static_cast<size_t>(-1) - firstFrame ? static_cast<size_t>(-1) : firstFrame + maxFrames;
    const int result = DecodeMpeg(data, size, out, until);
    if (result != FMOD_OK)
        return result;
    // When fewer than firstFrame frames decode, all of them are dropped and the result is FMOD_OK
    // with no samples.
    const size_t drop = std::min(firstFrame, out.FrameCount()) * static_cast<size_t>(out.channels);
    out.samples.erase(out.samples.begin(), out.samples.begin() + static_cast<std::ptrdiff_t>(drop));
    return FMOD_OK;
}

int DecodeSound(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames, int suggestedType)
{
    int type = DetectSoundType(data, size);
    // A signature in the bytes beats the suggestion. WAV and Ogg Vorbis are not taken as
    // suggestions because their decoders insist on the signature anyway.
    if (type == FMOD_SOUND_TYPE_UNKNOWN && (suggestedType == FMOD_SOUND_TYPE_MPEG || IsTrackerType(suggestedType)))
        type = suggestedType;
    switch (type)
    {
    case FMOD_SOUND_TYPE_WAV:
        return DecodeWav(data, size, out, maxFrames);
    case FMOD_SOUND_TYPE_OGGVORBIS:
        return DecodeOggVorbis(data, size, out, maxFrames);
    case FMOD_SOUND_TYPE_MPEG:
        return DecodeMpeg(data, size, out, maxFrames);
    case FMOD_SOUND_TYPE_IT:
    case FMOD_SOUND_TYPE_XM:
    case FMOD_SOUND_TYPE_S3M:
    case FMOD_SOUND_TYPE_MOD:
        return DecodeTracker(data, size, out, maxFrames);
    default:
        return FMOD_ERR_FORMAT;
    }
}

// Fills the 44 bytes in front of 16-bit samples: 12 for the RIFF start, 24 for the "fmt " chunk
// and 8 for the head of the data chunk.
void WriteWavHeader(uint8_t header[44], int channels, int frequency, uint32_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    PutU32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, kWavePCM);
    PutU16(header + 22, static_cast<uint16_t>(channels));
    PutU32(header + 24, static_cast<uint32_t>(frequency));
    // Bytes per second: 48000 Hz stereo gives 48000 x 2 x 2 = 192000.
    PutU32(header + 28, static_cast<uint32_t>(frequency * channels * 2));
    PutU16(header + 32, static_cast<uint16_t>(channels * 2));
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
}

std::vector<uint8_t> EncodeWav16(const DecodedAudio& audio)
{
    std::vector<uint8_t> bytes(44 + audio.samples.size() * 2);
    WriteWavHeader(bytes.data(), audio.channels, audio.frequency, static_cast<uint32_t>(audio.samples.size() * 2));
    for (size_t i = 0; i < audio.samples.size(); ++i)
    {
        // Clamped before the cast, since a float outside the range of int16_t has no defined
        // result there; 1.0 becomes 32767 and -1.0 becomes -32767.
        const float v = std::clamp(audio.samples[i], -1.0f, 1.0f);
        PutU16(bytes.data() + 44 + i * 2, static_cast<uint16_t>(static_cast<int16_t>(v * 32767.0f)));
    }
    return bytes;
}
} // namespace FMOD
