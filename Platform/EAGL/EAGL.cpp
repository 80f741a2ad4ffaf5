#include "Platform/EAGL/EAGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

// The AddressSanitizer builds (gcc says so with a macro, clang with a feature).
#if defined(__SANITIZE_ADDRESS__)
#define TALVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVO_LEAK_CHECKED 1
#endif
#endif
#if defined(TALVO_LEAK_CHECKED)
#include <dlfcn.h>
#include <link.h>
#include <vector>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace eagl
{
const char* const kDrawablePropertyRetainedBacking = "kEAGLDrawablePropertyRetainedBacking";
const char* const kDrawablePropertyColorFormat = "kEAGLDrawablePropertyColorFormat";
const char* const kColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kColorFormatRGB565 = "EAGLColorFormatRGB565";

namespace
{
struct DisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool es3Config = false;
    std::string failure;
    // A window system's display, with the configuration windows are presented in.
    bool windowSystem = false;
    EGLConfig windowConfig = nullptr;
    uint32_t windowVisual = 0;
    std::string windowFailure;
};

// The window system asked for before the display's first use.
struct WindowSystemChoice
{
    EGLenum platform = 0;
    void* native = nullptr;
};
std::mutex gDisplayMutex;
bool gDisplayMade = false;
WindowSystemChoice gWindowChoice;

#if defined(TALVO_LEAK_CHECKED)
// The leak checker tells a library's own leaks by the library's name, and the sanitizer
// builds leave out the driver's by that name. A window system's display is shared with the
// window host's SDL, which terminates it at its quit; Mesa then unloads its driver before the
// checker runs, and the driver's leaks lose their name. In those builds the drivers loaded
// so far stay loaded to the end.
void KeepDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            return 0;
        },
        &drivers);
    // Opened again outside the walk, which holds the loader's list.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

// Opens and initialises a display of that platform with the engine's configuration; a
// display that cannot serve it is given back (never terminated, see Display) and the
// reason said.
bool OpenDisplay(DisplayState& s, EGLenum platform, void* native, std::string& failure)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay != nullptr)
        display = getPlatformDisplay(platform, native != nullptr ? native : EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        failure = platform == EGL_PLATFORM_SURFACELESS_MESA ? "no surfaceless EGL display" : "no EGL display there";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        failure = "eglInitialize failed";
        return false;
    }
#if defined(TALVO_LEAK_CHECKED)
    KeepDriversLoaded();
#endif
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_KHR_surfaceless_context") == nullptr)
    {
        failure = "EGL without surfaceless contexts";
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    for (EGLint renderable : {EGLint(EGL_OPENGL_ES3_BIT | EGL_OPENGL_ES2_BIT), EGLint(EGL_OPENGL_ES2_BIT)})
    {
        const EGLint attributes[] = {EGL_RED_SIZE,   8, EGL_GREEN_SIZE,   8, EGL_BLUE_SIZE,       8,
                                     EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE,   24, EGL_STENCIL_SIZE,   8,
                                     EGL_RENDERABLE_TYPE, renderable,
                                     // no surface of any kind: drawing goes to renderbuffers
                                     EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(display, attributes, &s.config, 1, &count) && count > 0)
        {
            s.display = display;
            s.es3Config = (renderable & EGL_OPENGL_ES3_BIT) != 0;
            return true;
        }
    }
    failure = "no RGBA8 depth 24 stencil 8 configuration";
    return false;
}

