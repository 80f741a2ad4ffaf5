#pragma once

// The run's clock, chance and workers (PlayerRunSettings), and the engine's clocks on the shell's.

// Applies the run settings (SetPlayerRunSettings); first of the install.
void InstallRunSettings();
void RemoveRunSettings();
// The time manager and the LOD groups read the shell's clock.
void InstallEngineClocks();
void RemoveEngineClocks();
