/*
 * Builds, resolves, presents and tears down the OpenGL ES framebuffers behind one display, and
 * offers these steps to the display manager as a table of function pointers. Drawing goes to the
 * multisample framebuffer if there is one, else to the target framebuffer, else to the system one,
 * whose colour storage comes from the layer. PreparePresentGLES moves the picture down that chain
 * and PresentGLES shows it. Creation runs in the order system, target, depth, engine surfaces,
 * because each step reads names and formats that earlier ones left in the record. Capability flags
 * steer the choice between core ES 3 calls and extensions.
 */
#include "Classes/Talvo/GlesHelper.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/TalvoAppController.h"
#include "Platform/EAGL/EAGL.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

// Every GL call is followed by the error check with the call's place.
#define GLES_CHK(call)                                                                                           \
    do                                                                                                          \
    {                                                                                                           \
        call;                                                                                                   \
        CheckGLESError(__FILE__, __LINE__);                                                                     \
    } while (0)

namespace
{
// One set of flags shared by every display. InitRenderingGLES fills it, and the code reads it
// afresh at each use, so a change made through GetSurfaceCapsGLES takes effect at the next call.
SurfaceCapsGLES gCaps;

// The extension entry points, looked up by name (absent ones are never called: the
// capability flags guard them).
using DiscardFramebufferFn = void (*)(GLenum, GLsizei, const GLenum*);
using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using ResolveMultisampleFn = void (*)();

// Null means that names are looked up through eagl::GetProcAddress.
void* (*gExtensionLookup)(const char*) = nullptr;

void* LookUpExtension(const char* name)
{
    // Nothing is cached: the name is resolved at each use, so a lookup that is swapped in later
    // applies at once.
    return gExtensionLookup != nullptr ? gExtensionLookup(name) : eagl::GetProcAddress(name);
}

DiscardFramebufferFn DiscardFramebufferEXT()
{
    return reinterpret_cast<DiscardFramebufferFn>(LookUpExtension("glDiscardFramebufferEXT"));
}
RenderbufferStorageMultisampleFn RenderbufferStorageMultisampleAPPLE()
{
    return reinterpret_cast<RenderbufferStorageMultisampleFn>(LookUpExtension("glRenderbufferStorageMultisampleAPPLE"));
}
ResolveMultisampleFn ResolveMultisampleFramebufferAPPLE()
{
    return reinterpret_cast<ResolveMultisampleFn>(LookUpExtension("glResolveMultisampleFramebufferAPPLE"));
}

// A record without a context counts as ES 2 and takes the extension paths.
bool ApiAbove2(const TalvoDisplaySurfaceGLES* s)
{
    return s->context != nullptr && s->context->API() > 2;
}

// A sample count of 0 or 1 means no multisampling. A count of 4 with the capability off also gives
// false, and the display is then built single-sampled.
bool Multisampled(const TalvoDisplaySurfaceGLES* s)
{
    return gCaps.multisampleSupported && s->sampleCount > 1;
}

// Invalidates (ES 3) or discards (the extension) attachments of a framebuffer target.
void DiscardAttachments(const TalvoDisplaySurfaceGLES* s, GLenum target, GLsizei count, const GLenum* attachments)
{
    // Discarding only tells the driver that the contents are no longer needed, so doing nothing
    // when neither route exists costs memory traffic but leaves the picture right.
    if (ApiAbove2(s))
        GLES_CHK(glInvalidateFramebuffer(target, count, attachments));
    else if (gCaps.discardSupported)
        if (DiscardFramebufferFn discard = DiscardFramebufferEXT())
            GLES_CHK(discard(target, count, attachments));
}

// Multisample storage: the core call above ES 2, else the APPLE call when multisampling
// is supported.
void MultisampleStorage(const TalvoDisplaySurfaceGLES* s, GLenum format)
{
    // Storage goes to whatever renderbuffer is bound at GL_RENDERBUFFER, so callers bind theirs
    // first.
    if (ApiAbove2(s))
        GLES_CHK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, s->sampleCount, format,
                                                  static_cast<GLsizei>(s->targetWidth),
                                                  static_cast<GLsizei>(s->targetHeight)));
    else if (gCaps.multisampleSupported)
        if (RenderbufferStorageMultisampleFn storage = RenderbufferStorageMultisampleAPPLE())
            GLES_CHK(storage(GL_RENDERBUFFER, s->sampleCount, format, static_cast<GLsizei>(s->targetWidth),
                             static_cast<GLsizei>(s->targetHeight)));
}