// The configuration of a window's surface: opaque RGB 8-8-8, nothing else, renderable
// by the API the engine's contexts have.
void ChooseWindowConfig(DisplayState& s)
{
    const EGLint renderable = s.es3Config ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint attributes[] = {EGL_RED_SIZE,  8, EGL_GREEN_SIZE,      8,          EGL_BLUE_SIZE,    8,
                                 EGL_ALPHA_SIZE, 0, EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                 EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(s.display, attributes, configs, 64, &count) || count <= 0)
    {
        s.windowFailure = "no RGB8 window configuration";
        return;
    }
    // The fewest extra buffers: the window only ever receives a copy.
    EGLint best = -1, bestExtra = 0;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint alpha = 0, depth = 0, stencil = 0, samples = 0;
        eglGetConfigAttrib(s.display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(s.display, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(s.display, configs[i], EGL_STENCIL_SIZE, &stencil);
        eglGetConfigAttrib(s.display, configs[i], EGL_SAMPLES, &samples);
        const EGLint extra = alpha * 4 + depth + stencil + samples * 64;
        if (best < 0 || extra < bestExtra)
        {
            best = i;
            bestExtra = extra;
        }
    }
    s.windowConfig = configs[best];
    EGLint visual = 0;
    if (eglGetConfigAttrib(s.display, s.windowConfig, EGL_NATIVE_VISUAL_ID, &visual) && visual > 0)
        s.windowVisual = static_cast<uint32_t>(visual);
    s.windowSystem = true;
}

// The display is initialised once and never terminated: terminating unloads the driver,
// and its allocations would then look leaked to the sanitizers.
DisplayState& Display()
{
    static DisplayState state = [] {
        DisplayState s;
        WindowSystemChoice choice;
        {
            std::lock_guard<std::mutex> lock(gDisplayMutex);
            gDisplayMade = true;
            choice = gWindowChoice;
        }
        if (choice.platform != 0)
        {
            std::string failure;
            if (OpenDisplay(s, choice.platform, choice.native, failure))
            {
                ChooseWindowConfig(s);
                return s;
            }
            s.windowFailure = failure;
        }
        std::string failure;
        if (!OpenDisplay(s, EGL_PLATFORM_SURFACELESS_MESA, nullptr, failure))
        {
            s.display = EGL_NO_DISPLAY;
            s.failure = failure;
        }
        return s;
    }();
    return state;
}

EGLContext NewNativeContext(int64_t api, EGLContext share)
{
    DisplayState& state = Display();
    if (state.display == EGL_NO_DISPLAY || (api == kRenderingAPIOpenGLES3 && !state.es3Config))
        return EGL_NO_CONTEXT;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, static_cast<EGLint>(api), EGL_NONE};
    return eglCreateContext(state.display, state.config, share, attributes);
}

