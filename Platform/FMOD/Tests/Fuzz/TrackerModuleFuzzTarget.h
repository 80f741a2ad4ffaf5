#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the tracker module renderer (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of an IT, XM, S3M or MOD download (its signature, or none: the type is
// then the one the first byte picks). It is rendered with a bounded frame count.
void TrackerModuleFuzzInitialize();
int TrackerModuleFuzzOneInput(const uint8_t* data, size_t size);
