#pragma once

// Real-time GI: whether a frame waits for its own solve.

void InstallGIServices();
void RemoveGIServices();
