#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The input of the fuzz entries whose stored fields name a file by offset and size: one
// byte of options, two bytes (little-endian) giving the length of the field bytes, the
// field bytes, then the file's bytes (what is left).
struct FuzzFieldsAndFile
{
    uint8_t options = 0;
    const uint8_t* fields = nullptr;
    size_t fieldSize = 0;
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
};

// False when the input is too short to hold the header; a length past the end takes what
// is there.
inline bool SplitFuzzFieldsAndFile(const uint8_t* data, size_t size, FuzzFieldsAndFile& out)
{
    if (size < 3)
        return false;
    out.options = data[0];
    out.fields = data + 3;
    out.fieldSize = std::min<size_t>(static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8), size - 3);
    out.file = out.fields + out.fieldSize;
    out.fileSize = size - 3 - out.fieldSize;
    return true;
}

// Replaces the file at `path` with the bytes.
inline bool WriteFuzzFile(const std::string& path, const uint8_t* bytes, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
