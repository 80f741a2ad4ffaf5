#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the light-probe asset's stored fields (see cmake/TalvoFuzz.cmake): the
// asset read as player data stores it, checked and its lookup built as loading does, then
// asked for probe lighting at points taken from the input.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the class's own
// type tree), a 4-byte count n of field bytes (little-endian, cut to what is left), the n
// field bytes, then any number of 12-byte points (three floats) to interpolate at.
void LightProbesFieldsFuzzInitialize();
int LightProbesFieldsFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on an asset the caller made (`tree` is its class's type tree).
class LightProbeData;
class TypeTree;
void RunLightProbesFieldsFuzzInput(LightProbeData& probes, const TypeTree& tree, const uint8_t* data, size_t size);
