#pragma once

// Audio through the audio module: its loop updates, the player's pause and the sound kit's output.

void InstallAudioServices();
void RemoveAudioServices();
