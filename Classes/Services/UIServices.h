#pragma once

// The canvas module's and the immediate-mode GUI's places in the player loop.

void InstallUIServices();
void RemoveUIServices();
