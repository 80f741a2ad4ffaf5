#pragma once

#include <cstddef>
#include <cstdint>

// The status and header text a download's response hands over: parsed into a header table,
// formatted back, and fed through a transport as the shell's callbacks would.
void WebHeaderBlockFuzzInitialize();
int WebHeaderBlockFuzzOneInput(const uint8_t* data, size_t size);
