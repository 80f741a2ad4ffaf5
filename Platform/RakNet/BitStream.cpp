#include "Platform/RakNet/BitStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace RakNet
{
BitStream::BitStream(const uint8_t* data, size_t byteCount)
{
    if (data != nullptr && byteCount > 0)
        m_Data.assign(data, data + byteCount);
    m_BitsUsed = m_Data.size() * 8;
}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::Reserve(size_t bytes)
{
    // Geometric growth; bytes past the bits used stay zero, so writes only OR into them.
    if (m_Data.size() < bytes)
        m_Data.resize(std::max(bytes, m_Data.size() * 2), 0);
}

void BitStream::WriteBit(bool bit)
{
    const size_t byte = m_BitsUsed / 8;
    if (byte >= m_Data.size())
        Reserve(byte + 1);
    if (bit)
        m_Data[byte] |= static_cast<uint8_t>(0x80u >> (m_BitsUsed % 8));
    ++m_BitsUsed;
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    bit = (m_Data[m_ReadOffset / 8] & (0x80u >> (m_ReadOffset % 8))) != 0;
    ++m_ReadOffset;
    return true;
}

void BitStream::WriteBits(const uint8_t* input, size_t bitCount, bool rightAligned)
{
    if (bitCount == 0)
        return;
    const size_t full = bitCount / 8;
    const size_t rest = bitCount % 8;
    const unsigned offset = static_cast<unsigned>(m_BitsUsed % 8);
    const size_t start = m_BitsUsed / 8;
    Reserve((m_BitsUsed + bitCount + 7) / 8);
    uint8_t* out = m_Data.data() + start;
    // Whole bytes at once; shifted across the byte boundary when the stream is not aligned.
    if (offset == 0)
        std::memcpy(out, input, full);
    else
        for (size_t i = 0; i < full; ++i)
        {
            out[i] |= static_cast<uint8_t>(input[i] >> offset);
            out[i + 1] = static_cast<uint8_t>(input[i] << (8 - offset));
        }
    if (rest > 0)
    {
        uint8_t value = input[full];
        value = rightAligned ? static_cast<uint8_t>(value << (8 - rest))
                             : static_cast<uint8_t>(value & (0xFFu << (8 - rest)));
        out[full] |= static_cast<uint8_t>(value >> offset);
        if (offset + rest > 8)
            out[full + 1] = static_cast<uint8_t>(value << (8 - offset));
    }
    m_BitsUsed += bitCount;
}

bool BitStream::ReadBits(uint8_t* output, size_t bitCount, bool rightAligned)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    const size_t full = bitCount / 8;
    const size_t rest = bitCount % 8;
    const unsigned offset = static_cast<unsigned>(m_ReadOffset % 8);
    const uint8_t* in = m_Data.data() + m_ReadOffset / 8;
    if (offset == 0)
        std::memcpy(output, in, full);
    else
        for (size_t i = 0; i < full; ++i)
            output[i] = static_cast<uint8_t>(in[i] << offset | in[i + 1] >> (8 - offset));
    if (rest > 0)
    {
        unsigned value = static_cast<unsigned>(in[full]) << offset;
        if (offset + rest > 8)
            value |= in[full + 1] >> (8 - offset);
        value &= 0xFFu << (8 - rest);
        output[full] = static_cast<uint8_t>(rightAligned ? (value & 0xFFu) >> (8 - rest) : value);
    }
    m_ReadOffset += bitCount;
    return true;
}

bool BitStream::IgnoreBits(size_t bitCount)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    m_ReadOffset += bitCount;
    return true;
}

void BitStream::WriteUnread(BitStream& other)
{
    bool bit = false;
    while (other.ReadBit(bit))
        WriteBit(bit);
}

void BitStream::WriteBigEndian(const uint8_t* in, size_t bytes)
{
    const unsigned offset = static_cast<unsigned>(m_BitsUsed % 8);
    const size_t start = m_BitsUsed / 8;
    Reserve(start + bytes + 1);
    uint8_t* out = m_Data.data() + start;
    if (offset == 0)
        for (size_t i = 0; i < bytes; ++i)
            out[i] = in[bytes - 1 - i];
    else
        for (size_t i = 0; i < bytes; ++i)
        {
            const uint8_t value = in[bytes - 1 - i];
            out[i] |= static_cast<uint8_t>(value >> offset);
            out[i + 1] = static_cast<uint8_t>(value << (8 - offset));
        }
    m_BitsUsed += bytes * 8;
}

bool BitStream::ReadBigEndian(uint8_t* out, size_t bytes)
{
    uint8_t swapped[8];
    if (!ReadBits(swapped, bytes * 8))
        return false;
    for (size_t i = 0; i < bytes; ++i)
        out[i] = swapped[bytes - 1 - i];
    return true;
}

void BitStream::Write(uint16_t value) { WriteBigEndian(reinterpret_cast<const uint8_t*>(&value), 2); }
void BitStream::Write(uint64_t value) { WriteBigEndian(reinterpret_cast<const uint8_t*>(&value), 8); }
bool BitStream::Read(int8_t& value) { return ReadBits(reinterpret_cast<uint8_t*>(&value), 8); }
bool BitStream::Read(uint16_t& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 2); }
bool BitStream::Read(int16_t& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 2); }
bool BitStream::Read(uint32_t& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 4); }
bool BitStream::Read(int32_t& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 4); }
bool BitStream::Read(uint64_t& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 8); }
bool BitStream::Read(float& value) { return ReadBigEndian(reinterpret_cast<uint8_t*>(&value), 4); }

StringCompressor* StringCompressor::Instance()
{
    static StringCompressor instance;
    return &instance;
}

void StringCompressor::EncodeString(const char* text, int maxCharsToWrite, BitStream* output, int languageID)
{
    (void)languageID;
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (maxCharsToWrite > 0 && length > static_cast<size_t>(maxCharsToWrite))
        length = static_cast<size_t>(maxCharsToWrite);
    if (length > 0xFFFF)
        length = 0xFFFF;
    output->Write(static_cast<uint16_t>(length));
    output->WriteBits(reinterpret_cast<const uint8_t*>(text), length * 8);
}

bool StringCompressor::DecodeString(char* output, int maxCharsToRead, BitStream* input, int languageID)
{
    (void)languageID;
    if (maxCharsToRead <= 0)
        return false;
    output[0] = 0;
    uint16_t length = 0;
    const size_t start = input->GetReadOffset();
    if (!input->Read(length))
        return false;
    if (length >= static_cast<size_t>(maxCharsToRead) || length * size_t{8} > input->GetNumberOfUnreadBits())
    {
        input->SetReadOffset(start);
        return false;
    }
    input->ReadBits(reinterpret_cast<uint8_t*>(output), length * size_t{8});
    output[length] = 0;
    return true;
}
} // namespace RakNet
