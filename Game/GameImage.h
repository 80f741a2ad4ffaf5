#pragma once

// Registers the game's scripts with the managed runtime as the assembly "Game.dll".
void RegisterGameImage();