// The calling thread's current context; the thread lets go of it when it ends.
struct ThreadCurrent
{
    Ref<Context> context;
    ~ThreadCurrent()
    {
        if (context && Display().display != EGL_NO_DISPLAY)
            eglMakeCurrent(Display().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

ThreadCurrent& Current()
{
    thread_local ThreadCurrent current;
    return current;
}

// Makes a context current for the length of a call and puts the previous one back.
class CallScope
{
public:
    explicit CallScope(Context* context) : m_Previous(Context::CurrentContext())
    {
        m_Switched = m_Previous.Get() != context;
        if (m_Switched)
            m_Ok = Context::SetCurrentContext(context);
    }
    ~CallScope()
    {
        if (m_Switched)
            Context::SetCurrentContext(m_Previous.Get());
    }
    bool Ok() const { return m_Ok; }

private:
    Ref<Context> m_Previous;
    bool m_Switched = false;
    bool m_Ok = true;
};

// Renderbuffers bound to layers, by share group and name.
std::mutex gBindingMutex;
std::map<std::pair<const Sharegroup*, uint32_t>, EAGLLayer*>& Bindings()
{
    static std::map<std::pair<const Sharegroup*, uint32_t>, EAGLLayer*> bindings;
    return bindings;
}

// The renderbuffer bound to GL_RENDERBUFFER in the current context; 0 when none.
uint32_t BoundRenderbuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    return bound > 0 ? static_cast<uint32_t>(bound) : 0;
}

EAGLLayer* BoundLayer(const Sharegroup* group, uint32_t renderbuffer)
{
    std::lock_guard<std::mutex> lock(gBindingMutex);
    auto it = Bindings().find({group, renderbuffer});
    return it != Bindings().end() ? it->second : nullptr;
}
} // namespace

bool IsAvailable()
{
    return Display().display != EGL_NO_DISPLAY;
}

std::string UnavailableReason()
{
    return Display().failure;
}

void* GetProcAddress(const char* name)
{
    return name != nullptr ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

void* NativeDisplay()
{
    return IsAvailable() ? Display().display : nullptr;
}

bool UseWindowSystemDisplay(WindowSystem system, void* nativeDisplay)
{
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    if (gDisplayMade)
        return false;
    gWindowChoice.platform = system == WindowSystem::kX11 ? EGL_PLATFORM_X11_KHR : EGL_PLATFORM_WAYLAND_KHR;
    gWindowChoice.native = nativeDisplay;
    return true;
}

bool IsWindowSystemDisplay()
{
    return Display().windowSystem;
}

std::string WindowSystemFailure()
{
    const DisplayState& state = Display();
    return state.windowSystem ? std::string() : state.windowFailure;
}

uint32_t WindowVisualId()
{
    return Display().windowVisual;
}

int64_t MaxDrawableSize()
{
    if (!IsAvailable())
        return 0;
    // Asked once of a context of its own: the answer is the driver's, the same for all.
    static const int64_t size = [] {
        Ref<Context> context = Context::Create(kRenderingAPIOpenGLES2);
        if (!context)
            return int64_t(0);
        CallScope scope(context.Get());
        if (!scope.Ok())
            return int64_t(0);
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        return int64_t(maxSize > 0 ? maxSize : 0);
    }();
    return size;
}

// ---- Share groups and contexts -------------------------------------------------------

uikit::Class& Sharegroup::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("EAGLSharegroup", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
}

Sharegroup::~Sharegroup()
{
    if (m_Anchor != nullptr)
        eglDestroyContext(Display().display, static_cast<EGLContext>(m_Anchor));
}

uikit::Class& Context::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("EAGLContext", &uikit::Object::StaticClass(), nullptr,
                                                    [](uikit::Class::Definition& d) {
                                                        d.Method("API", &Context::API);
                                                        d.Method("sharegroup", &Context::GetSharegroup);
                                                        d.Method("renderbufferStorage:fromDrawable:",
                                                                 &Context::RenderbufferStorageFromDrawable);
                                                        d.Method("presentRenderbuffer:", &Context::PresentRenderbuffer);
                                                    });
    return cls;
}

Context::~Context()
{
    if (m_Native != nullptr)
        eglDestroyContext(Display().display, static_cast<EGLContext>(m_Native));
}

Ref<Context> Context::Create(int64_t api, Sharegroup* sharegroup)
{
    if (api != kRenderingAPIOpenGLES2 && api != kRenderingAPIOpenGLES3)
        return nullptr;
    Ref<Sharegroup> group(sharegroup);
    if (group && group->API() != api)
        return nullptr; // every context of a share group has its API
    if (!group)
    {
        EGLContext anchor = NewNativeContext(api, EGL_NO_CONTEXT);
        if (anchor == EGL_NO_CONTEXT)
            return nullptr;
        group = Ref<Sharegroup>::Adopt(new Sharegroup());
        group->m_API = api;
        group->m_Anchor = anchor;
    }
    EGLContext native = NewNativeContext(api, static_cast<EGLContext>(group->m_Anchor));
    if (native == EGL_NO_CONTEXT)
        return nullptr;
    Ref<Context> context = Ref<Context>::Adopt(new Context());
    context->m_API = api;
    context->m_Sharegroup = group;
    context->m_Native = native;
    return context;
}

bool Context::SetCurrentContext(Context* context)
{
    ThreadCurrent& current = Current();
    if (current.context.Get() == context)
        return true;
    DisplayState& state = Display();
    if (state.display == EGL_NO_DISPLAY)
        return context == nullptr;
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext native = context != nullptr ? static_cast<EGLContext>(context->m_Native) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, native))
        return false;
    current.context = Ref<Context>(context);
    if (context != nullptr && context->m_GLMajor == 0)
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // "OpenGL ES 3.2 Mesa ..."
        context->m_GLMajor = version != nullptr && std::strncmp(version, "OpenGL ES ", 10) == 0 ? std::atoi(version + 10) : 2;
    }
    return true;
}

