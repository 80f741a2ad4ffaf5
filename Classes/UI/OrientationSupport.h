#pragma once

#include <cstdint>

#include "Platform/UIKit/UIKit.h"

// The small orientation functions of the shell's views and root view controllers.
// Orientations are the interface's: 1 portrait, 2 portrait upside down, 3 landscape right,
// 4 landscape left.

// 1 identity, 2 rotation by pi, 3 by +pi/2, 4 by -pi/2, anything else identity.
uikit::AffineTransform TransformForOrientation(int64_t orientation);
// The inverse of from's transform, then to's.
uikit::AffineTransform TransformBetweenOrientations(int64_t from, int64_t to);
// The value, or 1 when it is above 4.
int64_t ClampOrientation(int64_t orientation);
// The controller's interface orientation, clamped.
int64_t ViewControllerOrientation(const uikit::ViewController* controller);
// The orientation reached by turning o by the transform's rotation (quarter turns only).
// An angle of a quarter or half turn with o outside 1..4 prints "rotation unhandled: %d"
// and answers o; any other angle is an assertion failure.
int64_t OrientationAfterTransform(int64_t orientation, const uikit::AffineTransform& transform);
// Turns a view to an orientation and gives it the bounds the turn implies.
void OrientView(const uikit::ViewController* controller, uikit::View* view, int64_t orientation);
