#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of Metal program data as player files carry it (see cmake/TalvoFuzz.cmake):
// the input is one byte of choices (bit 0: the program draws as the fragment stage, bits
// 1 to 7: the value written into its constants) and then a binary program blob (program
// type, code, channel bindings, constant buffers with their values, textures). The blob is
// read as shader loading reads it, its code made a program through CreateGpuProgramMetal
// with its parameter layout, bound with SetShadersThreadable beside a fixed program of the
// other stage, and drawn once with DrawBuffers on the Metal layer.
void MetalProgramDataFuzzInitialize();
int MetalProgramDataFuzzOneInput(const uint8_t* data, size_t size);
