#pragma once

// Shadows: shadow maps, screen-space masks and receivers, shadow-caster culling and the
// cameras' depth textures.

// Shadows: the forward loop's shadow maps, screen-space masks and receivers, the
// shadow-caster culling of the lights' cull, the cameras' depth and depth-normals textures
// and the property names shadows use.
void InstallShadowServices();
void RemoveShadowServices();
