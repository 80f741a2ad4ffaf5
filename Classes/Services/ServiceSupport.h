#pragma once

// What more than one area of the player's services uses.

// The screen's size is known or changed: on-screen cameras with an implicit aspect follow.
void RecomputeImplicitCameraAspects();
