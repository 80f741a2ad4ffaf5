#pragma once

#include <cstddef>
#include <cstdint>

// The local player's file as the kit reads it.
void GameKitPlayerFileFuzzInitialize();
int GameKitPlayerFileFuzzOneInput(const uint8_t* data, size_t size);
