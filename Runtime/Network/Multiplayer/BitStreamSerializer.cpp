/*
 * Moves field values between caller variables and a RakNet bit stream, with one set of Serialize
 * overloads for both reading and writing. In full mode values go through whole. In delta mode most
 * overloads take the old value from a baseline byte buffer, spend one bit on whether it changed,
 * and append the resulting value to a new state buffer with the same layout, so that buffer can
 * act as a later baseline. Fields carry no tags, so writer and reader must make the same calls in
 * the same order. Read failures gather in m_ReadOK and writes that carry news set m_Changed;
 * nothing here resets either flag.
 */
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"

#include <cmath>
#include <cstring>

BitStreamSerializer::BitStreamSerializer(RakNet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

// A null baseline or a non-positive size becomes size 0, so every old value then reads as zero.
// The new state is appended to and not cleared here, so bytes already in it stay in front and
// would shift the layout.
BitStreamSerializer::BitStreamSerializer(RakNet::BitStream& stream, std::vector<uint8_t>* newState,
                                         const uint8_t* baseline, int32_t baselineSize, bool reading)
    : m_Stream(stream), m_Baseline(baseline), m_BaselineSize(baseline != nullptr && baselineSize > 0 ? baselineSize : 0),
      m_NewState(newState), m_Reading(reading)
{
}

void BitStreamSerializer::TakeBaseline(void* out, size_t width)
{
    // Zeroing first gives fields beyond the end of the baseline a defined old value, so a short or
    // absent baseline works like one full of zeros.
    std::memset(out, 0, width);
    if (m_BaselineReadPosition >= 0 && static_cast<size_t>(m_BaselineReadPosition) + width <= static_cast<size_t>(m_BaselineSize))
        std::memcpy(out, m_Baseline + m_BaselineReadPosition, width);
    // The position advances even when nothing was copied. With a 6-byte baseline at position 4, a
    // 4-byte field yields zeros and moves to 8, so later fields yield zeros too and never pick up
    // the leftover 2 bytes.
    m_BaselineReadPosition += static_cast<int32_t>(width);
}

void BitStreamSerializer::AppendState(const void* data, size_t width)
{
    // The old size is the write offset. The data pointer is fetched after the resize because
    // growing the vector can move its storage.
    const size_t at = m_NewState->size();
    m_NewState->resize(at + width);
    std::memcpy(m_NewState->data() + at, data, width);
}

template <class T>
void BitStreamSerializer::SerializePlain(T& value)
{
    if (m_Reading)
    {
        if (!m_Stream.Read(value))
            m_ReadOK = false;
        return;
    }
    // Without a baseline there is nothing to compare with, so any write counts as a change.
    m_Stream.Write(value);
    m_Changed = true;
}

// Expects value to hold the baseline on entry: a 0 bit means keep it, a 1 bit means a new value
// follows.
template <class T>
void BitStreamSerializer::ReadDelta(T& value)
{
    bool changedBit = false;
    if (!m_Stream.ReadBit(changedBit))
        m_ReadOK = false;
    else if (changedBit)
    {
        // Reading into a copy leaves the baseline value intact if the stream runs out midway.
        T fresh = value;
        if (m_Stream.Read(fresh))
            value = fresh;
        else
            m_ReadOK = false;
    }
    // Appended on failure as well, so the fields that follow keep their offsets in the new state.
    AppendState(&value, sizeof(T));
}

// In delta mode the bit is the value itself, since a changed flag would cost as much as the data.
// The baseline is still consumed to keep the position aligned, and it only decides m_Changed.
void BitStreamSerializer::Serialize(bool& value)
{
    if (!IsDelta())
    {
        SerializePlain(value);
        return;
    }
    uint8_t previous = 0;
    TakeBaseline(&previous, 1);
    if (m_Reading)
    {
        bool bit = value;
        if (!m_Stream.ReadBit(bit))
            m_ReadOK = false;
        else
            value = bit;
    }
    else
    {
        m_Stream.WriteBit(value);
        if ((previous != 0) != value)
            m_Changed = true;
    }
    // Stored as one byte holding 0 or 1, matching the single byte taken from the baseline.
    const uint8_t stored = value ? 1 : 0;
    AppendState(&stored, 1);
}

// Exact comparison for integers: an int32_t equal to its baseline costs 1 bit, a different one 1 +
// 32 = 33 bits. When reading, value is set to the baseline before ReadDelta, which relies on that.
#define TALVO_DELTA_INTEGER(Type)                                                                                      \
    void BitStreamSerializer::Serialize(Type& value)                                                                   \
    {                                                                                                                  \
        if (!IsDelta())                                                                                                \
        {                                                                                                              \
            SerializePlain(value);                                                                                     \
            return;                                                                                                    \
        }                                                                                                              \
        Type previous;                                                                                                 \
        TakeBaseline(&previous, sizeof(Type));                                                                         \
        if (m_Reading)                                                                                                 \
        {                                                                                                              \
            value = previous;                                                                                          \
            ReadDelta(value);                                                                               \
            return;                                                                                                    \
        }                                                                                                              \
        if (value == previous)                                                                                         \
        {                                                                                                              \
            m_Stream.Write0();                                                                                         \
            AppendState(&previous, sizeof(Type));                                                                      \
            return;                                                                                                    \
        }                                                                                                              \
        m_Stream.Write1();                                                                                             \
        m_Stream.Write(value);                                                                                         \
        AppendState(&value, sizeof(Type));                                                                             \
        m_Changed = true;                                                                                              \
    }

TALVO_DELTA_INTEGER(uint8_t)
TALVO_DELTA_INTEGER(int16_t)
TALVO_DELTA_INTEGER(int32_t)
#undef TALVO_DELTA_INTEGER

void BitStreamSerializer::SerializeFloat(float& value, float precision)
{
    // Precision plays no part in full mode; the float is sent as it is.
    if (!IsDelta())
    {
        SerializePlain(value);
        return;
    }
    float previous;
    TakeBaseline(&previous, sizeof(float));
    if (m_Reading)
    {
        value = previous;
        ReadDelta(value);
        return;
    }
    // The baseline keeps the old value until the difference exceeds the precision.
    if (std::fabs(value - previous) <= precision)
    {
        // Storing the old value keeps slow drift from being lost. With precision 0.1 and baseline
        // 1.0, 1.06 is skipped and 1.0 stays stored; a later 1.12 is measured against 1.0, differs
        // by 0.12 and is sent. A NaN difference fails the comparison, so it is sent as well.
        m_Stream.Write0();
        AppendState(&previous, sizeof(float));
        return;
    }
    m_Stream.Write1();
    m_Stream.Write(value);
    AppendState(&value, sizeof(float));
    m_Changed = true;
}

void BitStreamSerializer::Serialize(float& value, float precision)
{
    SerializeFloat(value, precision);
}

// Each component has its own changed bit and its own precision test, so an unmoved vector costs 3
// bits in delta mode and a move along one axis resends just that float.
void BitStreamSerializer::Serialize(Vector3f& value, float precision)
{
    SerializeFloat(value.x, precision);
    SerializeFloat(value.y, precision);
    SerializeFloat(value.z, precision);
}

// Components are compared one by one, not as an angle, and are not renormalized after reading, so
// a mix of old and new components can be slightly off unit length.
void BitStreamSerializer::Serialize(Quaternionf& value, float precision)
{
    SerializeFloat(value.x, precision);
    SerializeFloat(value.y, precision);
    SerializeFloat(value.z, precision);
    SerializeFloat(value.w, precision);
}

void BitStreamSerializer::Serialize(NetworkViewID& value)
{
    if (!IsDelta())
    {
        if (m_Reading)
        {
            if (!value.Read(m_Stream))
                m_ReadOK = false;
            return;
        }
        value.Write(m_Stream);
        m_Changed = true;
        return;
    }
    NetworkViewID previous;
    // The baseline holds the ID as three 4-byte fields in this order, 12 bytes in all. The appends
    // at the end must keep the same order and widths.
    TakeBaseline(&previous.levelPrefix, 4);
    TakeBaseline(&previous.m_ID, 4);
    TakeBaseline(&previous.m_Type, 4);
    if (m_Reading)
    {
        value = previous;
        bool changedBit = false;
        if (!m_Stream.ReadBit(changedBit))
            m_ReadOK = false;
        else if (changedBit && !value.Read(m_Stream))
            m_ReadOK = false;
    }
    else if (value == previous)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        value.Write(m_Stream);
        m_Changed = true;
    }
    AppendState(&value.levelPrefix, 4);
    AppendState(&value.m_ID, 4);
    AppendState(&value.m_Type, 4);
}

