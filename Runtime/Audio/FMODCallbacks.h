#pragma once

#include <cstdint>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

// The engine's side of the sound kit: its memory goes under the engine's FMOD labels,
// its files are read through the engine's file layer (player data archives included),
// and a changed device list reaches the audio manager.

// The label for a kit memory type (its low 16 bits): 1 and 2 stream, 4 sample data,
// 8 extra DSP buffers, anything else the general FMOD label.
MemoryLabel FMODMemoryLabelForType(uint32_t type);

void* FMODMemoryAlloc(unsigned int size, uint32_t type, const char* source);
void* FMODMemoryRealloc(void* pointer, unsigned int size, uint32_t type, const char* source);
void FMODMemoryFree(void* pointer, uint32_t type, const char* source);

FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
FMOD_RESULT FMODFileClose(void* handle, void* userData);
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userData);

FMOD_RESULT FMODSystemCallback(FMOD::System* system, int type, void* parameter1, void* parameter2);