Context* Context::CurrentContext()
{
    return Current().context.Get();
}

bool Context::RenderbufferStorageFromDrawable(uint32_t target, uikit::Layer* drawable)
{
    if (target != GL_RENDERBUFFER)
        return false;
    CallScope scope(this);
    const uint32_t renderbuffer = scope.Ok() ? BoundRenderbuffer() : 0;
    if (renderbuffer == 0)
        return false;

    if (drawable == nullptr)
    {
        if (EAGLLayer* old = BoundLayer(m_Sharegroup.Get(), renderbuffer))
            old->Unbind();
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
        return true;
    }
    EAGLLayer* layer = dynamic_cast<EAGLLayer*>(drawable);
    if (layer == nullptr)
        return false;

    GLenum format = GL_RGBA8;
    if (uikit::Dictionary* properties = layer->DrawableProperties())
    {
        if (const std::string* color = properties->GetValue<std::string>(kDrawablePropertyColorFormat))
        {
            if (*color == kColorFormatRGB565)
                format = GL_RGB565;
            else if (*color != kColorFormatRGBA8)
                return false;
        }
    }
    const double width = layer->Bounds().width * layer->ContentsScale();
    const double height = layer->Bounds().height * layer->ContentsScale();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (!(width >= 1 && height >= 1 && width <= maxSize && height <= maxSize))
        return false;
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);

    // One storage per layer and one layer per renderbuffer.
    layer->Unbind();
    if (EAGLLayer* old = BoundLayer(m_Sharegroup.Get(), renderbuffer))
        old->Unbind();
    glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    {
        std::lock_guard<std::mutex> lock(gBindingMutex);
        Bindings()[{m_Sharegroup.Get(), renderbuffer}] = layer;
    }
    m_Sharegroup->Retain();
    layer->m_StorageGroup = m_Sharegroup.Get();
    layer->m_Renderbuffer = renderbuffer;
    layer->m_Width = static_cast<uint32_t>(w);
    layer->m_Height = static_cast<uint32_t>(h);
    return true;
}

