/*
 * Gives the OpenGL ES device its main display through a table of callbacks.
 * MakeMainDisplayContextCurrent picks one of two roads and notes it in g_SurfacePath: the shell's
 * own surfaces, or a framebuffer built here and held in g_Display. The other callbacks read that
 * shared state, so they depend on this choice having been made. On the second road the context
 * comes first, then the GL entry points, then the objects, and ReleaseDisplayObjects undoes all of
 * it, after which the display can be set up afresh.
 */
#include "Classes/MainDisplayGLES.h"

#include <algorithm>

#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/TalvoAppController.h"
#include "Platform/EAGL/EAGL.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"

namespace
{
// The few GL entry points the display's objects need, looked up once the context exists.
struct DisplayGL
{
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;

    // Looks up every entry before judging, and is false if any one is null. The caller then makes
    // no objects, so the framebuffer name stays 0 and the next attempt looks them up again.
    bool Load()
    {
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eagl::GetProcAddress("glGenFramebuffers"));
        deleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eagl::GetProcAddress("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eagl::GetProcAddress("glBindFramebuffer"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eagl::GetProcAddress("glFramebufferRenderbuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eagl::GetProcAddress("glGenRenderbuffers"));
        deleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(eagl::GetProcAddress("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eagl::GetProcAddress("glBindRenderbuffer"));
        renderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eagl::GetProcAddress("glRenderbufferStorage"));
        getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(eagl::GetProcAddress("glGetIntegerv"));
        return genFramebuffers != nullptr && deleteFramebuffers != nullptr && bindFramebuffer != nullptr &&
               framebufferRenderbuffer != nullptr && genRenderbuffers != nullptr && deleteRenderbuffers != nullptr &&
               bindRenderbuffer != nullptr && renderbufferStorage != nullptr && getIntegerv != nullptr;
    }
};

// All that the framebuffer road owns. A framebuffer name of 0 in objects means that the GL objects
// have not been made yet, even if the context already exists.
struct MainDisplay
{
    eagl::Ref<eagl::Context> context;
    DisplayGL gl;
    DisplayFramebufferGLES objects;
    // When null, the colour storage is a plain renderbuffer: presenting does nothing and release
    // has no storage to detach.
    eagl::Ref<eagl::EAGLLayer> layer; // the view's layer when it holds the colour storage
};
// Null until the framebuffer road is first taken; ReleaseDisplayObjects deletes it and sets it
// back to null.
MainDisplay* g_Display = nullptr;
// The device renders into the main display's surface record (the shell's surfaces); false
// while the device uses the framebuffer made here.
bool g_SurfacePath = false;

// With the shell's main view and the OpenGL ES surfaces installed, the display is the main
// display's surface record; without them (in-process runs without UIKit), a framebuffer here.
bool ShellSurfacesAvailable()
{
    TalvoAppController* controller = TalvoAppController::Current();
    DisplayConnection* main = controller != nullptr ? controller->MainDisplay() : nullptr;
    const int32_t api = TalvoSelectedRenderingAPI();
    // The API is tested before the variant is looked up, so the lookup is reached only for the two
    // OpenGL ES values. Comparing addresses tells whether the variant installed for that API is
    // the OpenGL ES one itself.
    return main != nullptr && main->GetView() != nullptr &&
           (api == kTalvoAPIOpenGLES2 || api == kTalvoAPIOpenGLES3) &&
           &GetDisplaySurfaceVariant(api) == &GetDisplaySurfaceVariantGLES();
}

// The main screen's rendering view layer, when the shell made one for OpenGL ES.
eagl::EAGLLayer* MainViewLayer()
{
    TalvoAppController* controller = TalvoAppController::Current();
    DisplayConnection* main = controller != nullptr ? controller->MainDisplay() : nullptr;
    uikit::View* view = main != nullptr ? main->GetView() : nullptr;
    // The cast gives null for a view whose layer is of another kind, and CreateDisplayObjects then
    // allocates the colour storage itself.
    return view != nullptr ? dynamic_cast<eagl::EAGLLayer*>(view->GetLayer()) : nullptr;
}

// Without a view the display is the screen's size (or a small stand-in before one exists).
void ScreenSize(int32_t& width, int32_t& height)
{
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
    // One bad side replaces both: 1280 x 0 becomes 64 x 64, so the storage never gets an empty
    // size.
    if (width <= 0 || height <= 0)
        width = height = 64;
}

// Makes the colour and depth-stencil renderbuffers and the framebuffer that joins them. The
// display's context must be current and its entry points loaded. The bindings read at the start of
// each half are put back at its end, so the caller's later GL calls still reach its own objects.
void CreateDisplayObjects(MainDisplay& display)
{
    DisplayGL& gl = display.gl;
    DisplayFramebufferGLES& objects = display.objects;
    GLint previousRenderbuffer = 0;
    gl.getIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
    gl.genRenderbuffers(1, &objects.colorRenderbuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, objects.colorRenderbuffer);
    eagl::EAGLLayer* layer = MainViewLayer();
    // The layer gives its storage to the renderbuffer bound at this moment, so the bind above has
    // to come first. Without a layer, or if it refuses, the storage is made at the screen's size.
    if (layer != nullptr && display.context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer))
    {
        display.layer = eagl::Ref<eagl::EAGLLayer>(layer);
        // The size is the one the layer really allocated, in pixels, which need not be the screen
        // manager's.
        objects.width = static_cast<int32_t>(layer->StorageWidth());
        objects.height = static_cast<int32_t>(layer->StorageHeight());
    }
    else
    {
        ScreenSize(objects.width, objects.height);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, objects.width, objects.height);
    }
    objects.colorInternalFormat = GL_RGBA8;
    gl.genRenderbuffers(1, &objects.depthRenderbuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, objects.depthRenderbuffer);
    // Uses the size settled above, so that depth and colour cover the same pixels.
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, objects.width, objects.height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));

    GLint previousFramebuffer = 0;
    gl.getIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl.genFramebuffers(1, &objects.framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, objects.framebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, objects.colorRenderbuffer);
    // One packed renderbuffer serves as both depth and stencil, hence the combined attachment
    // point.
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               objects.depthRenderbuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
}

