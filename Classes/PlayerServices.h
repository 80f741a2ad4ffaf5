#pragma once

// The player's composition root: installs, in start-up order, every provider that a lower
// area reaches through a hook table, and removes them at the end. The program calls
// InstallPlayerServices before the first shell entry and RemovePlayerServices after the
// last one.
void InstallPlayerServices();
void RemovePlayerServices();
