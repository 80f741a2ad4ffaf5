#pragma once

// Shadows: the property names shadows use. The forward loop calls its shadow maps, masks
// and receivers by name.

// The interned property names of the shadow maps and receivers.
void InstallShadowServices();