// May be called repeatedly: the road is chosen anew each time, while an existing context and
// existing objects are reused. On the framebuffer road api matters only when the shell has no
// selection context and one must be created.
bool MakeMainDisplayContextCurrent(int32_t api)
{
    g_SurfacePath = ShellSurfacesAvailable();
    if (g_SurfacePath)
    {
        InitContextGLES();
        eagl::Context* main = TalvoGetMainDisplayContextGLES();
        // Success is judged by the result: the shell must have a main context and it must be the
        // current one.
        return main != nullptr && eagl::Context::CurrentContext() == main;
    }
    if (g_Display == nullptr)
        g_Display = new MainDisplay();
    MainDisplay& display = *g_Display;
    if (!display.context)
    {
        // The context the shell chose the API with, else one of the API asked for.
        eagl::Context* selection = static_cast<eagl::Context*>(TalvoGetSelectionContextEAGL());
        display.context = selection != nullptr ? eagl::Ref<eagl::Context>(selection) : eagl::Context::Create(api);
    }
    if (!display.context || !eagl::Context::SetCurrentContext(display.context.Get()))
        return false;
    // Only after the context is current, since both the lookup and the creation work on it.
    if (display.objects.framebuffer == 0)
    {
        if (!display.gl.Load())
            return false;
        CreateDisplayObjects(display);
    }
    return true;
}

bool GetDisplayFramebuffer(DisplayFramebufferGLES& out)
{
    // The shell's surfaces reach the device through the surface entries.
    if (g_SurfacePath || g_Display == nullptr || g_Display->objects.framebuffer == 0)
        return false;
    // A copy of the names and sizes; the objects stay owned here and the names are void after
    // ReleaseDisplayObjects.
    out = g_Display->objects;
    return true;
}

