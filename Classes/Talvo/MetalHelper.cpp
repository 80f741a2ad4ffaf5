/*
 * Manages the Metal side of a display: its textures, the engine surfaces laid over them, and the
 * steps of a frame. Rendering goes straight to the layer's drawable when the sizes match and no
 * texture cache is used; otherwise it goes to a separate target texture that is copied to the
 * drawable before presenting. With multisampling a further texture is rendered to and resolved
 * into whichever of the two applies. A frame runs as start, prepare, present, end, and the
 * drawable with its texture is held only between start and end. The creation functions expect the
 * system surface first, as it sets the colour format the textures are made in.
 */
#include "Classes/Talvo/MetalHelper.h"

#include <cstdlib>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/SurfaceHelpers.h"
#include "Classes/TalvoAppController.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace
{
// Retains the new value, releases the old one.
template <class T>
void Assign(T*& field, T* value)
{
    // Retaining first matters when field and value are the same object: releasing first could free
    // it before it is stored again. The field must hold null or a reference it owns.
    if (value != nullptr)
        value->Retain();
    if (field != nullptr)
        field->Release();
    field = value;
}

template <class T>
void Clear(T*& field)
{
    // T is named explicitly because it cannot be deduced from nullptr.
    Assign<T>(field, nullptr);
}

// The descriptor class, looked up in the Metal framework's bundle and kept once found.
uikit::Class* DescriptorClass()
{
    static uikit::Class* cls = nullptr;
    // A failed look-up is not remembered as final; the next call tries the bundle again.
    if (cls == nullptr)
        if (auto* bundle = static_cast<uikit::Bundle*>(TalvoGetMetalBundle()))
            cls = bundle->ClassNamed("MTLTextureDescriptor");
    return cls;
}

// A texture of the record's device from a description (null without the descriptor class).
mtl::Texture* NewTexture(const TalvoDisplaySurfaceMTL* s, uint32_t format, uint32_t width, uint32_t height,
                         int32_t samples)
{
    // The result carries one reference for the record, so callers store it directly in a field.
    // Passing it through Assign would retain it a second time.
    uikit::Class* cls = DescriptorClass();
    if (cls == nullptr || s->device == nullptr)
        return nullptr;
    uikit::Ref<uikit::Object> object = cls->CreateInstance();
    auto* descriptor = dynamic_cast<mtl::TextureDescriptor*>(object.Get());
    if (descriptor == nullptr)
        return nullptr;
    // A sample count of 4 gives a multisample texture with 4 samples; 0 and 1 both give a plain 2D
    // texture with a count of 1.
    descriptor->textureType = samples > 1 ? mtl::kTextureType2DMultisample : mtl::kTextureType2D;
    descriptor->pixelFormat = format;
    descriptor->width = width;
    descriptor->height = height;
    descriptor->depth = 1;
    descriptor->arrayLength = 1;
    descriptor->mipmapLevelCount = 1;
    descriptor->sampleCount = samples > 1 ? static_cast<uint32_t>(samples) : 1;
    uikit::Ref<mtl::Texture> texture = s->device->NewTexture(*descriptor);
    mtl::Texture* raw = texture.Get();
    // The local Ref releases its reference on return, so without this retain the record could be
    // left with a dangling pointer.
    if (raw != nullptr)
        raw->Retain(); // the record's reference
    return raw;
}

TalvoDisplaySurfaceMTL* AsMTL(TalvoDisplaySurfaceBase* s)
{
    return static_cast<TalvoDisplaySurfaceMTL*>(s);
}

// ---- The display manager's variant ------------------------------------------------------

TalvoDisplaySurfaceBase* CreateRecordMTL(DisplayConnection& connection)
{
    // The zero filling makes every pointer null, which Assign relies on when it looks for an old
    // value to release.
    auto* s = static_cast<TalvoDisplaySurfaceMTL*>(std::calloc(1, sizeof(TalvoDisplaySurfaceMTL)));
    if (s == nullptr)
        return nullptr;
    uikit::View* view = connection.GetView();
    // A view whose layer is not a Metal layer leaves this null. The record is still returned, and
    // StartFrameRenderingMTL then gets no drawable.
    Assign(s->layer, view != nullptr ? dynamic_cast<mtl::MetalLayer*>(view->GetLayer()) : nullptr);
    Assign(s->device, static_cast<mtl::Device*>(TalvoGetMetalDevice()));
    if (s->device != nullptr)
    {
        uikit::Ref<mtl::CommandQueue> queue = s->device->NewCommandQueue();
        // Assign takes the record's own reference, since the local one ends with this block.
        Assign(s->commandQueue, queue.Get());
    }
    return s;
}

void DestroyRecordMTL(TalvoDisplaySurfaceBase* base)
{
    TalvoDisplaySurfaceMTL* s = AsMTL(base);
    if (s == nullptr)
        return;
    // The engine surfaces go before the textures they were made over, and the device, the layer
    // and the memory go last. EndFrameRenderingMTL also drops a drawable left from an unfinished
    // frame.
    DestroyEngineRenderBuffersMTL(s);
    DestroySharedDepthbufferMTL(s);
    DestroyRenderingSurfaceMTL(s);
    EndFrameRenderingMTL(s);
    Clear(s->commandQueue);
    Clear(s->device);
    Clear(s->layer);
    std::free(s);
}

const DisplaySurfaceVariant kVariantMTL = []
{
    DisplaySurfaceVariant v;
    v.createRecord = &CreateRecordMTL;
    v.destroyRecord = &DestroyRecordMTL;
    // Read from the shared capabilities at each call, so it reflects InitRenderingMTL even though
    // this table is built earlier, during static initialization.
    v.multisampleSupported = [] { return GetSurfaceCapsGLES().multisampleSupported; };
    // True only while a frame holds a drawable's texture. Creating the system buffer merely
    // configures the layer, so this is still false afterwards.
    v.hasSystemBuffer = [](const TalvoDisplaySurfaceBase* s)
    { return static_cast<const TalvoDisplaySurfaceMTL*>(s)->systemColorTexture != nullptr; };
    v.createSystemBuffer = [](TalvoDisplaySurfaceBase* s) { CreateSystemRenderingSurfaceMTL(AsMTL(s)); };
    v.createTargetBuffers = [](TalvoDisplaySurfaceBase* s) { CreateRenderingSurfaceMTL(AsMTL(s)); };
    v.createDepthBuffer = [](TalvoDisplaySurfaceBase* s) { CreateSharedDepthbufferMTL(AsMTL(s)); };
    v.createEngineSurfaces = [](TalvoDisplaySurfaceBase* s) { CreateEngineRenderBuffersMTL(AsMTL(s)); };
    v.startFrame = [](TalvoDisplaySurfaceBase* s) { StartFrameRenderingMTL(AsMTL(s)); };
    v.endFrame = [](TalvoDisplaySurfaceBase* s) { EndFrameRenderingMTL(AsMTL(s)); };
    v.preparePresent = [](TalvoDisplaySurfaceBase* s) { PreparePresentMTL(AsMTL(s)); };
    v.present = [](TalvoDisplaySurfaceBase* s) { PresentMTL(AsMTL(s)); };
    return v;
}();
} // namespace

