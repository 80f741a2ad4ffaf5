#pragma once

#include <cstddef>
#include <cstdint>

// The local player's file as the kit reads it.
void GameKitPlayerFileFuzzInitialize();
int GameKitPlayerFileFuzzOneInput(const uint8_t* data, size_t size);

// The local player's achievements file as the kit reads it; what it keeps formats and
// parses back to the same list.
void GameKitAchievementsFileFuzzInitialize();
int GameKitAchievementsFileFuzzOneInput(const uint8_t* data, size_t size);

// The scores file and the players file as the kit reads them: bounded lists of printable
// identifiers.
void GameKitScoresFileFuzzInitialize();
int GameKitScoresFileFuzzOneInput(const uint8_t* data, size_t size);
