#pragma once

// Real-time GI in the frame and the GI debug view after each camera.

void InstallGIServices();
void RemoveGIServices();
