/*
 * Builds the picture of a window by copying the contents of the presented layer and blending over
 * them the contents of the window's other visible views. Both the drawing and the stamp go through
 * ForEachOverlay, so they agree on which views count and in which order. Positions are taken in
 * window points and scaled to the pixels of the frame. A caller can compare stamps to learn
 * whether the overlays differ before composing again.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Platform/UIKit/UIKit.h"

namespace uikit
{
namespace
{
View* PresentedView(const Layer& presented)
{
    return dynamic_cast<View*>(presented.Delegate());
}

// Callers of DrawOver and the stamp dereference PeekLayer() unchecked; this test, applied in
// ForEachOverlay, is what guarantees a layer there.
bool HasContents(const View& view)
{
    const Layer* layer = view.PeekLayer();
    return layer != nullptr && layer->Contents().width > 0 && layer->Contents().height > 0;
}

// Visits, in drawing order, every visible view of the window with contents of its own,
// except the presented one (its contents are the frame below everything).
void ForEachOverlay(const Layer& presented, const std::function<void(const View&)>& visit)
{
    View* base = PresentedView(presented);
    Window* window = base != nullptr ? base->GetWindow() : nullptr;
    if (window == nullptr)
        return;
    std::function<void(const View&)> walk = [&](const View& view)
    {
        // A hidden view ends the walk for its whole subtree, even where the subviews are not
        // hidden themselves.
        if (view.IsHidden())
            return;
        // Skipping the base leaves its subviews in the walk, so views placed on top of the
        // presented one are still drawn.
        if (&view != base && HasContents(view))
            visit(view);
        for (const Ref<View>& subview : view.Subviews())
            walk(*subview);
    };
    walk(*window);
}

// Nearest-texel scaling of the view's contents into its frame (window points times the
// frame's pixels per point), blended over what is there.
void DrawOver(Image& frame, const View& view, double pixelsPerPoint)
{
    const Image& contents = view.PeekLayer()->Contents();
    const Rect rect = view.ConvertRectToView(view.Bounds(), nullptr);
    // With a 640 pixel frame over a 320 point window the factor is 2, so a view at x 10 and 50
    // wide covers pixels 20 to 120.
    const double x0 = rect.x * pixelsPerPoint, y0 = rect.y * pixelsPerPoint;
    const double w = rect.width * pixelsPerPoint, h = rect.height * pixelsPerPoint;
    if (contents.rgba.size() < static_cast<size_t>(contents.width) * contents.height * 4)
        return;
    ForEachScaledPixel(frame.width, frame.height, x0, y0, w, h, contents.width, contents.height,
                       [&](uint32_t x, uint32_t y, uint32_t sx, uint32_t sy)
                       {
                           const uint8_t* src = &contents.rgba[(static_cast<size_t>(sy) * contents.width + sx) * 4];
                           uint8_t* dst = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
                           const uint32_t a = src[3];
                           if (a == 0)
                               return;
                           // Adding 127 rounds the division: source 255 at alpha 128 over 0 gives
                           // (32640 + 127) / 255 = 128.
                           for (int c = 0; c < 3; ++c)
                               dst[c] = static_cast<uint8_t>((src[c] * a + dst[c] * (255 - a) + 127) / 255);
                           dst[3] = static_cast<uint8_t>(a + (dst[3] * (255 - a) + 127) / 255);
                       });
}
} // namespace

void ComposeWindowFrame(const Layer& presented, Image& frame)
{
    // Assigned, not made anew: a frame of the same size reuses the storage.
    const Image& contents = presented.Contents();
    frame.width = contents.width;
    frame.height = contents.height;
    frame.rgba.assign(contents.rgba.begin(), contents.rgba.end());
    View* base = PresentedView(presented);
    Window* window = base != nullptr ? base->GetWindow() : nullptr;
    // Returning here leaves the frame as a plain copy of the contents, without overlays.
    if (window == nullptr || frame.width == 0 || window->Bounds().width <= 0 ||
        frame.rgba.size() < static_cast<size_t>(frame.width) * frame.height * 4)
        return;
    const double pixelsPerPoint = frame.width / window->Bounds().width;
    ForEachOverlay(presented, [&](const View& view) { DrawOver(frame, view, pixelsPerPoint); });
}

Image ComposeWindowFrame(const Layer& presented)
{
    Image frame;
    ComposeWindowFrame(presented, frame);
    return frame;
}

// The result depends on visiting order, so restacking views alters it as well as moving or
// redrawing them. Zero is reserved for "no overlay"; a computed zero becomes 1.
uint64_t WindowOverlayStamp(const Layer& presented)
{
    uint64_t stamp = 0;
    const auto mix = [&stamp](uint64_t value) { stamp = (stamp ^ value) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; };
    bool any = false;
    ForEachOverlay(presented,
                   [&](const View& view)
                   {
                       any = true;
                       mix(reinterpret_cast<uintptr_t>(&view));
                       mix(view.PeekLayer()->ContentsVersion());
                       const Rect rect = view.ConvertRectToView(view.Bounds(), nullptr);
                       // Rounding to 1/64 point ignores tiny arithmetic noise: 10.5 is mixed in as
                       // 672.
                       for (double value : {rect.x, rect.y, rect.width, rect.height})
                           mix(static_cast<uint64_t>(std::llround(value * 64)));
                   });
    return any ? (stamp == 0 ? 1 : stamp) : 0;
}
} // namespace uikit
