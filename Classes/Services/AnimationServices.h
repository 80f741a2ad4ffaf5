#pragma once

// The director's places in the player loop, animation events and human curves.

// The director advances graph time and processes its players at the loop's nine director
// points.
void InstallDirectorFrameHooks();
void RemoveDirectorFrameHooks();
// Animation events call their methods on scripts; animator curves bind as human curves.
void InstallAnimationServices();
void RemoveAnimationServices();
