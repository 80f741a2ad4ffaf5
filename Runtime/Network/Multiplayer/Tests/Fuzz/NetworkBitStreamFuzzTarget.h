#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the multiplayer bit-stream decodings (see cmake/TalvoFuzz.cmake).
//
// Input: a byte splitting the rest into a baseline state (its length) and a stream; the
// stream is read as view IDs and addresses, then as every serialized value plain and
// delta-coded against the baseline.
void NetworkBitStreamFuzzInitialize();
int NetworkBitStreamFuzzOneInput(const uint8_t* data, size_t size);
