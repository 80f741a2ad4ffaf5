#pragma once

// Animation events and human curves.

// Animation events call their methods on scripts; animator curves bind as human curves.
void InstallAnimationServices();
void RemoveAnimationServices();
