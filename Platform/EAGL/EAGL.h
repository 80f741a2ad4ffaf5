#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/QuartzCore.h"

// OpenGL ES contexts and drawable layers for the shell and the engine's OpenGL ES back
// end, over EGL on Mesa: a surfaceless display (no window system; llvmpipe without a
// GPU), one explicit RGBA8 + depth 24 / stencil 8 configuration, contexts of API 2 or 3,
// share groups, and a current context per thread. A layer's drawable storage is an
// offscreen RGBA8 renderbuffer of its bounds times its contents scale; presenting it makes
// it the layer's contents, read back when asked for (tests read them, PNG output writes
// them and the window host shows them). See README.md for the contract.
namespace eagl
{
using uikit::Ref;

enum : int64_t
{
    kRenderingAPIOpenGLES2 = 2,
    kRenderingAPIOpenGLES3 = 3,
};

// Drawable property keys and colour formats (the platform's texts).
extern const char* const kDrawablePropertyRetainedBacking; // Box<bool>
extern const char* const kDrawablePropertyColorFormat;     // Box<std::string>
extern const char* const kColorFormatRGBA8;
extern const char* const kColorFormatRGB565;

// True when the EGL display could be initialised; otherwise why not.
bool IsAvailable();
std::string UnavailableReason();
// eglGetProcAddress: every GL and EGL entry point by name, suffixed ones included.
void* GetProcAddress(const char* name);
// The EGLDisplay (for code that needs EGL itself); null when unavailable.
void* NativeDisplay();
// The largest width and height in pixels a layer's drawable storage can have (the
// driver's renderbuffer limit); 0 when EGL is unavailable.
int64_t MaxDrawableSize();

// The display of a window system instead of the surfaceless one, so that frames can be
// presented into windows (WindowPresenter). Asked before anything above first uses EGL;
// false once it has (the display is then surfaceless for good). X11 takes its own
// connection from DISPLAY (nativeDisplay null); Wayland needs the client's wl_display,
// whose surfaces the windows are. When that display cannot serve the engine (no
// surfaceless contexts, no configuration), the surfaceless one is used as before.
enum class WindowSystem
{
    kX11,
    kWayland,
};
bool UseWindowSystemDisplay(WindowSystem system, void* nativeDisplay);
// Whether the display in use is a window system's, and why not when one was asked for.
bool IsWindowSystemDisplay();
std::string WindowSystemFailure();
// The X visual a window needs for the presenter's configuration (0 when none is known).
uint32_t WindowVisualId();

// Contexts created in one share group share textures, buffers and renderbuffers. A share
// group lives while any of its contexts does; it has the API of its first context.
class Sharegroup : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Sharegroup)
public:
    ~Sharegroup() override;
    int64_t API() const { return m_API; }

private:
    friend class Context;
    friend class EAGLLayer;
    friend class WindowPresenter;
    Sharegroup() = default;
    int64_t m_API = 0;
    void* m_Anchor = nullptr; // an EGL context that keeps the shared objects alive
};

class Context : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Context)
public:
    ~Context() override;

    // initWithAPI:sharegroup: — null when the API is not 2 or 3, the share group has
    // another API, or EGL refuses.
    static Ref<Context> Create(int64_t api, Sharegroup* sharegroup = nullptr);

    int64_t API() const { return m_API; }
    Sharegroup* GetSharegroup() const { return m_Sharegroup.Get(); }
    // The EGLContext.
    void* NativeContext() const { return m_Native; }

    // The calling thread's current context (retained while current); null makes none
    // current. False when EGL refuses (the context is current on another thread).
    static bool SetCurrentContext(Context* context);
    static Context* CurrentContext();

    // renderbufferStorage:fromDrawable: on the renderbuffer bound to GL_RENDERBUFFER in
    // this context: allocates it as the layer's storage (bounds times contents scale,
    // truncated; colour format from the drawable properties, RGBA8 by default). A null
    // drawable detaches the bound renderbuffer from its layer and frees its storage.
    // False for another target, no bound renderbuffer, a layer that is not an EAGLLayer,
    // an unknown colour format or an empty or too large size.
    bool RenderbufferStorageFromDrawable(uint32_t target, uikit::Layer* drawable);
    // presentRenderbuffer: presents the bound renderbuffer as its layer's new contents,
    // read back from it only when they are first asked for (Layer::Contents()). False when
    // the bound renderbuffer is no layer's storage.
    bool PresentRenderbuffer(uint32_t target);