// The reference is to one single object, whose address serves as its identity: MainDisplayMTL and
// ReleaseDisplayTexturesMTL compare it before casting a record.
const DisplaySurfaceVariant& GetDisplaySurfaceVariantMTL()
{
    return kVariantMTL;
}

void InitRenderingMTL()
{
    GetSurfaceCapsGLES().multisampleSupported = true;
}

// No texture is made here; the system colour texture arrives with each drawable in
// StartFrameRenderingMTL.
void CreateSystemRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* s)
{
    DestroySystemRenderingSurfaceMTL(s);
    const uint32_t format = s->srgb != 0 ? mtl::kPixelFormatBGRA8Unorm_sRGB : mtl::kPixelFormatBGRA8Unorm;
    if (s->layer != nullptr)
    {
        s->layer->SetPresentsWithTransaction(false);
        s->layer->SetDrawsAsynchronously(true);
        s->layer->SetBackgroundColor(0, 0, 0, 1);
        s->layer->SetDevice(s->device);
        s->layer->SetPixelFormat(format);
        // Lets the drawable's texture be read and copied as well as rendered to, which Metal does
        // not allow for framebuffer-only textures.
        s->layer->SetFramebufferOnly(false);
    }
    // Recorded even without a layer, because CreateRenderingSurfaceMTL makes the target and
    // multisample textures in this format.
    s->colorFormat = format;
}

void DestroySystemRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* s)
{
    Clear(s->systemColorTexture);
}

void CreateRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* s)
{
    // The old objects must go first: the fields below are partly overwritten without a release, so
    // a rebuild would otherwise leak them.
    DestroyRenderingSurfaceMTL(s);
    // A 1024x768 target on a 2048x1536 system surface needs its own texture. With equal sizes it
    // needs one only if the texture cache is in use.
    const bool separate =
        s->targetWidth != s->systemWidth || s->targetHeight != s->systemHeight || s->useTextureCache != 0;
    if (separate)
    {
        if (s->useTextureCache != 0)
        {
            s->textureCache = CreateCVTextureCache();
            if (s->textureCache != nullptr)
                s->textureCacheTexture = CreateReadableRTFromCVTextureCache(s->textureCache, s->targetWidth,
                                                                            s->targetHeight, &s->pixelBuffer);
            // The Metal texture is obtained from the cache texture, so Assign adds a reference of
            // the record's own. This balances the Clear on destruction, just as the retained
            // result of NewTexture does.
            if (s->textureCacheTexture != nullptr)
                Assign(s->targetColorTexture,
                       static_cast<mtl::Texture*>(GetMetalTextureFromCVTextureCache(s->textureCacheTexture)));
        }
        else
            s->targetColorTexture = NewTexture(s, s->colorFormat, s->targetWidth, s->targetHeight, 1);
        // A failed cache leaves the target without texture.
        if (s->targetColorTexture != nullptr)
            s->targetColorTexture->SetLabel("targetColorRT");
    }
    // Independent of the separate target: equal sizes with 4 samples give a multisample texture
    // alone, which is later resolved into the drawable.
    if (s->sampleCount > 1)
    {
        s->targetMSAAColorTexture = NewTexture(s, s->colorFormat, s->targetWidth, s->targetHeight, s->sampleCount);
        if (s->targetMSAAColorTexture != nullptr)
            s->targetMSAAColorTexture->SetLabel("targetAAColorRT");
    }
}

void DestroyRenderingSurfaceMTL(TalvoDisplaySurfaceMTL* s)
{
    // The Metal textures are released before the cache texture, pixel buffer and cache behind
    // them, the reverse of the order in which they were obtained.
    Clear(s->targetColorTexture);
    Clear(s->targetMSAAColorTexture);
    ReleaseSurfaceObject(s->textureCacheTexture);
    ReleaseSurfaceObject(s->pixelBuffer);
    ReleaseSurfaceObject(s->textureCache);
}

void CreateSharedDepthbufferMTL(TalvoDisplaySurfaceMTL* s)
{
    DestroySharedDepthbufferMTL(s);
    // Metal surfaces always have depth and stencil, whatever the depth setting says.
    s->depthTexture = NewTexture(s, mtl::kPixelFormatDepth32Float, s->targetWidth, s->targetHeight, s->sampleCount);
    // Depth and stencil share the target's size and sample count, since Metal requires the same
    // sample count for all attachments of a render pass.
    s->stencilTexture = NewTexture(s, mtl::kPixelFormatStencil8, s->targetWidth, s->targetHeight, s->sampleCount);
}

void DestroySharedDepthbufferMTL(TalvoDisplaySurfaceMTL* s)
{
    Clear(s->depthTexture);
    Clear(s->stencilTexture);
}

