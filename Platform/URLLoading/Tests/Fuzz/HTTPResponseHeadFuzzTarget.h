#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the HTTP response header reader (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes a server sends before (and, after a NUL byte, after) the body, cut
// into lines at each LF as the transfer hands them over. A complete header becomes a
// response object, whose content length is read from its fields.
void HTTPResponseHeadFuzzInitialize();
int HTTPResponseHeadFuzzOneInput(const uint8_t* data, size_t size);