// Shows the colour renderbuffer on the layer. It acts only when a layer holds the storage, so a
// display without a view, or one on the shell's surfaces with no g_Display, presents nothing here.
void PresentMainDisplay()
{
    if (g_Display == nullptr || !g_Display->layer || g_Display->objects.colorRenderbuffer == 0)
        return;
    DisplayGL& gl = g_Display->gl;
    GLint previous = 0;
    gl.getIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    // PresentRenderbuffer works on the bound renderbuffer, so ours is bound for the call and the
    // earlier binding restored.
    gl.bindRenderbuffer(GL_RENDERBUFFER, g_Display->objects.colorRenderbuffer);
    g_Display->context->PresentRenderbuffer(GL_RENDERBUFFER);
    gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
}

// Afterwards no context is current on either road, and a second call finds nothing more to delete.
void ReleaseDisplayObjects()
{
    if (g_SurfacePath)
    {
        // The surfaces' GL objects are the shell's; it deletes them with its records.
        ResetContextGlueGLES();
        eagl::Context::SetCurrentContext(nullptr);
        g_SurfacePath = false;
        return;
    }
    if (g_Display == nullptr)
        return;
    MainDisplay& display = *g_Display;
    DisplayFramebufferGLES& objects = display.objects;
    // GL names belong to their context, so they are deleted only if it can be made current; the
    // record itself is dropped in either case.
    if (objects.framebuffer != 0 && display.context && eagl::Context::SetCurrentContext(display.context.Get()))
    {
        DisplayGL& gl = display.gl;
        if (display.layer)
        {
            // The layer lets go of the storage before its renderbuffer goes.
            gl.bindRenderbuffer(GL_RENDERBUFFER, objects.colorRenderbuffer);
            display.context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
            gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        gl.deleteFramebuffers(1, &objects.framebuffer);
        const GLuint renderbuffers[2] = {objects.colorRenderbuffer, objects.depthRenderbuffer};
        gl.deleteRenderbuffers(2, renderbuffers);
    }
    // The context is let go as current before the record, with its reference to the context, is
    // deleted.
    eagl::Context::SetCurrentContext(nullptr);
    delete g_Display;
    g_Display = nullptr;
}

bool MakeContextCurrent()
{
    if (g_SurfacePath)
        return AcquireContextGLES();
    // With no context yet this runs the whole setup, asking for OpenGL ES 3, and may end up on the
    // surface road.
    if (g_Display == nullptr || !g_Display->context)
        return MakeMainDisplayContextCurrent(eagl::kRenderingAPIOpenGLES3);
    eagl::Context::SetCurrentContext(g_Display->context.Get());
    return true;
}

void ClearCurrentContext()
{
    eagl::Context::SetCurrentContext(nullptr);
}

// The context is never lost on this platform.
bool QueryContextRecreation(bool& needed)
{
    needed = false;
    return true;
}

// The two arguments change places: the plugin registry takes the renderer first, the device's
// callback the event first.
void SendDeviceEvent(int32_t event, int32_t renderer)
{
    SendPluginDeviceEvent(renderer, event);
}
} // namespace

// Sets only the entries below and leaves the rest of the table as the caller had it. They are
// plain functions over this file's state, so every table filled here shares the same display.
void AddMainDisplayGLES(PlatformGLES& platform)
{
    platform.makeMainDisplayContextCurrent = &MakeMainDisplayContextCurrent;
    platform.getDisplayFramebuffer = &GetDisplayFramebuffer;
    platform.presentMainDisplay = &PresentMainDisplay;
    platform.releaseDisplayObjects = &ReleaseDisplayObjects;
    platform.makeContextCurrent = &MakeContextCurrent;
    platform.clearCurrentContext = &ClearCurrentContext;
    platform.queryContextRecreation = &QueryContextRecreation;
    platform.sendDeviceEvent = &SendDeviceEvent;
}

// Gives callers outside the device the same answer the device gets: false, with out untouched, on
// the surface road or before the objects exist.
bool GetMainDisplayFramebufferGLES(DisplayFramebufferGLES& out)
{
    return GetDisplayFramebuffer(out);
}
