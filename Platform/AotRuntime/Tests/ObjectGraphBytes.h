#pragma once

// Object-graph streams written by hand for tests: the magic, then values as the
// serializer lays them out (tag bytes, little-endian numbers, names with a length byte).

#include <cstdint>
#include <string>
#include <vector>

struct ObjectGraphBytes
{
    // Filled in the constructor, not from a braced list: g++ 12 at -O1 under ThreadSanitizer
    // takes the list's backing array for uninitialised (-Werror=maybe-uninitialized).
    std::vector<uint8_t> out;

    ObjectGraphBytes()
    {
        static constexpr uint8_t kMagic[] = {'T', 'O', 'G', 1};
        out.assign(kMagic, kMagic + sizeof(kMagic));
    }

    ObjectGraphBytes& U8(uint8_t v)
    {
        out.push_back(v);
        return *this;
    }
    ObjectGraphBytes& I32(int32_t v) { return Raw(&v, 4); }
    ObjectGraphBytes& U16(uint16_t v) { return Raw(&v, 2); }
    ObjectGraphBytes& Name(const std::string& name)
    {
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        return *this;
    }

private:
    ObjectGraphBytes& Raw(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        out.insert(out.end(), p, p + size);
        return *this;
    }
};
