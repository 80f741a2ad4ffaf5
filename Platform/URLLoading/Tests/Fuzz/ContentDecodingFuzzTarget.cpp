#include "Platform/URLLoading/Tests/Fuzz/ContentDecodingFuzzTarget.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/URLLoading/ContentDecoding.h"

namespace
{
// What a decoding handed on: its length and checksum, so that a body that expands a
// thousandfold is compared without being kept.
struct DecodedSummary
{
    uint64_t length = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
};

bool SummariseDecoded(void* user, const uint8_t* bytes, size_t length)
{
    if (length == 0 || length > uikit::ContentDecoder::kOutputStepBytes)
        std::abort(); // pieces are never empty and never above the step
    DecodedSummary& summary = *static_cast<DecodedSummary*>(user);
    summary.length += length;
    summary.crc = crc32(summary.crc, bytes, static_cast<uInt>(length));
    return true;
}

struct Outcome
{
    DecodedSummary decoded;
    bool corrupt = false;
    bool finished = false;
};

Outcome Decode(uikit::ContentCoding coding, const uint8_t* body, size_t size, size_t piece)
{
    Outcome outcome;
    uikit::ContentDecoder decoder(coding);
    for (size_t at = 0; at < size && !outcome.corrupt; at += piece)
    {
        const size_t length = std::min(piece, size - at);
        outcome.corrupt = decoder.Feed(body + at, length, &SummariseDecoded, &outcome.decoded) ==
                          uikit::ContentDecoder::Result::kCorrupt;
    }
    outcome.finished = decoder.Finish();
    if (decoder.DecodedBytes() != outcome.decoded.length)
        std::abort();
    return outcome;
}
} // namespace

void ContentDecodingFuzzInitialize() {}

int ContentDecodingFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uikit::ContentCoding codings[] = {uikit::ContentCoding::kGzip, uikit::ContentCoding::kDeflate,
                                            uikit::ContentCoding::kIdentity};
    const uikit::ContentCoding coding = codings[data[0] % 3];
    const size_t piece = static_cast<size_t>(data[1]) + 1;
    const uint8_t* body = data + 2;
    const size_t length = size - 2;
    const Outcome whole = Decode(coding, body, length, length > 0 ? length : 1);
    const Outcome pieces = Decode(coding, body, length, piece);
    if (whole.corrupt != pieces.corrupt || whole.finished != pieces.finished)
        std::abort();
    // A body that decodes gives the same bytes however it arrives.
    if (!whole.corrupt && (whole.decoded.length != pieces.decoded.length || whole.decoded.crc != pieces.decoded.crc))
        std::abort();
    if (whole.corrupt && whole.finished)
        std::abort(); // a body that did not decode never ends well
    if (coding == uikit::ContentCoding::kIdentity && (whole.decoded.length != length || !whole.finished))
        std::abort();
    return 0;
}
