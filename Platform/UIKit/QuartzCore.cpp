/*
 * Stores the frames presented into layers, counts transactions and turns display refreshes into
 * messages. Presenting raises a layer's version and tells the host; a pending frame is read only
 * when the contents are asked for. A link goes through Create, AddToRunLoop and finally
 * Invalidate, and the run loop retains it between the last two. Vsync marks due links as signalled
 * and wakes their loops, whose next pass calls Perform to message the target.
 */
#include "Platform/UIKit/QuartzCore.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/Host.h"

namespace uikit
{
namespace
{
// Guards the list of scheduled links, which holds plain pointers; a link therefore takes itself
// out in Invalidate or its destructor.
std::mutex gLinkMutex;
std::vector<DisplayLink*>& ScheduledLinks()
{
    static std::vector<DisplayLink*> links;
    return links;
}

int gTransactionDepth = 0;
uint64_t gTransactionCommits = 0;
bool gDisableActions = false;
} // namespace

uint32_t Image::PixelRGBA(uint32_t x, uint32_t y) const
{
    if (x >= width || y >= height || rgba.size() < static_cast<size_t>(width) * height * 4)
        return 0;
    // Four bytes a pixel, row by row: in an image 4 wide, pixel (1, 2) starts at (2 * 4 + 1) * 4 =
    // 36. The cast makes the product size_t instead of 32-bit.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool WritePNG(const char* path, const Image& image)
{
    if (path == nullptr || image.width == 0 || image.height == 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png != nullptr && info != nullptr)
    {
        // libpng reports an error by jumping back here with a nonzero value, which skips the
        // writing and leaves ok false while the cleanup below still runs.
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            png_init_io(png, file);
            png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (uint32_t y = 0; y < image.height; ++y)
                png_write_row(png, const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y) * image.width * 4]));
            png_write_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // Closing flushes buffered data, so a failure here also makes the result false. The fclose
    // call stands first so that it runs even when ok is false.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

Class& Layer::StaticClass()
{
    static Class& cls =
        Class::Define("CALayer", &Object::StaticClass(), FactoryFor<Layer>(), [](Class::Definition& d) {
            d.Method("bounds", &Layer::Bounds);
            d.Method("contentsScale", &Layer::ContentsScale);
            d.InFramework(kQuartzCoreFrameworkPath);
        });
    return cls;
}

void Layer::PresentContents(Image image)
{
    m_Contents = std::move(image);
    m_ContentsPending = false;
    ++m_ContentsVersion;
    if (Host* host = GetHost())
        host->LayerPresented(*this);
}

void Layer::PresentPendingContents()
{
    // Three presents without a read raise the version by three and cost at most one copy later.
    // The flag is set before the host is told, so a host asking for Contents() gets this frame.
    m_ContentsPending = true;
    ++m_ContentsVersion;
    if (Host* host = GetHost())
        host->LayerPresented(*this);
}

void Layer::ResolvePendingContents() const
{
    // Once, read or not: a frame that cannot be read now will not be readable later.
    m_ContentsPending = false;
    ReadPendingContents(m_Contents);
}

void Transaction::Begin()
{
    ++gTransactionDepth;
}

void Transaction::Commit()
{
    // A commit without a Begin leaves the depth at 0 but is still counted.
    if (gTransactionDepth > 0)
        --gTransactionDepth;
    ++gTransactionCommits;
}

int Transaction::Depth()
{
    return gTransactionDepth;
}

uint64_t Transaction::CommitCount()
{
    return gTransactionCommits;
}

void Transaction::SetDisableActions(bool disable)
{
    gDisableActions = disable;
}

bool Transaction::DisableActions()
{
    return gDisableActions;
}

double MediaTime()
{
    return CurrentTime();
}

Class& DisplayLink::StaticClass()
{
    static Class& cls =
        Class::Define("CADisplayLink", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
            d.Method("invalidate", &DisplayLink::Invalidate);
            d.Method("timestamp", &DisplayLink::Timestamp);
            d.Method("duration", &DisplayLink::Duration);
            d.InFramework(kQuartzCoreFrameworkPath);
        });
    return cls;
}

Ref<DisplayLink> DisplayLink::Create(Object* target, std::string_view selector)
{
    Ref<DisplayLink> link = New<DisplayLink>();
    link->m_Target = Ref<Object>(target);
    link->m_Selector = std::string(selector);
    return link;
}

DisplayLink::~DisplayLink()
{
    std::lock_guard<std::mutex> lock(gLinkMutex);
    std::erase(ScheduledLinks(), this);
}

void DisplayLink::SetFrameInterval(int64_t interval)
{
    if (interval >= 1)
        m_FrameInterval = interval;
}

void DisplayLink::AddToRunLoop(RunLoop& runLoop, std::string_view mode)
{
    // A link is scheduled once, on one loop; a second call or one after Invalidate does nothing.
    if (!m_Valid || m_RunLoop != nullptr)
        return;
    m_RunLoop = &runLoop;
    Retain(); // the run loop keeps a scheduled link until it is invalidated
    runLoop.AddSource(this, mode);
    std::lock_guard<std::mutex> lock(gLinkMutex);
    ScheduledLinks().push_back(this);
}

void DisplayLink::Invalidate()
{
    if (!m_Valid)
        return;
    m_Valid = false;
    {
        std::lock_guard<std::mutex> lock(gLinkMutex);
        std::erase(ScheduledLinks(), this);
    }
    // Moved to a local so that the target is released last, after the link has left its loop.
    // Release below may destroy the link, so no member is touched after it.
    Ref<Object> target = std::move(m_Target);
    if (m_RunLoop != nullptr)
    {
        m_RunLoop->RemoveSource(this);
        m_RunLoop = nullptr;
        Release();
    }
}

void DisplayLink::Vsync()
{
    // Declared outside the locked block: dropping a last reference runs the destructor, which
    // takes gLinkMutex itself.
    std::vector<Ref<DisplayLink>> fired;
    {
        std::lock_guard<std::mutex> lock(gLinkMutex);
        for (DisplayLink* link : ScheduledLinks())
        {
            if (link->m_Paused)
                continue;
            // With an interval of 2 the count goes 1, 2, fires and restarts at 0, so the link
            // fires on every second refresh.
            if (++link->m_Counted >= link->m_FrameInterval)
            {
                link->m_Counted = 0;
                link->m_Timestamp = CurrentTime();
                link->m_Signalled = true;
                fired.emplace_back(link);
            }
        }
    }
    for (const Ref<DisplayLink>& link : fired)
        if (link->m_RunLoop != nullptr)
            link->m_RunLoop->WakeUp();
}

size_t DisplayLink::ActiveLinkCount()
{
    std::lock_guard<std::mutex> lock(gLinkMutex);
    return ScheduledLinks().size();
}

void DisplayLink::Perform()
{
    m_Signalled = false;
    // A link paused after the refresh that signalled it does not fire.
    if (m_Paused || !m_Valid)
        return;
    ++m_FireCount;
    // The method may invalidate the link, which drops the loop's reference and m_Target; these two
    // references keep both alive until the message returns.
    Ref<DisplayLink> keep(this);
    Ref<Object> target = m_Target;
    // The target's method may take the link or nothing.
    MethodEntry entry;
    if (target && target->GetClass().FindInstanceMethod(m_Selector, entry) && entry.signature == typeid(void()))
        Send<void()>(target.Get(), m_Selector);
    else
        Send<void(DisplayLink*)>(target.Get(), m_Selector, this);
}
} // namespace uikit