namespace
{
// Runs use(complete) with a read framebuffer of our own over the renderbuffer bound and the
// pack settings at their defaults, then puts every binding and pack setting back as the
// caller had it: the engine keeps a cache of the GL state. Answers whether it was complete.
template <class Use>
bool WithReadFramebuffer(int glMajor, uint32_t renderbuffer, Use use)
{
    const bool separateBindings = glMajor >= 3;
    const GLenum readTarget = separateBindings ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    GLint previousRead = 0, packAlignment = 4, packBuffer = 0, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(separateBindings ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (separateBindings)
    {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    }

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(readTarget, framebuffer);
    glFramebufferRenderbuffer(readTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(readTarget) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (separateBindings)
        {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        }
        use();
    }
    glBindFramebuffer(readTarget, static_cast<GLuint>(previousRead));
    glDeleteFramebuffers(1, &framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (separateBindings)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    return complete;
}
} // namespace

bool Context::PresentRenderbuffer(uint32_t target)
{
    if (target != GL_RENDERBUFFER)
        return false;
    CallScope scope(this);
    const uint32_t renderbuffer = scope.Ok() ? BoundRenderbuffer() : 0;
    EAGLLayer* layer = renderbuffer != 0 ? BoundLayer(m_Sharegroup.Get(), renderbuffer) : nullptr;
    if (layer == nullptr)
        return false;
    Ref<EAGLLayer> keep(layer);
    // The pixels stay in the renderbuffer until someone asks for the layer's contents
    // (a frame written out, a capture, the window showing it): a frame nobody asks for
    // costs no read-back. Only whether they could be read is checked here.
    if (!WithReadFramebuffer(m_GLMajor, renderbuffer, [] {}))
        return false;
    ++layer->m_Presents;
    layer->m_PendingContext = Ref<Context>(this);
    layer->PresentPendingContents();
    return true;
}

// ---- Layers --------------------------------------------------------------------------

uikit::Class& EAGLLayer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("CAEAGLLayer", &uikit::Layer::StaticClass(), uikit::FactoryFor<EAGLLayer>(),
                                                    [](uikit::Class::Definition& d) {
                                                        d.Method("drawableProperties", &EAGLLayer::DrawableProperties);
                                                        d.Method("setDrawableProperties:", &EAGLLayer::SetDrawableProperties);
                                                        d.InFramework(uikit::kQuartzCoreFrameworkPath);
                                                    });
    return cls;
}

EAGLLayer::~EAGLLayer()
{
    Unbind();
}

bool EAGLLayer::ReadPendingContents(uikit::Image& contents) const
{
    Ref<Context> context = m_PendingContext;
    m_PendingContext = Ref<Context>();
    if (!context || m_StorageGroup == nullptr || context->GetSharegroup() != m_StorageGroup)
        return false;
    // Read on the asking thread with the presenting context (refused when that context is
    // current on another thread): into buffers kept from frame to frame, so a frame read
    // allocates and clears nothing once the size is known.
    ContextScope scope(context.Get());
    if (!scope.Ok())
        return false;
    const uint32_t width = m_Width, height = m_Height;
    const size_t row = static_cast<size_t>(width) * 4;
    return WithReadFramebuffer(context->m_GLMajor, m_Renderbuffer,
                               [&] {
                                   m_BottomUp.resize(row * height);
                                   glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                                                GL_UNSIGNED_BYTE, m_BottomUp.data());
                                   // GL rows run bottom to top; images top to bottom.
                                   contents.width = width;
                                   contents.height = height;
                                   contents.rgba.resize(m_BottomUp.size());
                                   for (uint32_t y = 0; y < height; ++y)
                                       std::memcpy(&contents.rgba[y * row], &m_BottomUp[(height - 1 - y) * row], row);
                               });
}

void EAGLLayer::Unbind()
{
    if (m_StorageGroup == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(gBindingMutex);
        auto it = Bindings().find({m_StorageGroup, m_Renderbuffer});
        if (it != Bindings().end() && it->second == this)
            Bindings().erase(it);
    }
    // A frame not read yet goes with its storage.
    m_PendingContext = Ref<Context>();
    Sharegroup* group = m_StorageGroup;
    m_StorageGroup = nullptr;
    m_Renderbuffer = 0;
    m_Width = m_Height = 0;
    group->Release();
}
ContextScope::ContextScope(Context* context)
{
    Context* current = Context::CurrentContext();
    if (context == nullptr || context == current)
        return;
    m_Previous = Ref<Context>(current);
    m_Switched = Context::SetCurrentContext(context);
    m_Ok = m_Switched;
}

ContextScope::~ContextScope()
{
    if (m_Switched)
        Context::SetCurrentContext(m_Previous.Get());
}

// ---- Presenting into windows -----------------------------------------------------------

