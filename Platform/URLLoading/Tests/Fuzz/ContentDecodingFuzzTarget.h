#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the body decoder (see cmake/TalvoFuzz.cmake).
//
// Input: one byte choosing the coding (gzip, deflate, none: its value modulo 3), one byte
// giving the size of the pieces the body arrives in (1 to 256), then the body. The body is
// decoded whole and in those pieces; both must agree on every decoded byte and on whether
// the body ended well.
void ContentDecodingFuzzInitialize();
int ContentDecodingFuzzOneInput(const uint8_t* data, size_t size);