// Must run after the textures exist, because which of them are set decides the surfaces made here.
// Where rendering will go to the drawable, a dummy stands in for the colour surface until a frame
// starts.
void CreateEngineRenderBuffersMTL(TalvoDisplaySurfaceMTL* s)
{
    const ShellSurfaceSize target = TargetSurfaceSize(s);
    const ShellSurfaceSize system = SystemSurfaceSize(s);
    // The target texture passed as resolve destination may be null here. In that case
    // StartFrameRenderingMTL makes the surface again with the drawable's texture as the
    // destination.
    if (s->targetMSAAColorTexture != nullptr)
        s->colorSurface =
            ShellCreateMetalColorSurface(s->colorSurface, s->targetMSAAColorTexture, s->targetColorTexture, target);
    else if (s->targetColorTexture != nullptr)
        s->colorSurface = ShellCreateMetalColorSurface(s->colorSurface, s->targetColorTexture, nullptr, target);
    else
        s->colorSurface = ShellCreateDummyRenderSurface(s->colorSurface, 1, system);
    s->depthSurface = ShellCreateMetalDepthSurface(s->depthSurface, s->depthTexture, s->stencilTexture, target);
    if (s->targetColorTexture != nullptr)
    {
        // The colour dummy is replaced by the drawable's surface at the start of a frame, while
        // the depth dummy stays and serves as the depth side of the blit.
        s->systemColorBuffer = ShellCreateDummyRenderSurface(s->systemColorBuffer, 1, system);
        s->systemDepthBuffer = ShellCreateDummyRenderSurface(s->systemDepthBuffer, 0, system);
    }
    else
    {
        // Destroyed rather than forgotten: a rebuild leaks no engine surface.
        DestroyEngineSurface(s->systemColorBuffer);
        DestroyEngineSurface(s->systemDepthBuffer);
    }
}

void DestroyEngineRenderBuffersMTL(TalvoDisplaySurfaceMTL* s)
{
    DestroyEngineSurface(s->colorSurface);
    DestroyEngineSurface(s->systemColorBuffer);
    DestroyEngineSurface(s->depthSurface);
    DestroyEngineSurface(s->systemDepthBuffer);
}

void StartFrameRenderingMTL(TalvoDisplaySurfaceMTL* s)
{
    // A drawable still held is given back before the next is requested, as a layer has only a
    // small pool and can block while all are in use.
    Clear(s->drawable);
    if (s->layer == nullptr)
        return;
    uikit::Ref<mtl::Drawable> drawable = s->layer->NextDrawable();
    if (!drawable)
        return; // this frame has no screen image
    // The record keeps both the drawable, needed for presenting, and its texture, needed for
    // rendering, until EndFrameRenderingMTL.
    Assign(s->drawable, drawable.Get());
    Assign(s->systemColorTexture, drawable->GetTexture());
    // Without a texture there is nothing to render to, so the engine is told to drop its display
    // buffers and the surfaces stay as they were.
    if (s->systemColorTexture == nullptr)
    {
        ShellForgetDisplayBuffers(s->colorSurface, s->depthSurface);
        return;
    }
    // The drawable takes one of three roles: blit destination when there is a separate target,
    // resolve destination when there is just a multisample texture, or else the render target
    // itself. This is redone each frame because the drawable changes.
    if (s->targetColorTexture != nullptr)
        s->systemColorBuffer =
            ShellCreateMetalColorSurface(s->systemColorBuffer, s->systemColorTexture, nullptr, SystemSurfaceSize(s));
    else if (s->targetMSAAColorTexture != nullptr)
        s->colorSurface = ShellCreateMetalColorSurface(s->colorSurface, s->targetMSAAColorTexture,
                                                       s->systemColorTexture, TargetSurfaceSize(s));
    else
        s->colorSurface =
            ShellCreateMetalColorSurface(s->colorSurface, s->systemColorTexture, nullptr, TargetSurfaceSize(s));
}

// Letting go of both returns the drawable to the layer once nothing else uses it. This also serves
// as clean-up outside a frame, since Clear accepts null fields.
void EndFrameRenderingMTL(TalvoDisplaySurfaceMTL* s)
{
    Clear(s->systemColorTexture);
    Clear(s->drawable);
}

