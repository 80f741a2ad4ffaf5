/*
 * Converts property lists between the binary "bplist00" form and PropertyList trees. For reading,
 * BinaryReader starts with the trailer, which gives the field sizes and the offset table, then
 * walks down from the top object, with ReadObject and ReadAt calling each other for children.
 * Bounds, depth, visits and cycles are checked on the way, and the first failure ends the read
 * with null and a reason. For writing, BinaryWriter first numbers the nodes, then emits objects,
 * offset table and trailer. ReadPropertyList chooses between this form and XML by the header.
 */
#include "Platform/UIKitNotifications/PropertyListBinary.h"

#include <cmath>
#include <cstring>

#include "Platform/UIKitNotifications/PropertyListXML.h"

namespace uikit
{
namespace
{
constexpr size_t kHeaderBytes = 8;
constexpr size_t kTrailerBytes = 32;

// The caller checks that the bytes are in range and asks for at most 8, since more would shift the
// leading ones out. The bytes 01 02 give 0x0102, or 258.
uint64_t ReadBigEndian(const uint8_t* p, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Expects a code point up to 0x10FFFF that is no surrogate; the UTF-16 branch of ReadAt sees to
// that. U+20AC takes the three-byte form and becomes E2 82 AC.
void AppendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out.push_back(static_cast<char>(code));
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool IsValidUTF8(const uint8_t* p, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const uint8_t lead = p[i];
        size_t extra = 0;
        uint32_t code = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07;
        else
            return false;
        // The lead byte and its extra bytes must all lie inside the text; a two-byte lead in the
        // last position fails here, before the loop could read past the end.
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Indexed by the number of extra bytes: the smallest code that needs that length. C0 80
        // decodes to 0, which is below 0x80, so this overlong form is refused.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// One reader serves one read, because the error and the visit count are not reset. It keeps a
// pointer to the data and a reference to the limits, so both must outlive it.
class BinaryReader
{
public:
    BinaryReader(const uint8_t* data, size_t size, const PropertyListLimits& limits)
        : m_Data(data), m_Size(size), m_Limits(limits)
    {
    }

    PropertyListRef Read(std::string* error)
    {
        PropertyListRef root = ReadAll();
        if (!root && error != nullptr)
            *error = m_Error;
        return root;
    }

private:
    // Keeps the first reason, the one closest to the cause, and returns null so that callers can
    // write "return Fail(...)".
    PropertyListRef Fail(const char* reason)
    {
        if (m_Error.empty())
            m_Error = reason;
        return nullptr;
    }

    PropertyListRef ReadAll()
    {
        if (!IsBinaryPropertyList(m_Data, m_Size))
            return Fail("not a binary property list");
        // Needs at least 41 bytes: header, trailer and one byte between. Without this test the
        // subtraction for the trailer could wrap or overlap the header.
        if (m_Size < kHeaderBytes + kTrailerBytes + 1)
            return Fail("too short for its trailer");
        // The trailer's first six bytes are not looked at. Then come the two field sizes and three
        // 8-byte numbers: object count, top object and table position.
        const uint8_t* trailer = m_Data + m_Size - kTrailerBytes;
        m_OffsetBytes = trailer[6];
        m_RefBytes = trailer[7];
        const uint64_t count = ReadBigEndian(trailer + 8, 8);
        const uint64_t top = ReadBigEndian(trailer + 16, 8);
        const uint64_t table = ReadBigEndian(trailer + 24, 8);
        // Must come before the table check, which divides by the offset size. The upper bound of 8
        // keeps each field within what ReadBigEndian can return.
        if (m_OffsetBytes < 1 || m_OffsetBytes > 8 || m_RefBytes < 1 || m_RefBytes > 8)
            return Fail("bad offset or reference size");
        // In a 100-byte file the objects and table end at 68; a table at 60 with 1-byte offsets
        // then has room for 8 objects. Dividing the room, rather than multiplying the count, keeps
        // a huge count from overflowing.
        const size_t objectsEnd = m_Size - kTrailerBytes;
        // The table lies between the objects and the trailer, one offset per object.
        if (count == 0 || top >= count || table < kHeaderBytes || table > objectsEnd ||
            count > (objectsEnd - table) / m_OffsetBytes)
            return Fail("bad object count, top object or offset table");
        m_Count = static_cast<size_t>(count);
        m_Table = static_cast<size_t>(table);
        // Objects stop where the table begins, so no object can take table bytes as its own
        // content.
        m_ObjectsEnd = m_Table;
        m_Visiting.assign(m_Count, false);
        PropertyListRef root = ReadObject(static_cast<size_t>(top), 0);
        if (!root)
            return nullptr;
        if (!IsWithinLimits(root, m_Limits))
            return Fail("beyond the limits");
        return root;
    }

    // The offset of object index, inside the objects.
    bool OffsetOf(size_t index, size_t& offset)
    {
        if (index >= m_Count)
            return false;
        // The product cannot overflow or leave the file, since ReadAll has checked that m_Count
        // offsets fit between the table and the trailer.
        const uint64_t at = ReadBigEndian(m_Data + m_Table + index * m_OffsetBytes, m_OffsetBytes);
        // An offset must lie past the header and leave at least one byte before the end. ReadAt
        // relies on this when it reads its marker without a test.
        if (at < kHeaderBytes || at >= m_ObjectsEnd)
            return false;
        offset = static_cast<size_t>(at);
        return true;
    }

    // The length of a marker's object: its low nibble, or (0xF) the integer object after it.
    bool LengthOf(size_t& position, uint8_t marker, uint64_t& length)
    {
        // A nibble of 0 to 14 is the length itself. The bytes 5F 10 14 mean a text whose length
        // follows as a one-byte integer, here 20. On success position stands at the first content
        // byte.
        length = marker & 0x0F;
        if (length != 0x0F)
            return true;
        if (position >= m_ObjectsEnd)
            return false;
        const uint8_t intMarker = m_Data[position++];
        // Sizes of 1, 2, 4 and 8 bytes are taken; a larger one would not fit the 64-bit length.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return false;
        const size_t bytes = size_t{1} << (intMarker & 0x0F);
        if (bytes > m_ObjectsEnd - position)
            return false;
        length = ReadBigEndian(m_Data + position, bytes);
        position += bytes;
        return true;
    }

    bool ReadRef(size_t& position, size_t& index)
    {
        // position never passes m_ObjectsEnd, so the subtraction cannot wrap. Adding to position
        // instead would bring in an overflow to think about.
        if (m_RefBytes > m_ObjectsEnd - position)
            return false;
        const uint64_t ref = ReadBigEndian(m_Data + position, m_RefBytes);
        position += m_RefBytes;
        if (ref >= m_Count)
            return false;
        index = static_cast<size_t>(ref);
        return true;
    }

    PropertyListRef ReadObject(size_t index, size_t depth)
    {
        // Each visit counts: a tree that shares objects is bounded by its visits too.
        if (++m_Visits > m_Limits.maxNodes)
            return Fail("more objects than the limit");
        // The top object is at depth 0, so a maxDepth of 16 admits depths 0 to 15, the same
        // sixteen levels that IsWithinLimits counts from 1.
        if (depth >= m_Limits.maxDepth)
            return Fail("nested deeper than the limit");
        // The flags mark the objects on the path from the top to here. Meeting one again means a
        // cycle, which would otherwise recurse until a limit stopped it.
        if (m_Visiting[index])
            return Fail("an object contains itself");
        size_t position = 0;
        if (!OffsetOf(index, position))
            return Fail("an object offset outside the objects");
        m_Visiting[index] = true;
        PropertyListRef object = ReadAt(position, depth);
        // Cleared on the way out, so two siblings may refer to the same object; only a reference
        // back to an ancestor is refused.
        m_Visiting[index] = false;
        return object;
    }

    PropertyListRef ReadAt(size_t position, size_t depth)
    {
        const uint8_t marker = m_Data[position++];
        const size_t left = m_ObjectsEnd - position;
        switch (marker >> 4)
        {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return PropertyList::Boolean(marker == 0x09);
            return Fail("a null or fill object");
        case 0x1:
        {
            // The low nibble is a power of two: 0x12 announces 4 bytes. Nibbles above 4, beyond 16
            // bytes, are refused.
            const size_t bytes = size_t{1} << (marker & 0x0F);
            if ((marker & 0x0F) > 4 || bytes > left)
                return Fail("a bad integer");
            if (bytes == 16)
            {
                // A 128-bit integer is kept only when it fits in 64 bits.
                const uint64_t high = ReadBigEndian(m_Data + position, 8);
                const uint64_t low = ReadBigEndian(m_Data + position + 8, 8);
                // The high half must only repeat the sign of the low half: all zeros above a clear
                // top bit, or all ones above a set one. The low half is then the whole value.
                const bool fits = (high == 0 && (low >> 63) == 0) || (high == ~uint64_t{0} && (low >> 63) == 1);
                if (!fits)
                    return Fail("an integer beyond 64 bits");
                return PropertyList::Integer('q', static_cast<int64_t>(low));
            }
            // Up to four bytes the value is unsigned; eight bytes are signed.
            const uint64_t value = ReadBigEndian(m_Data + position, bytes);
            // The bytes 11 FF FF give 65535, not -1, while eight bytes of FF give -1 through the
            // cast. Integers of each width get the encoding 'q'.
            return PropertyList::Integer('q', static_cast<int64_t>(value));
        }
        case 0x2:
        case 0x3:
        {
            const bool date = (marker >> 4) == 0x3;
            const size_t bytes = size_t{1} << (marker & 0x0F);
            // Reals take 4 or 8 bytes, dates only 8.
            if ((bytes != 4 && bytes != 8) || (date && bytes != 8) || bytes > left)
                return Fail("a bad real or date");
            double value = 0.0;
            const uint64_t bits = ReadBigEndian(m_Data + position, bytes);
            if (bytes == 4)
            {
                // The bits are copied into a float rather than converted: 0x3FC00000 becomes 1.5.
                // The float is then widened, and the number is encoded 'd' like an 8-byte one.
                const uint32_t narrow = static_cast<uint32_t>(bits);
                float f = 0.0f;
                std::memcpy(&f, &narrow, 4);
                value = f;
            }
            else
                std::memcpy(&value, &bits, 8);
            if (!std::isfinite(value))
                return Fail("a real or date that is not finite");
            return date ? PropertyList::Date(value) : PropertyList::Real('d', value);
        }
        case 0x4:
        {
            uint64_t length = 0;
            if (!LengthOf(position, marker, length) || length > m_ObjectsEnd - position)
                return Fail("data longer than the file");
            // The limit is tested before the vector is made, so an oversized object costs no
            // allocation.
            if (length > m_Limits.maxDataBytes)
                return Fail("data beyond the limit");
            return PropertyList::Data(std::vector<uint8_t>(m_Data + position, m_Data + position + length));
        }
        case 0x5:
        case 0x7:
        {
            uint64_t length = 0;
            if (!LengthOf(position, marker, length) || length > m_ObjectsEnd - position)
                return Fail("a text longer than the file");
            if (length > m_Limits.maxTextBytes)
                return Fail("a text beyond the limit");
            const uint8_t* text = m_Data + position;
            // Both kinds count their length in bytes and are stored unchanged, so the content has
            // to be checked: plain ASCII for 0x5, well-formed UTF-8 for 0x7.
            if ((marker >> 4) == 0x5)
            {
                for (uint64_t i = 0; i < length; ++i)
                    if (text[i] >= 0x80)
                        return Fail("an ASCII text with other characters");
            }
            else if (!IsValidUTF8(text, static_cast<size_t>(length)))
                return Fail("a text that is not UTF-8");
            return PropertyList::String(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
        }
        case 0x6:
        {
            uint64_t units = 0;
            // The length counts 16-bit units, not bytes, so the room left is halved instead of
            // doubling a length that might overflow.
            if (!LengthOf(position, marker, units) || units > (m_ObjectsEnd - position) / 2)
                return Fail("a text longer than the file");
            if (units > m_Limits.maxTextBytes / 2)
                return Fail("a text beyond the limit");
            std::string text;
            for (uint64_t i = 0; i < units; ++i)
            {
                uint32_t code = static_cast<uint32_t>(ReadBigEndian(m_Data + position + 2 * i, 2));
                if (code >= 0xD800 && code <= 0xDBFF)
                {
                    if (i + 1 >= units)
                        return Fail("a text that is not UTF-16");
                    const uint32_t low = static_cast<uint32_t>(ReadBigEndian(m_Data + position + 2 * (i + 1), 2));
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("a text that is not UTF-16");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600. The extra step of i then skips the low half.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
                else if (code >= 0xDC00 && code <= 0xDFFF)
                    return Fail("a text that is not UTF-16");
                AppendUTF8(text, code);
            }
            // A unit can grow to three UTF-8 bytes, so a text that passed the earlier test on
            // units may still be too long once converted.
            if (text.size() > m_Limits.maxTextBytes)
                return Fail("a text beyond the limit");
            return PropertyList::String(std::move(text));
        }
        case 0xA:
        case 0xD:
        {
            const bool dictionary = (marker >> 4) == 0xD;
            uint64_t count = 0;
            if (!LengthOf(position, marker, count))
                return Fail("a bad count");
            // Every reference takes its bytes: a count beyond them is refused before anything
            // is made for it.
            const uint64_t refs = dictionary ? 2 * count : count;
            // Doubling a huge count could wrap refs to a small number, but the test of count
            // against maxNodes refuses it whatever refs became.
            if (count > m_Limits.maxNodes || refs > (m_ObjectsEnd - position) / m_RefBytes)
                return Fail("a count larger than the file");
            std::vector<size_t> indices(static_cast<size_t>(refs));
            // All references are read before any child, because reading a child works at its own
            // offset and leaves this position alone.
            for (size_t& index : indices)
                if (!ReadRef(position, index))
                    return Fail("a reference outside the objects");
            if (!dictionary)
            {
                std::vector<PropertyListRef> elements;
                elements.reserve(indices.size());
                for (size_t index : indices)
                {
                    PropertyListRef element = ReadObject(index, depth + 1);
                    // The child has already recorded its reason, so null is passed up as it is.
                    if (!element)
                        return nullptr;
                    elements.push_back(std::move(element));
                }
                return PropertyList::Array(std::move(elements));
            }
            std::vector<PropertyList::Entry> entries;
            entries.reserve(static_cast<size_t>(count));
            for (size_t i = 0; i < count; ++i)
            {
                PropertyListRef key = ReadObject(indices[i], depth + 1);
                if (!key)
                    return nullptr;
                if (!key->IsKind(PropertyList::kString))
                    return Fail("a dictionary key that is no text");
                // The keys' references come first, then the values'. With a count of 2 the indices
                // are k0, k1, v0, v1, so the value of entry i is at count + i.
                PropertyListRef value = ReadObject(indices[static_cast<size_t>(count) + i], depth + 1);
                if (!value)
                    return nullptr;
                entries.emplace_back(std::move(key), std::move(value));
            }
            return PropertyList::Dictionary(std::move(entries));
        }
        default:
            return Fail("a kind of object the engine has no object for");
        }
    }

    const uint8_t* m_Data;
    size_t m_Size;
    const PropertyListLimits& m_Limits;
    size_t m_OffsetBytes = 0;
    size_t m_RefBytes = 0;
    size_t m_Count = 0;
    size_t m_Table = 0;
    size_t m_ObjectsEnd = 0;
    size_t m_Visits = 0;
    std::vector<bool> m_Visiting;
    std::string m_Error;
};

// The writer: objects in the order they are met, each reference a fixed size.
class BinaryWriter
{
public:
    // Returns an empty vector when the root is null or a dictionary key is not a text. Offsets are
    // noted as each object starts, because the table that follows needs them.
    std::vector<uint8_t> Write(const PropertyListRef& root)
    {
        Collect(root);
        if (m_Failed || m_Nodes.empty())
            return {};
        // The width must be known before the first container is written, hence the separate
        // Collect pass. 255 nodes use 1-byte references, 256 use 2, and 65536 use 4.
        m_RefBytes = m_Nodes.size() < 256 ? 1 : m_Nodes.size() < 65536 ? 2 : 4;
        std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            offsets.push_back(out.size());
            WriteNode(out, i);
        }
        const uint64_t table = out.size();
        for (uint64_t offset : offsets)
            PutBigEndian(out, offset, 8);
        // The trailer adds up to the 32 bytes the reader expects: six zeros, two sizes, then
        // count, top object and table position. The top object is 0 because Collect numbers the
        // root first.
        out.insert(out.end(), 6, 0);
        out.push_back(8);
        out.push_back(static_cast<uint8_t>(m_RefBytes));
        PutBigEndian(out, m_Nodes.size(), 8);
        PutBigEndian(out, 0, 8);
        PutBigEndian(out, table, 8);
        return out;
    }

private:
    static void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, size_t bytes)
    {
        for (size_t i = bytes; i-- > 0;)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    static void PutMarker(std::vector<uint8_t>& out, uint8_t kind, uint64_t length)
    {
        // A nibble of 15 announces a separate length, so 14 is the longest that fits in the
        // marker. A text of 14 starts with 5E; one of 15 starts with 5F 13 and eight length bytes.
        if (length < 15)
        {
            out.push_back(static_cast<uint8_t>(kind | length));
            return;
        }
        out.push_back(static_cast<uint8_t>(kind | 0x0F));
        out.push_back(0x13);
        PutBigEndian(out, length, 8);
    }

    // Numbers the nodes depth first, parent before children, and returns the node's number. A node
    // shared by several parents gets a number, and is written, once for each place.
    size_t Collect(const PropertyListRef& node)
    {
        if (!node)
        {
            m_Failed = true;
            return 0;
        }
        // The recursion may grow m_Nodes and move its storage, so the slot is remembered by index
        // and the children are gathered in a local vector until the end.
        const size_t index = m_Nodes.size();
        m_Nodes.push_back({node, {}});
        std::vector<size_t> children;
        if (node->IsKind(PropertyList::kArray))
            for (const PropertyListRef& element : node->Elements())
                children.push_back(Collect(element));
        if (node->IsKind(PropertyList::kDictionary))
        {
            // All keys are collected before any value, the order in which the reader expects the
            // references.
            for (const PropertyList::Entry& entry : node->Entries())
            {
                if (!entry.first || !entry.first->IsKind(PropertyList::kString))
                    m_Failed = true;
                children.push_back(Collect(entry.first));
            }
            for (const PropertyList::Entry& entry : node->Entries())
                children.push_back(Collect(entry.second));
        }
        m_Nodes[index].second = std::move(children);
        return index;
    }

    void WriteNode(std::vector<uint8_t>& out, size_t index)
    {
        const PropertyListRef& node = m_Nodes[index].first;
        switch (node->GetKind())
        {
        case PropertyList::kNumber:
            // The encoding 'c' is written as a boolean, so any nonzero value comes back as 1.
            // Other integers come back as 'q' and reals, floats included, as 'd'.
            if (node->Encoding() == 'c')
                out.push_back(node->BoolValue() ? 0x09 : 0x08);
            else if (node->IsRealNumber())
            {
                out.push_back(0x23);
                const double value = node->RealValue();
                uint64_t bits = 0;
                std::memcpy(&bits, &value, 8);
                PutBigEndian(out, bits, 8);
            }
            else
            {
                out.push_back(0x13);
                PutBigEndian(out, static_cast<uint64_t>(node->IntegerValue()), 8);
            }
            break;
        case PropertyList::kDate:
        {
            // The file and the node both count seconds from the same reference date, so the double
            // goes out unconverted.
            out.push_back(0x33);
            const double value = node->DateSeconds();
            uint64_t bits = 0;
            std::memcpy(&bits, &value, 8);
            PutBigEndian(out, bits, 8);
            break;
        }
        case PropertyList::kData:
            PutMarker(out, 0x40, node->Bytes().size());
            out.insert(out.end(), node->Bytes().begin(), node->Bytes().end());
            break;
        case PropertyList::kString:
        {
            const std::string& text = node->Text();
            // One byte of 0x80 or more sends the whole text to the UTF-16 form, since the 0x50
            // kind holds ASCII only.
            bool ascii = true;
            for (char c : text)
                ascii = ascii && static_cast<uint8_t>(c) < 0x80;
            if (ascii)
            {
                PutMarker(out, 0x50, text.size());
                out.insert(out.end(), text.begin(), text.end());
                break;
            }
            // Other texts as UTF-16, big-endian, as the platform writes them.
            std::vector<uint16_t> units;
            for (size_t i = 0; i < text.size();)
            {
                const uint8_t lead = static_cast<uint8_t>(text[i]);
                uint32_t code = lead;
                size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
                // The mask strips the length bits from the lead byte: 0x1F, 0x0F and 0x07 for one,
                // two and three extra bytes.
                if (extra > 0)
                    code = lead & (0x3F >> extra);
                // The bound on i + k stops a sequence cut off by the end of the text from reading
                // beyond it.
                for (size_t k = 1; k <= extra && i + k < text.size(); ++k)
                    code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
                i += extra + 1;
                if (code >= 0x10000)
                {
                    // Codes above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which
                    // splits into D83D and DE00, the reverse of the reader's sum.
                    code -= 0x10000;
                    units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
                    units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
                }
                else
                    units.push_back(static_cast<uint16_t>(code));
            }
            PutMarker(out, 0x60, units.size());
            for (uint16_t unit : units)
                PutBigEndian(out, unit, 2);
            break;
        }
        case PropertyList::kArray:
        case PropertyList::kDictionary:
        {
            const std::vector<size_t>& children = m_Nodes[index].second;
            const bool dictionary = node->IsKind(PropertyList::kDictionary);
            // A dictionary's children hold keys and values together, so its count is half of them:
            // three entries have six references and the marker D3.
            PutMarker(out, dictionary ? 0xD0 : 0xA0, dictionary ? children.size() / 2 : children.size());
            for (size_t child : children)
                PutBigEndian(out, child, m_RefBytes);
            break;
        }
        }
    }

    std::vector<std::pair<PropertyListRef, std::vector<size_t>>> m_Nodes;
    size_t m_RefBytes = 1;
    bool m_Failed = false;
};
} // namespace

// Tests the header alone; a true result says nothing about the trailer or the objects. The size
// test comes before memcmp so that short input is not read past its end.
bool IsBinaryPropertyList(const uint8_t* data, size_t size)
{
    return data != nullptr && size >= kHeaderBytes && std::memcmp(data, "bplist00", kHeaderBytes) == 0;
}

PropertyListRef ReadPropertyListBinary(const uint8_t* data, size_t size, std::string* error,
                                       const PropertyListLimits& limits)
{
    if (data == nullptr)
    {
        if (error != nullptr)
            *error = "no data";
        return nullptr;
    }
    BinaryReader reader(data, size, limits);
    return reader.Read(error);
}

PropertyListRef ReadPropertyList(const uint8_t* data, size_t size, std::string* error, const PropertyListLimits& limits)
{
    // Input without the binary header is handed to the XML reader, which then reports what is
    // wrong with it.
    if (IsBinaryPropertyList(data, size))
        return ReadPropertyListBinary(data, size, error, limits);
    return ReadPropertyListXML(reinterpret_cast<const char*>(data), size, error, limits);
}

std::vector<uint8_t> WritePropertyListBinary(const PropertyListRef& root)
{
    // The writer gathers nodes as it goes, so each call starts with a fresh one.
    BinaryWriter writer;
    return writer.Write(root);
}
} // namespace uikit