ShellSurfaceSize TargetSize(const TalvoDisplaySurfaceGLES* s)
{
    return ShellSurfaceSize{static_cast<int32_t>(s->targetWidth), static_cast<int32_t>(s->targetHeight),
                            s->sampleCount};
}

// The sample count is fixed at 1: the layer's buffer is never multisampled, whatever the record's
// sampleCount says.
ShellSurfaceSize SystemSize(const TalvoDisplaySurfaceGLES* s)
{
    return ShellSurfaceSize{static_cast<int32_t>(s->systemWidth), static_cast<int32_t>(s->systemHeight), 1};
}

// Gives up the record's reference and clears the field, so a second call on the same field finds
// nothing to release.
void ReleaseObjectField(void*& field)
{
    if (field != nullptr)
        static_cast<uikit::Object*>(field)->Release();
    field = nullptr;
}

void DestroySurfaceField(RenderSurfaceBase*& field)
{
    if (field != nullptr)
        ShellDestroyRenderSurface(field);
    field = nullptr;
}

// An unchecked downcast: where the record might be a Metal one, test its api field before calling
// this.
TalvoDisplaySurfaceGLES* AsGLES(TalvoDisplaySurfaceBase* s)
{
    return static_cast<TalvoDisplaySurfaceGLES*>(s);
}

eagl::Context* ResourceContext()
{
    return static_cast<eagl::Context*>(TalvoGetSelectionContextEAGL());
}

// ---- The display manager's variant ------------------------------------------------------

TalvoDisplaySurfaceBase* CreateRecordGLES(DisplayConnection& connection)
{
    // Zeroed memory is what makes a fresh record valid: a GL name of 0 or a null pointer means
    // "not created", which is what the destroy functions test. It also pairs with std::free in
    // DestroyRecordGLES.
    auto* s = static_cast<TalvoDisplaySurfaceGLES*>(std::calloc(1, sizeof(TalvoDisplaySurfaceGLES)));
    if (s == nullptr)
        return nullptr;
    uikit::View* view = connection.GetView();
    // With no view, or a layer of another class, the record simply keeps a null layer.
    if (auto* layer = view != nullptr ? dynamic_cast<eagl::EAGLLayer*>(view->GetLayer()) : nullptr)
    {
        // The record stores a raw pointer, so it takes its own reference, given back in
        // DestroyRecordGLES.
        layer->Retain();
        s->layer = layer;
    }
    // The display's context shares the engine's objects.
    const int32_t api = TalvoSelectedRenderingAPI();
    // The 2 or 3 counts only when there is no resource context; otherwise the new context copies
    // that one's API. The record owns the returned reference.
    s->context = CreateSharedContextEAGL(ResourceContext(), api == kTalvoAPIOpenGLES2 ? 2 : 3);
    return s;
}

void DestroyRecordGLES(TalvoDisplaySurfaceBase* base)
{
    TalvoDisplaySurfaceGLES* s = AsGLES(base);
    if (s == nullptr)
        return;
    // Engine surfaces go first because they wrap the GL objects deleted after them. The context is
    // released last, since the three GL destroy functions make it current to delete names in it.
    DestroyEngineRenderBuffersGLES(s);
    DestroySharedDepthbufferGLES(s);
    DestroyRenderingSurfaceGLES(s);
    DestroySystemRenderingSurfaceGLES(s);
    if (s->layer != nullptr)
        s->layer->Release();
    if (s->context != nullptr)
        s->context->Release();
    std::free(s);
}