void PreparePresentMTL(TalvoDisplaySurfaceMTL* s)
{
    // The screenshot is taken from the colour and depth surfaces, so it has the rendering
    // resolution, and it precedes the copy to the system buffers.
    if (s->allowScreenshot != 0 && ShellIsScreenshotPending())
    {
        ShellSetScreenshotSourceMetal(s->colorSurface, s->depthSurface);
        ShellCaptureScreenshot();
    }
    // Only a separate target needs the copy; in the other cases rendering or its resolve already
    // ends in the drawable's texture.
    if (s->targetColorTexture != nullptr)
    {
        TALVO_SHELL_ASSERT(s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr,
                           "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        if (s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr)
            ShellBlitToSystemBuffers(s->colorSurface, s->systemColorBuffer, s->systemDepthBuffer);
    }
    // Sent in every configuration, and only after any blit has been issued.
    NotifyFrameResolved();
}

void PresentMTL(TalvoDisplaySurfaceMTL* s)
{
    // No drawable means StartFrameRenderingMTL got none, so the frame is skipped on screen.
    if (s->drawable == nullptr)
        return;
    // Presentation is attached to the engine's current command buffer, which Metal requires to
    // happen before that buffer is committed. Without a current buffer nothing is presented.
    if (auto* buffer = static_cast<mtl::CommandBuffer*>(ShellCurrentMetalCommandBuffer()))
        buffer->PresentDrawable(s->drawable);
}

namespace
{
// Gives null while there is no controller, no main display or no surface yet; the getters below
// pass that null on.
TalvoDisplaySurfaceBase* MainDisplaySurface()
{
    TalvoAppController* controller = TalvoAppController::Current();
    DisplayConnection* main = controller != nullptr ? controller->MainDisplay() : nullptr;
    return main != nullptr ? main->Surface() : nullptr;
}

TalvoDisplaySurfaceMTL* MainDisplayMTL()
{
    TalvoDisplaySurfaceBase* surface = MainDisplaySurface();
    // The API code alone is not enough: the cast is valid only if the variant installed for that
    // code is this one, whose createRecord makes TalvoDisplaySurfaceMTL records.
    if (surface == nullptr || surface->api != kTalvoAPIMetal ||
        &GetDisplaySurfaceVariant(surface->api) != &GetDisplaySurfaceVariantMTL())
        return nullptr;
    return static_cast<TalvoDisplaySurfaceMTL*>(surface);
}
} // namespace

void* TalvoGetMainDisplayCommandQueue()
{
    TalvoDisplaySurfaceMTL* s = MainDisplayMTL();
    return s != nullptr ? s->commandQueue : nullptr;
}

// Works for any API, as the colour surface is a field of the common base; the command queue above
// exists only in a Metal record.
void* TalvoGetMainDisplayColorBuffer()
{
    TalvoDisplaySurfaceBase* s = MainDisplaySurface();
    return s != nullptr ? s->colorSurface : nullptr;
}

void* TalvoGetMainDisplayDepthBuffer()
{
    TalvoDisplaySurfaceBase* s = MainDisplaySurface();
    return s != nullptr ? s->depthSurface : nullptr;
}

void ReleaseDisplayTexturesMTL()
{
    DisplayManager::Instance().EnumerateDisplaysWithBlock(
        [](DisplayConnection& display)
        {
            TalvoDisplaySurfaceBase* surface = display.Surface();
            // Displays without a surface, or with a record of another variant, are passed over.
            if (surface == nullptr || surface->api != kTalvoAPIMetal ||
                &GetDisplaySurfaceVariant(surface->api) != &GetDisplaySurfaceVariantMTL())
                return;
            TalvoDisplaySurfaceMTL* s = AsMTL(surface);
            // The engine's surface records went with the device.
            s->colorSurface = s->depthSurface = s->systemColorBuffer = s->systemDepthBuffer = nullptr;
            // With the engine pointers already null, only the textures and the drawable are
            // released. Layer, device and command queue stay in the record, so the creation
            // functions can build the textures again.
            DestroySharedDepthbufferMTL(s);
            DestroyRenderingSurfaceMTL(s);
            DestroySystemRenderingSurfaceMTL(s);
            EndFrameRenderingMTL(s);
        });
}