private:
    friend class EAGLLayer;
    Context() = default;
    int64_t m_API = 0;
    Ref<Sharegroup> m_Sharegroup;
    void* m_Native = nullptr;
    int m_GLMajor = 0; // the version the driver gives (Mesa gives 3.x for API 2 too)
};

class EAGLLayer;

// Presents frames into a window of the window system display (UseWindowSystemDisplay):
// the layer's storage, where the engine drew, is copied on the GPU into the window's
// surface, scaled into a rectangle over black, and shown, without reading the pixels back
// to memory. Its own context (sharing the layer's objects) does the copy, so no GL state
// of the engine's contexts changes. One presenter per window; on the thread that runs the
// window.
class WindowPresenter
{
public:
    // A rectangle of the window in pixels, from its top left.
    struct Rect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // nativeWindow: the X window's ID (X11) or the wl_egl_window (Wayland). Null with the
    // reason when the display is no window system's or EGL refuses the window.
    static std::unique_ptr<WindowPresenter> Create(uintptr_t nativeWindow, std::string* error);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // The window's drawable size in pixels as EGL sees it.
    bool DrawableSize(int& width, int& height) const;
    // The layer's presented frame (HasPendingFrame) into target; with shown, the window's
    // pixels as they are presented (top row first). False when it could not be shown.
    bool PresentLayer(EAGLLayer& layer, const Rect& target, uikit::Image* shown = nullptr);
    // An image (top row first) into target, the same way.
    bool PresentImage(const uikit::Image& image, const Rect& target, uikit::Image* shown = nullptr);

private:
    WindowPresenter() = default;
    bool Begin(Sharegroup* group);
    bool Finish(const Rect& target, uint32_t sourceWidth, uint32_t sourceHeight, bool flipSource,
                uikit::Image* shown);
    void End();

    void* m_Surface = nullptr;  // EGLSurface
    void* m_Context = nullptr;  // EGLContext, sharing m_Group's objects
    Ref<Sharegroup> m_Group;
    uint32_t m_ReadFramebuffer = 0;
    uint32_t m_ImageFramebuffer = 0;
    uint32_t m_ImageTexture = 0;
    uint32_t m_ImageWidth = 0;
    uint32_t m_ImageHeight = 0;
    // What was current before Begin, put back by End.
    void* m_PreviousContext = nullptr;
    void* m_PreviousDraw = nullptr;
    void* m_PreviousRead = nullptr;
    std::vector<uint8_t> m_Upload;
};

// Makes a context current on this thread for a scope: remembers the current one, switches
// when the given one differs (nothing for null), and puts the remembered one back on
// destruction when it switched.
class ContextScope
{
public:
    explicit ContextScope(Context* context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    // False when the switch was refused (the context is current on another thread).
    bool Ok() const { return m_Ok; }

private:
    Ref<Context> m_Previous;
    bool m_Switched = false;
    bool m_Ok = true;
};

// CAEAGLLayer: a layer whose storage a context allocates.
class EAGLLayer : public uikit::Layer
{
    UIKIT_OBJECT_CLASS(EAGLLayer)
public:
    EAGLLayer() = default;
    ~EAGLLayer() override;

    uikit::Dictionary* DrawableProperties() const { return m_Properties.Get(); }
    void SetDrawableProperties(uikit::Dictionary* properties) { m_Properties = Ref<uikit::Dictionary>(properties); }

    // The storage now bound (0 x 0 and renderbuffer 0 when none).
    uint32_t StorageWidth() const { return m_Width; }
    uint32_t StorageHeight() const { return m_Height; }
    uint32_t StorageRenderbuffer() const { return m_Renderbuffer; }
    uint64_t PresentCount() const { return m_Presents; }

    // Whether a frame is presented and not yet read back (a window presenter can show it
    // from its storage).
    bool HasPendingFrame() const { return m_PendingContext.Get() != nullptr && m_StorageGroup != nullptr; }

protected:
    bool ReadPendingContents(uikit::Image& contents) const override;

private:
    friend class Context;
    friend class WindowPresenter;
    void Unbind();
    Ref<uikit::Dictionary> m_Properties;
    // The context that presented the frame not read yet (null when none is pending), and
    // the bottom-up rows of a read, kept for the next.
    mutable Ref<Context> m_PendingContext;
    mutable std::vector<uint8_t> m_BottomUp;
    Sharegroup* m_StorageGroup = nullptr; // retained while bound
    uint32_t m_Renderbuffer = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint64_t m_Presents = 0;
};
} // namespace eagl
