#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the realm reader of "WWW-Authenticate" (see cmake/TalvoFuzz.cmake).
//
// Input: the field's value as a server sends it (the header reader has taken out CR, LF
// and NUL before the connection reads it; the entry reads the bytes as they are).
void BasicChallengeRealmFuzzInitialize();
int BasicChallengeRealmFuzzOneInput(const uint8_t* data, size_t size);
