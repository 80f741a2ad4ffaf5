#pragma once

// Textures: uploads, the quality level's texture settings, reloads, procedural materials,
// and the readers of compressed images and GPU programs from player data.

void InstallTextureServices();
void RemoveTextureServices();
// CPU reads of block-compressed images and the keywords of GPU programs read from player data.
void InstallPlayerDataDecoders();
void RemovePlayerDataDecoders();