std::unique_ptr<WindowPresenter> WindowPresenter::Create(uintptr_t nativeWindow, std::string* error)
{
    const auto fail = [error](const std::string& reason)
    {
        if (error != nullptr)
            *error = reason;
        return std::unique_ptr<WindowPresenter>();
    };
    DisplayState& state = Display();
    if (state.display == EGL_NO_DISPLAY)
        return fail(state.failure);
    if (!state.windowSystem || state.windowConfig == nullptr)
        return fail(state.windowFailure.empty() ? "the display is no window system's" : state.windowFailure);
    auto createSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (createSurface == nullptr)
        return fail("EGL cannot make window surfaces");
    // X11 takes the address of the window's ID, Wayland the egl window itself.
    unsigned long xid = static_cast<unsigned long>(nativeWindow);
    void* native = gWindowChoice.platform == EGL_PLATFORM_X11_KHR ? static_cast<void*>(&xid)
                                                                  : reinterpret_cast<void*>(nativeWindow);
    EGLSurface surface = createSurface(state.display, state.windowConfig, native, nullptr);
    if (surface == EGL_NO_SURFACE)
    {
        char code[32];
        std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(eglGetError()));
        return fail(std::string("EGL refused the window's surface (error ") + code + ")");
    }
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter());
    presenter->m_Surface = surface;
    return presenter;
}

WindowPresenter::~WindowPresenter()
{
    DisplayState& state = Display();
    if (m_Context != nullptr)
    {
        // Its objects go with a current context of its own, then the context itself.
        const EGLContext previous = eglGetCurrentContext();
        const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
        if (eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_Context)))
        {
            glDeleteFramebuffers(1, &m_ReadFramebuffer);
            glDeleteFramebuffers(1, &m_ImageFramebuffer);
            glDeleteTextures(1, &m_ImageTexture);
            eglMakeCurrent(state.display, draw, read, previous);
        }
        eglDestroyContext(state.display, static_cast<EGLContext>(m_Context));
    }
    if (m_Surface != nullptr)
        eglDestroySurface(state.display, static_cast<EGLSurface>(m_Surface));
}

bool WindowPresenter::DrawableSize(int& width, int& height) const
{
    EGLint w = 0, h = 0;
    const EGLDisplay display = Display().display;
    if (!eglQuerySurface(display, static_cast<EGLSurface>(m_Surface), EGL_WIDTH, &w) ||
        !eglQuerySurface(display, static_cast<EGLSurface>(m_Surface), EGL_HEIGHT, &h))
        return false;
    width = w;
    height = h;
    return w > 0 && h > 0;
}

bool WindowPresenter::Begin(Sharegroup* group)
{
    DisplayState& state = Display();
    // A context of the layer's share group, so that its renderbuffers are ours to read;
    // made again should the engine's group change (a new device).
    if (m_Context != nullptr && m_Group.Get() != group)
    {
        eglDestroyContext(state.display, static_cast<EGLContext>(m_Context));
        m_Context = nullptr;
        m_ReadFramebuffer = m_ImageFramebuffer = m_ImageTexture = 0;
        m_ImageWidth = m_ImageHeight = 0;
    }
    if (m_Context == nullptr)
    {
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, state.es3Config ? 3 : 2, EGL_NONE};
        const EGLContext share = group != nullptr ? static_cast<EGLContext>(group->m_Anchor) : EGL_NO_CONTEXT;
        EGLContext context = eglCreateContext(state.display, state.windowConfig, share, attributes);
        if (context == EGL_NO_CONTEXT)
            return false;
        m_Context = context;
        m_Group = Ref<Sharegroup>(group);
    }
    m_PreviousContext = eglGetCurrentContext();
    m_PreviousDraw = eglGetCurrentSurface(EGL_DRAW);
    m_PreviousRead = eglGetCurrentSurface(EGL_READ);
    // Making it current flushes what the engine's context drew.
    eglBindAPI(EGL_OPENGL_ES_API);
    if (!eglMakeCurrent(state.display, static_cast<EGLSurface>(m_Surface), static_cast<EGLSurface>(m_Surface),
                        static_cast<EGLContext>(m_Context)))
        return false;
    static bool intervalSet = false;
    if (!intervalSet)
    {
        // The host keeps the display's pace itself; a swap that waited too would halve it.
        eglSwapInterval(state.display, 0);
        intervalSet = true;
    }
    if (m_ReadFramebuffer == 0)
        glGenFramebuffers(1, &m_ReadFramebuffer);
    return true;
}