bool MultisampleSupportedGLES()
{
    return gCaps.multisampleSupported;
}

bool HasSystemBufferGLES(const TalvoDisplaySurfaceBase* s)
{
    return static_cast<const TalvoDisplaySurfaceGLES*>(s)->systemFramebuffer != 0;
}

void MakeMainContextCurrentGLES()
{
    TalvoMakeCurrentContextEAGL(TalvoGetMainDisplayContextGLES());
}

// Filled once during static initialisation. The lambdas capture nothing, so they convert to plain
// function pointers, and they only add the downcast from the base record.
const DisplaySurfaceVariant kVariantGLES = []
{
    DisplaySurfaceVariant v;
    v.createRecord = &CreateRecordGLES;
    v.destroyRecord = &DestroyRecordGLES;
    v.multisampleSupported = &MultisampleSupportedGLES;
    v.hasSystemBuffer = &HasSystemBufferGLES;
    v.createSystemBuffer = [](TalvoDisplaySurfaceBase* s) { CreateSystemRenderingSurfaceGLES(AsGLES(s)); };
    v.createTargetBuffers = [](TalvoDisplaySurfaceBase* s) { CreateRenderingSurfaceGLES(AsGLES(s)); };
    v.createDepthBuffer = [](TalvoDisplaySurfaceBase* s) { CreateSharedDepthbufferGLES(AsGLES(s)); };
    v.createEngineSurfaces = [](TalvoDisplaySurfaceBase* s) { CreateEngineRenderBuffersGLES(AsGLES(s)); };
    v.startFrame = [](TalvoDisplaySurfaceBase* s) { StartFrameRenderingGLES(AsGLES(s)); };
    v.endFrame = [](TalvoDisplaySurfaceBase* s) { EndFrameRenderingGLES(AsGLES(s)); };
    v.preparePresent = [](TalvoDisplaySurfaceBase* s) { PreparePresentGLES(AsGLES(s)); };
    v.present = [](TalvoDisplaySurfaceBase* s) { PresentGLES(AsGLES(s)); };
    v.makeMainContextCurrent = &MakeMainContextCurrentGLES;
    return v;
}();
} // namespace

void SetGLESExtensionLookup(void* (*lookup)(const char* name))
{
    gExtensionLookup = lookup;
}

SurfaceCapsGLES& GetSurfaceCapsGLES()
{
    return gCaps;
}

const DisplaySurfaceVariant& GetDisplaySurfaceVariantGLES()
{
    return kVariantGLES;
}

void CheckGLESError(const char* file, int line)
{
    // glGetError returns one recorded error and clears it. The place printed is that of the check,
    // so an error raised by an earlier unchecked call shows up here too. An invalid operation, for
    // example, prints as 0x0502.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        std::printf("OpenGLES error 0x%04X in %s:%i\n", static_cast<unsigned>(error), file, line);
}

// ---- Contexts ----------------------------------------------------------------------------

eagl::Context* CreateSharedContextEAGL(eagl::Context* context, int32_t api)
{
    // Given a context, the api argument is ignored: an ES 3 context with api 2 still yields an ES
    // 3 context in the same sharegroup, since objects are shared only within a sharegroup.
    uikit::Ref<eagl::Context> created = context != nullptr
                                            ? eagl::Context::Create(context->API(), context->GetSharegroup())
                                            : eagl::Context::Create(api);
    eagl::Context* raw = created.Get();
    // The local Ref drops its reference on return, so without this extra one the caller would
    // receive a released context. A failed creation returns null.
    if (raw != nullptr)
        raw->Retain(); // the caller's reference
    return raw;
}

bool TalvoMakeCurrentContextEAGL(eagl::Context* context)
{
    return eagl::Context::SetCurrentContext(context);
}

eagl::Context* TalvoGetCurrentContextEAGL()
{
    return eagl::Context::CurrentContext();
}

