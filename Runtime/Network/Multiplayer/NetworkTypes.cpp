/*
 * Packs a view ID into a layout chosen by its kind and size, so small IDs cost 16 bits and larger
 * ones 32, and unpacks it again. The leading flag bits tell Read which layout follows, so Write
 * and Read must change together, bit for bit. Both move their numbers through the same two field
 * helpers, which fix the byte order. Peer addresses go straight to the RakNet helpers.
 */
#include "Runtime/Network/Multiplayer/NetworkTypes.h"

#include <cstdio>
#include <cstring>

namespace
{
// Lays the value out low byte first on any host, then sends its low bits. The final true makes a
// partial last byte count from its low end: 1000 in 10 bits is E8 whole plus the low two bits of
// 03.
void WriteViewField(RakNet::BitStream& stream, uint32_t value, size_t bits)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.WriteBits(bytes, bits, true);
}

uint32_t ReadViewField(RakNet::BitStream& stream, size_t bits)
{
    uint8_t bytes[4] = {};
    stream.ReadBits(bytes, bits, true); // the caller checked the room
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
} // namespace

bool NetworkViewID::IsRepresentable() const
{
    if (m_Type == kScene)
        return m_ID <= kMaxSceneID && levelPrefix <= kMaxLevelPrefix;
    // The allocated layouts have no prefix field, so an ID with one is refused. Unknown kinds fail
    // here too.
    return m_Type == kAllocated && levelPrefix == 0 && m_ID <= kMaxAllocatedID;
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kScene)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}

bool NetworkViewID::Write(RakNet::BitStream& stream) const
{
    if (!IsRepresentable())
        return false;
    if (m_Type == kScene)
    {
        // 2 flag bits, 4 of prefix and 10 of number make 16. Number 1024 or prefix 16 needs the
        // long form: 3 + 15 + 14 = 32.
        if (m_ID < 1024 && levelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteViewField(stream, levelPrefix, 4);
            WriteViewField(stream, m_ID, 10);
        }
        else
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteViewField(stream, levelPrefix, 15);
            WriteViewField(stream, m_ID, 14);
        }
        return true;
    }
    if (m_ID <= 16383)
    {
        stream.Write0();
        stream.Write1();
        WriteViewField(stream, m_ID, 14);
    }
    else
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteViewField(stream, m_ID, 29);
    }
    return true;
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    // 16 bits is the shortest layout, so the short forms below need no further check.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    const size_t start = stream.GetReadOffset();
    bool isLong = false;
    stream.ReadBit(isLong);
    if (!isLong)
    {
        bool allocated = false;
        stream.ReadBit(allocated);
        if (allocated)
        {
            *this = Allocated(ReadViewField(stream, 14));
            return true;
        }
        // Read in its own statement because the prefix comes first on the wire and C++ does not
        // fix the order in which arguments are evaluated.
        const uint32_t prefix = ReadViewField(stream, 4);
        *this = Scene(ReadViewField(stream, 10), prefix);
        return true;
    }
    bool wide = false;
    stream.ReadBit(wide);
    // Two flags are already taken; the kind bit and 29 bits of payload remain, or 61 in the wide
    // form.
    if (stream.GetNumberOfUnreadBits() < (wide ? 62u : 30u))
    {
        stream.SetReadOffset(start);
        return false;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    if (wide)
    {
        // Never written; its bits are taken and the ID reads as number 0, prefix 0.
        stream.IgnoreBits(61);
        *this = allocated ? Allocated(0) : Scene(0, 0);
        return true;
    }
    if (allocated)
    {
        *this = Allocated(ReadViewField(stream, 29));
        return true;
    }
    const uint32_t prefix = ReadViewField(stream, 15);
    *this = Scene(ReadViewField(stream, 14), prefix);
    return true;
}

void WritePeerAddress(RakNet::BitStream& stream, const RakNet::PeerAddress& address)
{
    RakNet::WriteAddress(stream, address);
}

bool ReadPeerAddress(RakNet::BitStream& stream, RakNet::PeerAddress& address)
{
    return RakNet::ReadAddress(stream, address);
}
