#pragma once

// The terrain renderers' start-up kept in the program.

void InstallTerrainRendererStartup();
