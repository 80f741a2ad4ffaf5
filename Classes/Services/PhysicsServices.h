#pragma once

// 3D and 2D physics in the player loop, and the UI's raycasters over the scripts' physics queries.

// The physics kits' loop-hook installers and the UI's physics queries.
void InstallPhysicsServices();
void RemovePhysicsServices();