// The result is borrowed, not retained. It is null while there is no controller, main display or
// surface, and also when the main display runs on Metal, whose record is not a GLES one.
eagl::Context* TalvoGetMainDisplayContextGLES()
{
    TalvoAppController* controller = TalvoAppController::Current();
    DisplayConnection* main = controller != nullptr ? controller->MainDisplay() : nullptr;
    TalvoDisplaySurfaceBase* surface = main != nullptr ? main->Surface() : nullptr;
    if (surface == nullptr || surface->api == kTalvoAPIMetal)
        return nullptr;
    return AsGLES(surface)->context;
}

EAGLContextSetCurrentScope::EAGLContextSetCurrentScope(eagl::Context* context)
{
    Enter(context);
}

EAGLContextSetCurrentScope::EAGLContextSetCurrentScope(TalvoDisplaySurfaceBase* surface)
{
    // For a null or Metal surface the scope does nothing, and the current context stays as it is.
    if (surface != nullptr && surface->api != kTalvoAPIMetal)
        Enter(AsGLES(surface)->context);
}

void EAGLContextSetCurrentScope::Enter(eagl::Context* context)
{
    // Re-entering the current context is free and leaves nothing to restore. The create functions
    // rely on this when they call their destroy counterparts, which open a scope on the same
    // surface.
    eagl::Context* current = eagl::Context::CurrentContext();
    if (context == nullptr || context == current)
        return;
    // The previous context is retained so that it outlives the scope even if its owner lets it go
    // meanwhile.
    m_Previous = current;
    if (m_Previous != nullptr)
        m_Previous->Retain();
    m_Switched = eagl::Context::SetCurrentContext(context);
    if (!m_Switched && m_Previous != nullptr)
    {
        // After a failed switch the destructor returns early, so the reference has to be given
        // back here.
        m_Previous->Release();
        m_Previous = nullptr;
    }
}

EAGLContextSetCurrentScope::~EAGLContextSetCurrentScope()
{
    if (!m_Switched)
        return;
    // A null previous context is restored as well, leaving the thread with none current, as it was
    // before. The reference is dropped only after the context is current again.
    eagl::Context::SetCurrentContext(m_Previous);
    if (m_Previous != nullptr)
        m_Previous->Release();
}

// ---- Capabilities --------------------------------------------------------------------------

void InitRenderingGLES()
{
    const int32_t api = TalvoSelectedRenderingAPI();
    TALVO_SHELL_ASSERT(api == kTalvoAPIOpenGLES2 || api == kTalvoAPIOpenGLES3,
                       "api == apiOpenGLES2 || api == apiOpenGLES3");
    // All three features are part of core ES 3, so no extension is asked for. On ES 2 each one may
    // be missing independently of the others.
    if (api == kTalvoAPIOpenGLES3)
    {
        gCaps.discardSupported = gCaps.multisampleSupported = gCaps.packedDepthStencilSupported = true;
        return;
    }
    gCaps.discardSupported = ShellHasGLExtension("GL_EXT_discard_framebuffer");
    gCaps.multisampleSupported = ShellHasGLExtension("GL_APPLE_framebuffer_multisample");
    gCaps.packedDepthStencilSupported = ShellHasGLExtension("GL_OES_packed_depth_stencil");
}

// ---- System framebuffer --------------------------------------------------------------------

void CreateSystemRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    // Any earlier buffers are dropped first, so the function also serves to rebuild after a size
    // change.
    DestroySystemRenderingSurfaceGLES(s);
    if (s->layer != nullptr)
    {
        // The properties have to be set before storage is taken from the layer below, because that
        // is when they are applied. Without retained backing the old picture is not kept after a
        // present, so each frame must be drawn in full.
        s->layer->SetOpaque(true);
        uikit::Ref<uikit::Dictionary> properties = uikit::New<uikit::Dictionary>();
        properties->Set(eagl::kDrawablePropertyRetainedBacking, uikit::MakeBox(false));
        properties->Set(eagl::kDrawablePropertyColorFormat, uikit::MakeBox(std::string(eagl::kColorFormatRGBA8)));
        s->layer->SetDrawableProperties(properties.Get());
    }
    // Later steps reuse this format for the multisample storage and the engine's colour surfaces,
    // which is one reason the system surface is created first.
    s->colorFormat = GL_RGBA8_OES;
    GLES_CHK(glGenRenderbuffers(1, &s->systemColorRenderbuffer));
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer));
    // The layer supplies the storage and its size to the renderbuffer bound just above;
    // glRenderbufferStorage is not used for this buffer.
    if (s->context != nullptr)
        s->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, s->layer);
    CheckGLESError(__FILE__, __LINE__);
    GLES_CHK(glGenFramebuffers(1, &s->systemFramebuffer));
    // Index 0 is the binding that the GL_FRAMEBUFFER calls below act on; PreparePresentGLES uses
    // index 1 for the framebuffer it reads from.
    GLES_CHK(ShellBindFramebuffer(0, s->systemFramebuffer));
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       s->systemColorRenderbuffer));
}

void DestroySystemRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
    GLES_CHK(ShellBindFramebuffer(0, 0));
    if (s->systemColorRenderbuffer != 0)
    {
        // Storing from a null drawable detaches the layer from the renderbuffer before its name is
        // deleted. That call acts on the bound renderbuffer, hence the bind.
        GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer));
        if (s->context != nullptr)
            s->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
        GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
        GLES_CHK(glDeleteRenderbuffers(1, &s->systemColorRenderbuffer));
        s->systemColorRenderbuffer = 0;
    }
    // Without a target or multisample framebuffer the depth buffer was the system one's.
    if (s->targetFramebuffer == 0 && s->msaaFramebuffer == 0 && s->depthRenderbuffer != 0)
    {
        GLES_CHK(glDeleteRenderbuffers(1, &s->depthRenderbuffer));
        s->depthRenderbuffer = 0;
    }
    if (s->systemFramebuffer != 0)
    {
        GLES_CHK(glDeleteFramebuffers(1, &s->systemFramebuffer));
        s->systemFramebuffer = 0;
    }
}

// ---- Target and multisample ----------------------------------------------------------------

void CreateRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    DestroyRenderingSurfaceGLES(s);
    // A 960x540 target on a 1920x1080 system buffer needs its own texture, scaled up at present.
    // With equal sizes and no texture cache, drawing goes straight to the system buffer and no
    // target is made.
    const bool separate =
        s->targetWidth != s->systemWidth || s->targetHeight != s->systemHeight || s->useTextureCache != 0;
    if (separate)
    {
        if (s->useTextureCache != 0)
        {
            // Each step runs only if the one before succeeded, so any failure leaves
            // targetColorTexture at 0, which DestroyRenderingSurfaceGLES set above.
            s->textureCache = CreateCVTextureCache();
            if (s->textureCache != nullptr)
                s->textureCacheTexture = CreateReadableRTFromCVTextureCache(s->textureCache, s->targetWidth,
                                                                            s->targetHeight, &s->pixelBuffer);
            if (s->textureCacheTexture != nullptr)
                s->targetColorTexture = GetGLTextureFromCVTextureCache(s->textureCacheTexture);
        }
        // A failed cache falls back to a plain texture.
        const bool plain = s->targetColorTexture == 0;
        if (plain)
            GLES_CHK(glGenTextures(1, &s->targetColorTexture));
        // The texture binding is saved and put back below, so code that relies on the bound 2D
        // texture is not disturbed.
        GLint previous = 0;
        GLES_CHK(glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, s->targetColorTexture));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        // The texture has a single level. The default minifying filter expects mipmaps and would
        // leave it incomplete, and ES 2 also demands edge clamping for sizes that are not powers
        // of two.
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        // A cache texture already has its storage from the cache, so only the plain one is
        // allocated here.
        if (plain)
            GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(s->targetWidth),
                                  static_cast<GLsizei>(s->targetHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr));
        GLES_CHK(glGenFramebuffers(1, &s->targetFramebuffer));
        GLES_CHK(ShellBindFramebuffer(0, s->targetFramebuffer));
        GLES_CHK(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->targetColorTexture, 0));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)));
    }
    // Independent of the target above: with multisampling but no target, the samples resolve
    // directly into the system framebuffer.
    if (Multisampled(s))
    {
        GLES_CHK(glGenRenderbuffers(1, &s->msaaColorRenderbuffer));
        GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, s->msaaColorRenderbuffer));
        GLES_CHK(glGenFramebuffers(1, &s->msaaFramebuffer));
        GLES_CHK(ShellBindFramebuffer(0, s->msaaFramebuffer));
        MultisampleStorage(s, s->colorFormat);
        GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           s->msaaColorRenderbuffer));
    }
}

void DestroyRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    // A texture from the cache belongs to textureCacheTexture and goes when that object is
    // released, so only a plain texture is deleted by name. This test must come before the release
    // below clears the field.
    if (s->targetColorTexture != 0 && s->textureCacheTexture == nullptr)
        GLES_CHK(glDeleteTextures(1, &s->targetColorTexture));
    s->targetColorTexture = 0;
    GLES_CHK(ShellBindFramebuffer(0, 0));
    GLES_CHK(ShellBindFramebuffer(1, 0));
    // The texture goes before the pixel buffer and cache it was made from.
    ReleaseObjectField(s->textureCacheTexture);
    ReleaseObjectField(s->pixelBuffer);
    ReleaseObjectField(s->textureCache);
    if (s->targetFramebuffer != 0)
        GLES_CHK(glDeleteFramebuffers(1, &s->targetFramebuffer));
    if (s->msaaColorRenderbuffer != 0)
        GLES_CHK(glDeleteRenderbuffers(1, &s->msaaColorRenderbuffer));
    if (s->msaaFramebuffer != 0)
        GLES_CHK(glDeleteFramebuffers(1, &s->msaaFramebuffer));
    s->targetFramebuffer = s->msaaColorRenderbuffer = s->msaaFramebuffer = 0;
}

// ---- Depth ---------------------------------------------------------------------------------

void CreateSharedDepthbufferGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    DestroySharedDepthbufferGLES(s);
    // The old buffer is already gone here, so depthRenderbuffer stays 0, and
    // CreateEngineRenderBuffersGLES then makes a dummy depth surface.
    if (s->disableDepthAndStencil != 0)
        return;
    // Without the packed format there is depth only, and no stencil attachment is made below.
    s->depthFormat = gCaps.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    GLES_CHK(glGenRenderbuffers(1, &s->depthRenderbuffer));
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, s->depthRenderbuffer));
    // Depth must have the same sample count as the colour buffer it is attached beside, or the
    // framebuffer is incomplete.
    if (Multisampled(s))
        MultisampleStorage(s, s->depthFormat);
    else
        GLES_CHK(glRenderbufferStorage(GL_RENDERBUFFER, s->depthFormat, static_cast<GLsizei>(s->targetWidth),
                                       static_cast<GLsizei>(s->targetHeight)));
    // Depth joins the framebuffer that is drawn into, picked in the same order as in
    // CreateEngineRenderBuffersGLES. With names msaa 0, target 7 and system 3, it is attached to
    // 7.
    const uint32_t framebuffer =
        s->msaaFramebuffer != 0 ? s->msaaFramebuffer
                                : (s->targetFramebuffer != 0 ? s->targetFramebuffer : s->systemFramebuffer);
    GLES_CHK(ShellBindFramebuffer(0, framebuffer));
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->depthRenderbuffer));
    // One packed renderbuffer serves both attachments.
    if (gCaps.packedDepthStencilSupported)
        GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           s->depthRenderbuffer));
}

void DestroySharedDepthbufferGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    if (s->depthRenderbuffer != 0)
    {
        GLES_CHK(glDeleteRenderbuffers(1, &s->depthRenderbuffer));
        s->depthRenderbuffer = 0;
    }
}

