#pragma once

#include <cstddef>
#include <cstdint>

// A count read from a stream is untrusted: before an array is sized by it, check
// that the bytes left in the stream can really hold that many elements. Logs an
// error naming the values and returns false when they cannot (negative counts
// included).
bool ValidateStreamArrayCount(int64_t count, size_t elementBytes, size_t bytesRemaining);
