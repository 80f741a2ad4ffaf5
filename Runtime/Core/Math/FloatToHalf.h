#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Float to half conversion by table: two look-ups, a shift and two ORs per value.
// The mantissa is truncated, never rounded; values too large for a half become
// infinity, and so does a NaN whose top ten mantissa bits are zero.
struct FloatToHalfTable
{
    uint16_t base[256];
    uint8_t shift[256];
    bool initialised;

    // Fills both tables from the float's biased exponent.
    constexpr void Build()
    {
        for (int e = 0; e < 256; ++e)
        {
            int E = e - 127;
            if (E <= -25)
            {
                base[e] = 0;
                shift[e] = 24;
            }
            else if (E <= -15)
            {
                base[e] = static_cast<uint16_t>(0x400 >> (-E - 14));
                shift[e] = static_cast<uint8_t>(-E - 1);
            }
            else if (E <= 15)
            {
                base[e] = static_cast<uint16_t>((E + 15) << 10);
                shift[e] = 13;
            }
            else if (E <= 127)
            {
                base[e] = 0x7C00;
                shift[e] = 24;
            }
            else
            {
                base[e] = 0x7C00;
                shift[e] = 13;
            }
        }
        initialised = true;
    }

    // Conversion through a table that is already built.
    uint16_t ConvertBuilt(float value) const
    {
        uint32_t f;
        std::memcpy(&f, &value, sizeof(f));
        uint32_t e = (f >> 23) & 255;
        return static_cast<uint16_t>(base[e] | ((f >> 16) & 0x8000) | ((f & 0x7FFFFF) >> shift[e]));
    }

    // Builds the table on first use. Two threads building at once write the same
    // values; code that converts from several threads uses the shared constant table
    // below instead.
    uint16_t Convert(float value)
    {
        if (!initialised)
            Build();
        return ConvertBuilt(value);
    }

    void Convert(const float* src, uint16_t* dst, size_t count)
    {
        if (!initialised)
            Build();
        for (size_t i = 0; i < count; ++i)
            dst[i] = ConvertBuilt(src[i]);
    }
};

constexpr FloatToHalfTable MakeFloatToHalfTable()
{
    FloatToHalfTable table{};
    table.Build();
    return table;
}

// Built at compile time, so it is safe from any thread without a lock.
inline constexpr FloatToHalfTable kFloatToHalfTable = MakeFloatToHalfTable();

// The engine's truncating float to half conversion.
inline uint16_t FloatToHalf(float value)
{
    return kFloatToHalfTable.ConvertBuilt(value);
}

// The same conversion over an array, by the processor's conversion instructions
// where it has them (see HalfInstructions.h); the results are the table's.
void FloatToHalfArray(const float* src, uint16_t* dst, size_t count);

// Exact widening of a half to a float (denormals, infinities and NaNs included).
float HalfToFloat(uint16_t half);