// ---- Engine surfaces -----------------------------------------------------------------------

void CreateEngineRenderBuffersGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    const ShellSurfaceSize target = TargetSize(s);
    const ShellSurfaceSize system = SystemSize(s);

    // Each branch sets a framebuffer and either a texture or a renderbuffer; the other stays 0 to
    // say that the colour surface is not of that kind.
    uint32_t texture = 0, renderbuffer = 0, framebuffer = 0;
    if (s->msaaFramebuffer != 0)
    {
        renderbuffer = s->msaaColorRenderbuffer;
        framebuffer = s->msaaFramebuffer;
    }
    else if (s->targetFramebuffer != 0)
    {
        texture = s->targetColorTexture;
        framebuffer = s->targetFramebuffer;
    }
    else
    {
        renderbuffer = s->systemColorRenderbuffer;
        framebuffer = s->systemFramebuffer;
    }
    // The existing surface is passed in and the result stored back, so a rebuild must keep the old
    // pointer in the field until this call.
    s->colorSurface = ShellCreateGLESRenderSurface(s->colorSurface, 1, texture, renderbuffer, s->colorFormat, target);
    if (s->depthRenderbuffer != 0)
        s->depthSurface =
            ShellCreateGLESRenderSurface(s->depthSurface, 0, 0, s->depthRenderbuffer, s->depthFormat, target);
    else
        s->depthSurface = ShellCreateDummyRenderSurface(s->depthSurface, 0, target);
    ShellSetupFramebufferForSurfaces(s->colorSurface, s->depthSurface, framebuffer);

    // The system buffers and the resolved surface are updated in place when they exist
    // and destroyed when no longer needed, so a rebuild leaks no engine surface.
    if (s->msaaFramebuffer == 0 && s->targetFramebuffer == 0)
    {
        DestroySurfaceField(s->systemColorBuffer);
        DestroySurfaceField(s->systemDepthBuffer);
        DestroySurfaceField(s->resolvedColorSurface);
        return;
    }
    s->systemColorBuffer =
        ShellCreateGLESRenderSurface(s->systemColorBuffer, 1, 0, s->systemColorRenderbuffer, s->colorFormat, system);
    s->systemDepthBuffer = ShellCreateDummyRenderSurface(s->systemDepthBuffer, 0, system);
    ShellSetupFramebufferForSurfaces(s->systemColorBuffer, s->systemDepthBuffer, s->systemFramebuffer);
    // Only with both framebuffers is there an intermediate picture: the samples resolve into the
    // target texture, which is then blitted to the system buffer. With a target alone,
    // colorSurface already is that texture.
    if (s->msaaFramebuffer != 0 && s->targetFramebuffer != 0)
        s->resolvedColorSurface =
            ShellCreateGLESRenderSurface(s->resolvedColorSurface, 1, s->targetColorTexture, 0, s->colorFormat, target);
    else
        DestroySurfaceField(s->resolvedColorSurface);
}

void DestroyEngineRenderBuffersGLES(TalvoDisplaySurfaceGLES* s)
{
    // The fields end up null, so calling this twice is harmless and a later create starts from
    // nothing.
    DestroySurfaceField(s->colorSurface);
    DestroySurfaceField(s->systemColorBuffer);
    DestroySurfaceField(s->depthSurface);
    DestroySurfaceField(s->systemDepthBuffer);
    DestroySurfaceField(s->resolvedColorSurface);
}

// ---- Frames --------------------------------------------------------------------------------

void PreparePresentGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    const GLenum depthStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    const GLenum everything[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // The framebuffer is tested too, because the capability and the sample count alone do not show
    // that the multisample buffers were created.
    const bool multisampled = Multisampled(s) && s->msaaFramebuffer != 0;
    if (multisampled)
    {
        // Resolving reads from the multisample framebuffer and writes to the next one in the
        // chain, the target if it exists, else the system one.
        GLES_CHK(ShellBindFramebuffer(1, s->msaaFramebuffer));
        GLES_CHK(ShellBindFramebuffer(0, s->targetFramebuffer != 0 ? s->targetFramebuffer : s->systemFramebuffer));
        // Only colour is resolved, so multisampled depth and stencil can be dropped before the
        // copy.
        DiscardAttachments(s, GL_READ_FRAMEBUFFER, 2, depthStencil);
        if (ApiAbove2(s))
        {
            // Source and destination rectangles are identical because ES 3 does not allow scaling
            // in a multisample resolve. Scaling to the system size happens in the later blit.
            const GLint w = static_cast<GLint>(s->targetWidth), h = static_cast<GLint>(s->targetHeight);
            GLES_CHK(glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST));
        }
        else if (ResolveMultisampleFn resolve = ResolveMultisampleFramebufferAPPLE())
            GLES_CHK(resolve());
    }
    // This comes after the resolve because pixels cannot be read back from a multisampled
    // framebuffer; the read binding is moved to the single-sampled result.
    if (s->allowScreenshot != 0 && ShellIsScreenshotPending())
    {
        GLES_CHK(ShellBindFramebuffer(1, s->targetFramebuffer != 0 ? s->targetFramebuffer : s->systemFramebuffer));
        ShellCaptureScreenshot();
    }
    // The delegate is told once the frame is resolved but before it is scaled to the system buffer
    // and before any contents are discarded. Controller, delegate and method are each optional.
    if (TalvoAppController* controller = TalvoAppController::Current())
        if (uikit::Object* delegate = controller->RenderDelegate())
            if (delegate->RespondsToSelector("onFrameResolved"))
                uikit::Send<void()>(delegate, "onFrameResolved");
    if (s->targetColorTexture != 0)
    {
        // The blit runs in the main display's context, whichever display is presented. The inner
        // scope ends with this block, so the discards below run in the surface's own context
        // again.
        EAGLContextSetCurrentScope mainScope(TalvoGetMainDisplayContextGLES());
        TALVO_SHELL_ASSERT(s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr,
                           "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        if (s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr)
            ShellBlitToSystemBuffers(s->resolvedColorSurface != nullptr ? s->resolvedColorSurface : s->colorSurface,
                                     s->systemColorBuffer, s->systemDepthBuffer);
    }
    // This must follow the blit, since discarded contents are undefined. The multisample and
    // target buffers lose everything, but the system framebuffer keeps its colour, which is about
    // to be shown.
    if (gCaps.discardSupported)
    {
        if (s->msaaFramebuffer != 0)
        {
            GLES_CHK(ShellBindFramebuffer(1, s->msaaFramebuffer));
            DiscardAttachments(s, GL_READ_FRAMEBUFFER, 3, everything);
        }
        if (s->targetFramebuffer != 0)
        {
            GLES_CHK(ShellBindFramebuffer(0, s->targetFramebuffer));
            DiscardAttachments(s, GL_FRAMEBUFFER, 3, everything);
        }
        GLES_CHK(ShellBindFramebuffer(0, s->systemFramebuffer));
        DiscardAttachments(s, GL_FRAMEBUFFER, 2, depthStencil);
    }
}

void PresentGLES(TalvoDisplaySurfaceGLES* s)
{
    EAGLContextSetCurrentScope scope(s);
    if (s->context == nullptr || s->systemColorRenderbuffer == 0)
        return;
    // Presenting shows the renderbuffer currently bound, and other code may have bound another
    // since, so the system one is bound again first.
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer));
    s->context->PresentRenderbuffer(GL_RENDERBUFFER);
}

// Nothing has to be set up per frame; this fills the startFrame slot of the variant table.
void StartFrameRenderingGLES(TalvoDisplaySurfaceGLES*)
{
}

// Empty as well: resolving and copying are left to PreparePresentGLES.
void EndFrameRenderingGLES(TalvoDisplaySurfaceGLES*)
{
}
