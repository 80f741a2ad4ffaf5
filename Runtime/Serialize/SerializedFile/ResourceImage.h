#pragma once

#include <cstdint>

// A companion resource file of a serialized file ("<file>.resG", "<file>.res") read whole
// into memory when the file is opened: data under kMemResource and its size. The
// serialized file it is handed to owns it (slots 0 to 2 of its ResourceImageGroup).
struct ResourceImage
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Reads the whole file at path, allocating by its length as the file system reports it
// when the file is opened. Null (with an error naming the file) when it cannot be opened,
// is larger than 4 GiB - 1, or yields fewer bytes than its length; an empty file gives an image
// without data.
ResourceImage* LoadResourceImage(const char* path);
void DestroyResourceImage(ResourceImage* image);