// On failure value is left untouched, and the caller picks the fallback through ok: full mode
// clears the string, delta mode keeps the baseline one. The extra buffer byte leaves room for the
// terminator, and the assignment stops at the first zero character.
void BitStreamSerializer::ReadString(std::string& value, bool& ok)
{
    std::vector<char> buffer(kMaxStringLength + 1);
    ok = RakNet::StringCompressor::Instance()->DecodeString(buffer.data(), kMaxStringLength + 1, &m_Stream);
    if (ok)
        value = buffer.data();
    else
        m_ReadOK = false; // callers that hand values to scripts must see the damage
}

void BitStreamSerializer::Serialize(std::string& value)
{
    if (!IsDelta())
    {
        if (m_Reading)
        {
            bool ok = false;
            ReadString(value, ok);
            if (!ok)
                value.clear();
            return;
        }
        RakNet::StringCompressor::Instance()->EncodeString(value.c_str(), kMaxStringLength, &m_Stream);
        m_Changed = true;
        return;
    }
    uint32_t previousLength = 0;
    TakeBaseline(&previousLength, 4);
    std::string previous;
    // A string is stored as a 4-byte length and then its characters without a terminator, so "abc"
    // takes 7 bytes. Checking start before subtracting prevents wraparound, and comparing the
    // length with the remaining bytes avoids a sum that could overflow.
    const size_t start = static_cast<size_t>(m_BaselineReadPosition);
    if (m_BaselineReadPosition >= 0 && start <= static_cast<size_t>(m_BaselineSize) &&
        previousLength <= static_cast<size_t>(m_BaselineSize) - start)
        previous.assign(reinterpret_cast<const char*>(m_Baseline + start), previousLength);
    else
        previousLength = 0;
    // A length that does not fit was reset to 0, so the old string counts as empty and the
    // position stays just after the length field.
    m_BaselineReadPosition += static_cast<int32_t>(previousLength);
    if (m_Reading)
    {
        value = previous;
        bool changedBit = false;
        if (!m_Stream.ReadBit(changedBit))
            m_ReadOK = false;
        else if (changedBit)
        {
            bool ok = false;
            ReadString(value, ok); // a failed decode keeps the previous string
        }
    }
    else if (value == previous)
        m_Stream.Write0();
    else
    {
        m_Stream.Write1();
        RakNet::StringCompressor::Instance()->EncodeString(value.c_str(), kMaxStringLength, &m_Stream);
        m_Changed = true;
    }
    // By now value is the new string, or the baseline one if it was unchanged or failed to decode;
    // either way it is stored with its own length.
    const uint32_t length = static_cast<uint32_t>(value.size());
    AppendState(&length, 4);
    AppendState(value.data(), value.size());
}

// Raw bytes go through whole in both modes and touch neither the baseline nor the new state. The
// reader must already know the length, as it is not sent.
void BitStreamSerializer::Serialize(uint8_t* data, size_t length)
{
    if (m_Reading)
    {
        // Dividing the unread bits by 8 avoids overflow in length * 8 and rejects an oversized
        // request before any byte is read: with 20 bits left, at most 2 bytes can be asked for.
        if (length > m_Stream.GetNumberOfUnreadBits() / 8 || !m_Stream.ReadBits(data, length * 8))
            m_ReadOK = false;
        return;
    }
    m_Stream.WriteBits(data, length * 8);
    m_Changed = true;
}
