#pragma once

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/RunLoop.h"

// The QuartzCore calls the shell makes: layers, transactions, the display link and the
// media time. Layers draw nothing here: a layer's contents is the last frame presented
// into it (RGBA, read back from GL), which the window host shows and tests read.
namespace uikit
{
// 8-bit RGBA pixels, top row first.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y) from the top left, or 0 outside.
    uint32_t PixelRGBA(uint32_t x, uint32_t y) const;
};

// Nearest-texel scaling of a source of sourceWidth x sourceHeight texels into the rectangle
// (x0, y0, w, h) of an image of width x height pixels (fractional pixels, clipped to the
// image): visit(x, y, sourceX, sourceY) for every pixel whose centre the rectangle covers.
template <class Visit>
void ForEachScaledPixel(uint32_t width, uint32_t height, double x0, double y0, double w, double h,
                        uint32_t sourceWidth, uint32_t sourceHeight, Visit visit)
{
    if (!(w > 0 && h > 0) || sourceWidth == 0 || sourceHeight == 0)
        return;
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x0)));
    const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y0)));
    const int64_t right = std::min<int64_t>(width, static_cast<int64_t>(std::ceil(x0 + w)));
    const int64_t bottom = std::min<int64_t>(height, static_cast<int64_t>(std::ceil(y0 + h)));
    for (int64_t y = top; y < bottom; ++y)
    {
        const double v = (static_cast<double>(y) + 0.5 - y0) / h;
        if (v < 0 || v >= 1)
            continue;
        const uint32_t sy = std::min<uint32_t>(sourceHeight - 1, static_cast<uint32_t>(v * sourceHeight));
        for (int64_t x = left; x < right; ++x)
        {
            const double u = (static_cast<double>(x) + 0.5 - x0) / w;
            if (u < 0 || u >= 1)
                continue;
            visit(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                  std::min<uint32_t>(sourceWidth - 1, static_cast<uint32_t>(u * sourceWidth)), sy);
        }
    }
}

// Writes an image as an 8-bit RGBA PNG; false when the file cannot be written.
bool WritePNG(const char* path, const Image& image);

class Layer : public Object
{
    UIKIT_OBJECT_CLASS(Layer)
public:
    Layer() = default;

    const Rect& Bounds() const { return m_Bounds; }
    void SetBounds(const Rect& bounds) { m_Bounds = bounds; }
    double ContentsScale() const { return m_ContentsScale; }
    void SetContentsScale(double scale) { m_ContentsScale = scale; }
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    // The view the layer backs (not retained).
    Object* Delegate() const { return m_Delegate; }
    void SetDelegate(Object* delegate) { m_Delegate = delegate; }

    // The last presented frame; the version counts presents. A frame presented as
    // pending is read from where it was drawn when it is first asked for here.
    const Image& Contents() const
    {
        if (m_ContentsPending)
            ResolvePendingContents();
        return m_Contents;
    }
    uint64_t ContentsVersion() const { return m_ContentsVersion; }
    // Replaces the contents and tells the host (which shows the main screen's frames).
    void PresentContents(Image image);
    // Replaces the contents without telling the host (snapshots).
    void SetContents(Image image)
    {
        m_Contents = std::move(image);
        m_ContentsPending = false;
        ++m_ContentsVersion;
    }

protected:
    // For a layer whose frames stay in storage of its own (a GL renderbuffer): a new frame
    // is presented, to be read by ReadPendingContents only when someone asks for the
    // contents, and the host is told. A frame nobody asks for is never copied.
    void PresentPendingContents();
    // Fills the contents with the pending frame, reusing their storage; false when the
    // frame can no longer be read (the contents then stay the last frame read).
    virtual bool ReadPendingContents(Image& contents) const { return false; }

private:
    void ResolvePendingContents() const;

    Rect m_Bounds;
    double m_ContentsScale = 1.0;
    bool m_Opaque = false;
    Object* m_Delegate = nullptr;
    mutable Image m_Contents;
    mutable bool m_ContentsPending = false;
    uint64_t m_ContentsVersion = 0;
};

// Groups of layer changes. Nothing animates here: a transaction only counts its nesting
// and commits.
class Transaction
{
public:
    static void Begin();
    static void Commit();
    static int Depth();
    static uint64_t CommitCount();
    static void SetDisableActions(bool disable);
    static bool DisableActions();
};

// CACurrentMediaTime: the layer clock.
double MediaTime();

// Calls its target once every FrameInterval display refreshes, on the run loop it was
// added to. The target is retained until the link is invalidated. A paused link neither
// fires nor counts refreshes.
class DisplayLink : public Object, private RunLoopSource
{
    UIKIT_OBJECT_CLASS(DisplayLink)
public:
    DisplayLink() = default;
    ~DisplayLink() override;
    // The target gets selector(DisplayLink*).
    static Ref<DisplayLink> Create(Object* target, std::string_view selector);

    int64_t FrameInterval() const { return m_FrameInterval; }
    // Values below 1 are ignored.
    void SetFrameInterval(int64_t interval);
    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }
    void AddToRunLoop(RunLoop& runLoop, std::string_view mode);
    void Invalidate();
    // Time of the refresh that fired it last, and the refresh period.
    double Timestamp() const { return m_Timestamp; }
    double Duration() const { return kRefreshPeriod; }
    uint64_t FireCount() const { return m_FireCount; }

    static constexpr double kRefreshPeriod = 1.0 / 60.0;
    // One display refresh: each running link counts it; a link whose count reaches its
    // interval is signalled and fires in its run loop's next pass. The hosts call this.
    static void Vsync();
    static size_t ActiveLinkCount();

private:
    bool IsSignalled() const override { return m_Signalled; }
    void Perform() override;

    Ref<Object> m_Target;
    std::string m_Selector;
    int64_t m_FrameInterval = 1;
    int64_t m_Counted = 0;
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Signalled{false};
    RunLoop* m_RunLoop = nullptr;
    bool m_Valid = true;
    double m_Timestamp = 0;
    uint64_t m_FireCount = 0;
};
} // namespace uikit
