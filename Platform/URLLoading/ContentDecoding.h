#pragma once

// Bodies a server sends with a content coding: the layer asks for gzip and deflate, as the
// platform's URL loading does, and decodes them as they arrive, so that a delegate sees the
// body the server compressed. Everything here comes from the server: the decoder works in
// steps of a fixed size and allocates nothing by what the data claims.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace uikit
{
enum class ContentCoding
{
    kIdentity,
    kGzip,    // "gzip", "x-gzip": one member or several in a row
    kDeflate, // "deflate": a zlib stream, or a bare deflate stream as some servers send
};

// The "Accept-Encoding" sent with every request that names none of its own.
extern const char* const kAcceptedContentCodings; // "gzip, deflate"

// The coding a "Content-Encoding" value names: identity for none, "identity" or only
// commas and spaces; nullopt for a coding the layer does not decode (or several stacked),
// whose body is handed over as received.
std::optional<ContentCoding> ContentCodingOf(std::string_view contentEncoding);

// Decodes one body in the order its bytes arrive.
class ContentDecoder
{
public:
    // What the decoded bytes go to: false stops the decoding (the transfer was cancelled).
    // The bytes are valid during the call only.
    using Sink = bool (*)(void* user, const uint8_t* bytes, size_t length);
    // The decoded bytes are handed on in pieces of at most this many bytes.
    static constexpr size_t kOutputStepBytes = 64 * 1024;

    explicit ContentDecoder(ContentCoding coding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    enum class Result
    {
        kMore,      // fed; more may come
        kStopped,   // the sink said stop
        kCorrupt,   // the bytes are not of the coding
    };
    // Decodes the next bytes of the body. After kCorrupt or kStopped nothing more is decoded.
    Result Feed(const uint8_t* bytes, size_t length, Sink sink, void* user);
    // The body ended: true when it was empty or its coded stream ended whole. Bytes after
    // the end of the stream are ignored.
    bool Finish() const;
    // Decoded bytes handed on so far.
    uint64_t DecodedBytes() const { return m_Decoded; }

private:
    struct Stream;
    Result Inflate(const uint8_t* bytes, size_t length, Sink sink, void* user);
    bool Start(const uint8_t* first, size_t length);

    ContentCoding m_Coding;
    std::unique_ptr<Stream> m_Stream;
    bool m_Started = false;
    bool m_Ended = false;
    bool m_Failed = false;
    bool m_SawInput = false;
    // A deflate body's first byte, kept until the second tells a zlib stream from a bare one.
    std::optional<uint8_t> m_HeldByte;
    uint64_t m_Decoded = 0;
};
} // namespace uikit
