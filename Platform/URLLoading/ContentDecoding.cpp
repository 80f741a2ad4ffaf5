#include "Platform/URLLoading/ContentDecoding.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Foundation/FoundationText.h"

namespace uikit
{
const char* const kAcceptedContentCodings = "gzip, deflate";

namespace
{
constexpr int kGzipWindowBits = 15 + 16; // zlib reads the gzip wrapper and checks its CRC
constexpr int kZlibWindowBits = 15;
constexpr int kBareDeflateWindowBits = -15;

std::string_view TrimmedToken(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A zlib stream starts with a header whose method is deflate and whose two bytes are a
// multiple of 31; a bare deflate stream almost never does.
bool StartsZlibStream(uint8_t first, uint8_t second)
{
    return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}
} // namespace

std::optional<ContentCoding> ContentCodingOf(std::string_view contentEncoding)
{
    std::vector<std::string_view> codings;
    size_t at = 0;
    while (at <= contentEncoding.size())
    {
        const size_t comma = contentEncoding.find(',', at);
        const size_t end = comma == std::string_view::npos ? contentEncoding.size() : comma;
        const std::string_view token = TrimmedToken(contentEncoding.substr(at, end - at));
        if (!token.empty() && !foundation::EqualsIgnoringASCIICase(token, "identity"))
            codings.push_back(token);
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    if (codings.empty())
        return ContentCoding::kIdentity;
    if (codings.size() > 1)
        return std::nullopt;
    if (foundation::EqualsIgnoringASCIICase(codings[0], "gzip") ||
        foundation::EqualsIgnoringASCIICase(codings[0], "x-gzip"))
        return ContentCoding::kGzip;
    if (foundation::EqualsIgnoringASCIICase(codings[0], "deflate"))
        return ContentCoding::kDeflate;
    return std::nullopt;
}

struct ContentDecoder::Stream
{
    z_stream z = {};
    bool open = false;
    uint8_t out[kOutputStepBytes];
    // Set when another gzip member began after one ended: bytes that turn out to be no
    // member are what some servers append, and are ignored.
    bool maybeTrailing = false;
    uint64_t memberOutput = 0;
    // Bytes that were no member came after the end: the rest of the body is ignored too.
    bool ignoreRest = false;

    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

ContentDecoder::ContentDecoder(ContentCoding coding) : m_Coding(coding) {}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Start(const uint8_t* first, size_t length)
{
    int windowBits = kGzipWindowBits;
    if (m_Coding == ContentCoding::kDeflate)
        windowBits = length >= 2 && StartsZlibStream(first[0], first[1]) ? kZlibWindowBits : kBareDeflateWindowBits;
    m_Stream = std::make_unique<Stream>();
    if (inflateInit2(&m_Stream->z, windowBits) != Z_OK)
    {
        m_Stream.reset();
        return false;
    }
    m_Stream->open = true;
    m_Started = true;
    return true;
}

ContentDecoder::Result ContentDecoder::Feed(const uint8_t* bytes, size_t length, Sink sink, void* user)
{
    if (m_Failed)
        return Result::kCorrupt;
    if (length == 0 || bytes == nullptr)
        return Result::kMore;
    m_SawInput = true;
    if (m_Coding == ContentCoding::kIdentity)
    {
        for (size_t at = 0; at < length; at += kOutputStepBytes)
        {
            const size_t step = std::min(kOutputStepBytes, length - at);
            m_Decoded += step;
            if (!sink(user, bytes + at, step))
                return Result::kStopped;
        }
        return Result::kMore;
    }
    if (!m_Started)
    {
        // A deflate body's kind shows in its first two bytes, which may come apart; a gzip
        // body's wrapper is zlib's to read.
        uint8_t firstTwo[2] = {0, 0};
        if (m_Coding == ContentCoding::kDeflate)
        {
            if (!m_HeldByte && length == 1)
            {
                m_HeldByte = bytes[0];
                return Result::kMore;
            }
            firstTwo[0] = m_HeldByte ? *m_HeldByte : bytes[0];
            firstTwo[1] = m_HeldByte ? bytes[0] : bytes[1];
        }
        if (!Start(firstTwo, 2))
        {
            m_Failed = true;
            return Result::kCorrupt;
        }
        if (m_HeldByte)
        {
            const uint8_t held = *m_HeldByte;
            m_HeldByte.reset();
            const Result result = Inflate(&held, 1, sink, user);
            if (result != Result::kMore)
                return result;
        }
    }
    return Inflate(bytes, length, sink, user);
}

ContentDecoder::Result ContentDecoder::Inflate(const uint8_t* bytes, size_t length, Sink sink, void* user)
{
    Stream& s = *m_Stream;
    // zlib counts in 32 bits: a larger piece goes in parts.
    while (length > 0)
    {
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        s.z.next_in = const_cast<Bytef*>(bytes);
        s.z.avail_in = piece;
        bytes += piece;
        length -= piece;
        for (;;)
        {
            if (m_Ended)
            {
                if (s.z.avail_in == 0)
                    break;
                // A gzip body may hold several members in a row; anything else after the
                // end is ignored, and so is everything after that.
                if (s.ignoreRest || m_Coding != ContentCoding::kGzip || s.z.next_in[0] != 0x1F ||
                    inflateReset(&s.z) != Z_OK)
                {
                    s.ignoreRest = true;
                    s.z.avail_in = 0;
                    break;
                }
                m_Ended = false;
                s.maybeTrailing = true;
                s.memberOutput = 0;
            }
            s.z.next_out = s.out;
            s.z.avail_out = static_cast<uInt>(kOutputStepBytes);
            const int status = inflate(&s.z, Z_NO_FLUSH);
            const size_t produced = kOutputStepBytes - s.z.avail_out;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            {
                if (s.maybeTrailing && s.memberOutput == 0 && produced == 0)
                {
                    // Not a member after all: the body ended with the last one.
                    m_Ended = true;
                    s.ignoreRest = true;
                    s.z.avail_in = 0;
                    break;
                }
                m_Failed = true;
                return Result::kCorrupt;
            }
            if (produced > 0)
            {
                s.memberOutput += produced;
                m_Decoded += produced;
                if (!sink(user, s.out, produced))
                {
                    m_Failed = true;
                    return Result::kStopped;
                }
            }
            if (status == Z_STREAM_END)
            {
                m_Ended = true;
                s.maybeTrailing = false;
                continue;
            }
            // zlib stopped because the piece is taken (wait for more bytes) or because the
            // step is full (it may hold more output: go round again until it has none).
            if (s.z.avail_out > 0 || status == Z_BUF_ERROR)
                break;
        }
    }
    return Result::kMore;
}

bool ContentDecoder::Finish() const
{
    if (m_Failed)
        return false;
    if (!m_SawInput || m_Coding == ContentCoding::kIdentity || m_Ended)
        return true;
    // Bytes after a gzip member that began another but gave nothing yet are trailing bytes.
    return m_Stream != nullptr && m_Stream->maybeTrailing && m_Stream->memberOutput == 0;
}
} // namespace uikit
