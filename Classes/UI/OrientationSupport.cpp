/*
 * Converts between interface orientations, rotation transforms and view bounds. Controllers supply
 * the current orientation, which is clamped and then either advanced by a transform's angle or
 * used to turn a view.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <cstdio>

#include "Classes/IOSVersionFlags.h"

uikit::AffineTransform TransformForOrientation(int64_t orientation)
{
    return uikit::TransformForInterfaceOrientation(orientation);
}

uikit::AffineTransform TransformBetweenOrientations(int64_t from, int64_t to)
{
    return TransformForOrientation(from).Invert().Concat(TransformForOrientation(to));
}

int64_t ClampOrientation(int64_t orientation)
{
    // Values below 1 pass through unchanged, so OrientationAfterTransform still checks its range.
    return orientation > 4 ? 1 : orientation;
}

int64_t ViewControllerOrientation(const uikit::ViewController* controller)
{
    return controller != nullptr ? ClampOrientation(controller->InterfaceOrientation()) : 1;
}

int64_t OrientationAfterTransform(int64_t orientation, const uikit::AffineTransform& transform)
{
    const float radians = std::atan2(static_cast<float>(transform.b), static_cast<float>(transform.a));
    // Rounding absorbs float error. An all-zero transform yields angle 0 and keeps the
    // orientation.
    const int degrees = static_cast<int>(std::lround(radians * 57.29577951308232));
    if (degrees == 0)
        return orientation;
    const bool quarterOrHalf = degrees == 90 || degrees == -90 || degrees == 180 || degrees == -180;
    TALVO_SHELL_ASSERT(quarterOrHalf,
                       "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (!quarterOrHalf)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        return orientation;
    }
    //                                    o:  1  2  3  4
    static const int64_t kPlus90[5] = {0, 3, 4, 2, 1};
    // Indexed by orientation, with slot 0 unused: -90 degrees takes 1 to 4.
    static const int64_t kMinus90[5] = {0, 4, 3, 1, 2};
    static const int64_t kHalfTurn[5] = {0, 2, 1, 4, 3};
    if (degrees == 90)
        return kPlus90[orientation];
    if (degrees == -90)
        return kMinus90[orientation];
    return kHalfTurn[orientation];
}

void OrientView(const uikit::ViewController* controller, uikit::View* view, int64_t orientation)
{
    if (view == nullptr)
        return;
    const int64_t current = ViewControllerOrientation(controller);
    const uikit::AffineTransform target = GetIOSVersionFlags().isAtLeast80
                                              ? TransformBetweenOrientations(current, orientation)
                                              : TransformForOrientation(orientation);
    const double w = view->Bounds().width;
    const double h = view->Bounds().height;
    // Only the change from the present transform resizes the bounds, so repeating a call leaves
    // them alone. A quarter turn (a 0, b 1, c -1, d 0) makes 320 x 568 into 568 x 320.
    const uikit::AffineTransform turn = view->Transform().Invert().Concat(target);
    view->SetTransform(target);
    view->SetBounds(uikit::Rect{0, 0, std::fabs(w * turn.a + h * turn.c), std::fabs(w * turn.b + h * turn.d)});
}