void WindowPresenter::End()
{
    eglBindAPI(EGL_OPENGL_ES_API);
    eglMakeCurrent(Display().display, static_cast<EGLSurface>(m_PreviousDraw), static_cast<EGLSurface>(m_PreviousRead),
                   static_cast<EGLContext>(m_PreviousContext));
}

bool WindowPresenter::Finish(const Rect& target, uint32_t sourceWidth, uint32_t sourceHeight, bool flipSource,
                             uikit::Image* shown)
{
    int width = 0, height = 0;
    if (!DrawableSize(width, height))
        return false;
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom; the target is given from the top.
    const GLint x0 = target.x, x1 = target.x + target.width;
    const GLint y0 = height - (target.y + target.height), y1 = height - target.y;
    // Whole multiples keep every pixel sharp (each shown as a square of them); other sizes
    // are filtered.
    const bool exact = sourceWidth > 0 && sourceHeight > 0 && static_cast<uint32_t>(target.width) % sourceWidth == 0 &&
                       static_cast<uint32_t>(target.height) % sourceHeight == 0 &&
                       static_cast<uint32_t>(target.width) / sourceWidth == static_cast<uint32_t>(target.height) / sourceHeight;
    const GLint sy0 = flipSource ? static_cast<GLint>(sourceHeight) : 0;
    const GLint sy1 = flipSource ? 0 : static_cast<GLint>(sourceHeight);
    glBlitFramebuffer(0, sy0, static_cast<GLint>(sourceWidth), sy1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                      exact ? GL_NEAREST : GL_LINEAR);
    if (shown != nullptr)
    {
        // What the window shows, read before it is shown (the buffer is undefined after).
        const size_t row = static_cast<size_t>(width) * 4;
        m_Upload.resize(row * static_cast<size_t>(height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_Upload.data());
        shown->width = static_cast<uint32_t>(width);
        shown->height = static_cast<uint32_t>(height);
        shown->rgba.resize(m_Upload.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&shown->rgba[static_cast<size_t>(y) * row], &m_Upload[static_cast<size_t>(height - 1 - y) * row],
                        row);
        // An opaque window: the buffer's alpha may be anything.
        for (size_t i = 3; i < shown->rgba.size(); i += 4)
            shown->rgba[i] = 255;
    }
    return eglSwapBuffers(Display().display, static_cast<EGLSurface>(m_Surface)) == EGL_TRUE;
}

bool WindowPresenter::PresentLayer(EAGLLayer& layer, const Rect& target, uikit::Image* shown)
{
    Ref<Context> context = layer.m_PendingContext;
    Sharegroup* group = layer.m_StorageGroup;
    if (!context || group == nullptr || context->GetSharegroup() != group || layer.m_Renderbuffer == 0)
        return false;
    if (!Begin(group)) // nothing was switched
        return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ReadFramebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layer.m_Renderbuffer);
    const bool ok = Finish(target, layer.m_Width, layer.m_Height, false, shown);
    End();
    return ok;
}

bool WindowPresenter::PresentImage(const uikit::Image& image, const Rect& target, uikit::Image* shown)
{
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
        return false;
    if (!Begin(m_Group.Get())) // nothing was switched
        return false;
    if (m_ImageTexture == 0)
    {
        glGenTextures(1, &m_ImageTexture);
        glGenFramebuffers(1, &m_ImageFramebuffer);
    }
    glBindTexture(GL_TEXTURE_2D, m_ImageTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (m_ImageWidth != image.width || m_ImageHeight != image.height)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_ImageWidth = image.width;
        m_ImageHeight = image.height;
    }
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_ImageFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ImageTexture, 0);
    // The image's first row is its top, which GL takes as its bottom.
    const bool ok = Finish(target, image.width, image.height, true, shown);
    End();
    return ok;
}
} // namespace eagl
