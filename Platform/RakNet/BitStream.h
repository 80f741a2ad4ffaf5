#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace RakNet
{
// A growable bit buffer. Bits go most significant first within each byte; a partial byte
// given to WriteBits/ReadBits is right-aligned (its low bits carry the value). Typed
// integers and floats travel big-endian.
class BitStream
{
public:
    BitStream() = default;
    // A copy of the bytes, ready for reading from the start.
    BitStream(const uint8_t* data, size_t byteCount);

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void SetReadOffset(size_t bits) { m_ReadOffset = bits <= m_BitsUsed ? bits : m_BitsUsed; }

    void WriteBits(const uint8_t* input, size_t bitCount, bool rightAligned = true);
    // False, with nothing consumed, when fewer than bitCount bits remain.
    bool ReadBits(uint8_t* output, size_t bitCount, bool rightAligned = true);
    void Write1() { WriteBit(true); }
    void Write0() { WriteBit(false); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);
    bool IgnoreBits(size_t bitCount);
    bool IgnoreBytes(size_t byteCount) { return IgnoreBits(byteCount * 8); }
    // Appends the unread bits of another stream.
    void WriteUnread(BitStream& other);

    void Write(bool value) { WriteBit(value); }
    void Write(uint8_t value) { WriteBits(&value, 8); }
    void Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
    void Write(uint16_t value);
    void Write(int16_t value) { Write(static_cast<uint16_t>(value)); }
    // Aligned with room left (the common case of a state pass), written in place.
    void Write(uint32_t value)
    {
        const size_t byte = m_BitsUsed / 8;
        if ((m_BitsUsed & 7) == 0 && byte + 4 <= m_Data.size())
        {
            uint8_t* out = m_Data.data() + byte;
            out[0] = static_cast<uint8_t>(value >> 24);
            out[1] = static_cast<uint8_t>(value >> 16);
            out[2] = static_cast<uint8_t>(value >> 8);
            out[3] = static_cast<uint8_t>(value);
            m_BitsUsed += 32;
            return;
        }
        WriteBigEndian(reinterpret_cast<const uint8_t*>(&value), 4);
    }
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(uint64_t value);
    void Write(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        Write(bits);
    }
    bool Read(bool& value) { return ReadBit(value); }
    bool Read(uint8_t& value) { return ReadBits(&value, 8); }
    bool Read(int8_t& value);
    bool Read(uint16_t& value);
    bool Read(int16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(uint64_t& value);
    bool Read(float& value);

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    // Makes room for that many bytes of data.
    void Reserve(size_t bytes);
    bool ReadBigEndian(uint8_t* out, size_t bytes);
    void WriteBigEndian(const uint8_t* in, size_t bytes);

    std::vector<uint8_t> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};

// Strings on a bit stream: a 16-bit byte count, then the bytes. Language 0 is the only
// one; decoding refuses a count above the caller's limit or beyond the stream.
class StringCompressor
{
public:
    static StringCompressor* Instance();
    void EncodeString(const char* text, int maxCharsToWrite, BitStream* output, int languageID = 0);
    // Writes at most maxCharsToRead - 1 bytes and a terminator; false leaves output empty.
    bool DecodeString(char* output, int maxCharsToRead, BitStream* input, int languageID = 0);
};
} // namespace RakNet
