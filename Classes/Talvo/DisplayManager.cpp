/*
 * Keeps one DisplayConnection per attached screen and drives its window, view and rendering
 * surface. DisplayManager registers the screens present when it is created and then follows the
 * connect and disconnect notifications. Buffer work goes through a DisplaySurfaceVariant, a table
 * of optional functions picked by the API stored in the surface record, so entries are tested for
 * null before they are called. RecreateSurface compares the requested parameters with that record
 * and rebuilds what changed. The per-frame steps visit the displays that have a surface, and a
 * requested resolution waits until Present has shown the current frame.
 */
#include "Classes/Talvo/DisplayManager.h"

#include <cmath>
#include <cstdlib>

#include "Classes/UI/TalvoView.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

namespace
{
// Returned when no table is installed, so callers always get a reference and need to test only its
// entries.
const DisplaySurfaceVariant kNoSurfaceVariant;
const DisplaySurfaceVariant* gVariantGLES = nullptr;
const DisplaySurfaceVariant* gVariantMetal = nullptr;
DisplayManagerEngine gDisplayEngine;
uikit::Ref<DisplayManager> gSharedDisplayManager;

int32_t SelectedSurfaceAPI()
{
    return gDisplayEngine.selectedAPI != nullptr ? gDisplayEngine.selectedAPI() : kTalvoAPINone;
}

// Whole points of the bounds, then pixels.
uikit::Size PixelSizeOfLayer(uikit::View* view)
{
    const uikit::Rect bounds = view->GetLayer()->Bounds();
    const double scale = view->ContentScaleFactor();
    // The points are rounded before scaling: a width of 375.4 at scale 2 gives 750.
    return uikit::Size{scale * std::round(bounds.width), scale * std::round(bounds.height)};
}
} // namespace

void SetDisplaySurfaceVariant(int32_t api, const DisplaySurfaceVariant* variant)
{
    // Both OpenGL ES versions share one slot, so the later call wins. Any other value is ignored.
    if (api == kTalvoAPIMetal)
        gVariantMetal = variant;
    else if (api == kTalvoAPIOpenGLES2 || api == kTalvoAPIOpenGLES3)
        gVariantGLES = variant;
}

const DisplaySurfaceVariant& GetDisplaySurfaceVariant(int32_t api)
{
    // Anything but Metal, kTalvoAPINone included, reads the OpenGL ES slot.
    const DisplaySurfaceVariant* variant = api == kTalvoAPIMetal ? gVariantMetal : gVariantGLES;
    return variant != nullptr ? *variant : kNoSurfaceVariant;
}

void SetDisplayManagerEngine(const DisplayManagerEngine& engine)
{
    gDisplayEngine = engine;
}

float ScreenScale(uikit::Screen* screen)
{
    if (screen == nullptr)
        return 1.0f;
    if (screen->RespondsToSelector("nativeScale"))
    {
        const double scale = screen->NativeScale();
        // A NaN would spread into the pixel sizes, where converting it to an integer is undefined.
        return std::isnan(scale) ? 1.0f : static_cast<float>(scale);
    }
    return static_cast<float>(screen->Scale());
}

// ---- DisplayConnection -------------------------------------------------------------------

uikit::Class& DisplayConnection::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("DisplayConnection", &uikit::Object::StaticClass(), uikit::FactoryFor<DisplayConnection>(),
                             [](uikit::Class::Definition& d) { d.Method("present", &DisplayConnection::Present); });
    return cls;
}

DisplayConnection::DisplayConnection(uikit::Screen* screen) : m_Screen(screen)
{
    if (screen == nullptr)
        return;
    // The preferred mode is set before the current one is read, so the size below is the preferred
    // mode's if the screen took it. That size holds only until there is a view, whose pixel size
    // replaces it.
    screen->SetCurrentMode(screen->PreferredMode());
    screen->SetOverscanCompensation(2); // no compensation
    if (uikit::ScreenMode* mode = screen->CurrentMode())
        m_ScreenSize = mode->GetSize();
}

DisplayConnection::~DisplayConnection()
{
    if (m_Surface != nullptr)
    {
        // The API in the record picks the table, not the one selected now, so a surface goes back
        // to the kind that made it. The plain free matches the calloc in InitRendering; a table
        // with createRecord but no destroyRecord must therefore allocate with malloc or calloc.
        const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(m_Surface->api);
        if (variant.destroyRecord != nullptr)
            variant.destroyRecord(m_Surface);
        else
            std::free(m_Surface);
        m_Surface = nullptr;
    }
}

TalvoDisplaySurfaceBase* DisplayConnection::SurfaceGLES() const
{
    // A missing surface passes this assertion and the Metal one, so either getter may return null.
    TALVO_SHELL_ASSERT(m_Surface == nullptr || m_Surface->api != kTalvoAPIMetal, "_surface->api != apiMetal");
    return m_Surface;
}

TalvoDisplaySurfaceBase* DisplayConnection::SurfaceMTL() const
{
    TALVO_SHELL_ASSERT(m_Surface == nullptr || m_Surface->api == kTalvoAPIMetal, "_surface->api == apiMetal");
    return m_Surface;
}

void DisplayConnection::CreateWithWindowAndView(uikit::Window* window, uikit::View* view)
{
    m_Window = uikit::Ref<uikit::Window>(window);
    m_View = uikit::Ref<uikit::View>(view);
    if (view != nullptr)
        m_ScreenSize = PixelSizeOfLayer(view);
}

void DisplayConnection::CreateView(bool rendering)
{
    CreateView(rendering, true);
}

void DisplayConnection::CreateView(bool rendering, bool showRightAway)
{
    TALVO_SHELL_ASSERT(m_Screen.Get() != uikit::Screen::Main(),
                       "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // A view that exists is kept, so a second call with another value of rendering does not change
    // its kind. The main screen's view comes in through CreateWithWindowAndView instead.
    if (m_Screen.Get() == uikit::Screen::Main() || m_View)
        return;
    const uikit::Rect bounds = m_Screen->Bounds();
    uikit::Ref<uikit::Window> window = uikit::New<uikit::Window>(bounds);
    window->SetScreen(m_Screen.Get());
    uikit::Ref<uikit::View> view =
        rendering ? uikit::Ref<uikit::View>(uikit::New<TalvoRenderingView>(bounds)) : uikit::New<uikit::View>(bounds);
    // Has to be set before CreateWithWindowAndView, which multiplies the layer's size by this
    // factor to get the screen size in pixels.
    view->SetContentScaleFactor(ScreenScale(m_Screen.Get()));
    CreateWithWindowAndView(window.Get(), view.Get());
    // Otherwise the view is not even added to the window; adding it and showing the window are
    // left to the caller.
    if (showRightAway)
    {
        window->AddSubview(view.Get());
        window->MakeKeyAndVisible();
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (!m_Window)
        return;
    m_Window->SetHidden(!show);
    // A hidden window is also taken off its screen, and showing it puts it back on the screen of
    // this connection.
    m_Window->SetScreen(show ? m_Screen.Get() : nullptr);
}

void DisplayConnection::InitRendering()
{
    // The record is made once and kept, so later calls and rebuilds work on the same one.
    if (m_Surface != nullptr)
        return;
    const int32_t api = SelectedSurfaceAPI();
    const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(api);
    // The plain record starts out zeroed. Its sizes of 0 differ from any real size, so the first
    // RecreateSurface counts everything that depends on the size as changed.
    m_Surface = variant.createRecord != nullptr
                    ? variant.createRecord(*this)
                    : static_cast<TalvoDisplaySurfaceBase*>(std::calloc(1, sizeof(TalvoDisplaySurfaceBase)));
    // Stored here whoever made the record; the table lookups for this surface and the two
    // assertion getters rely on it.
    if (m_Surface != nullptr)
        m_Surface->api = api;
}

void DisplayConnection::RecreateSurface(RenderingSurfaceParams params)
{
    // The surfaces' GL objects are made on the thread that owns the device.
    GfxDeviceThreadOwnershipScope ownership;
    // Makes the record on the first call, so callers need not run InitRendering themselves.
    InitRendering();
    TalvoDisplaySurfaceBase* s = m_Surface;
    if (s == nullptr || !m_View)
        return;
    const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(s->api);

    const double scale = ScreenScale(m_Screen.Get());
    const uikit::Rect bounds = m_View->GetLayer()->Bounds();
    // Nothing is rounded here; the casts below cut off the fraction. A width of 375.3 at scale 2
    // is 750.6 and gives 750.
    const uikit::Size system{bounds.width * scale, bounds.height * scale};
    m_ScreenSize = system;
    const uint32_t systemW = static_cast<uint32_t>(system.width);
    const uint32_t systemH = static_cast<uint32_t>(system.height);

    // Without multisampling the stored count is 0 and a requested count never causes a rebuild.
    const bool multisample = variant.multisampleSupported != nullptr && variant.multisampleSupported();
    // The comparisons from here on read the old values in the record, so they must stay above the
    // assignments that overwrite them.
    const bool systemChanged = systemW != s->systemWidth || systemH != s->systemHeight;
    const bool samplesChanged = multisample && s->sampleCount != params.sampleCount;
    // A size of 0 or less asks for the system size. With a target width of 1000 in a system width
    // of 2000, a request of 1000 changes nothing, 800 changes the target, and 0 does too, because
    // 1000 is not the system width.
    const bool targetChanged =
        (params.renderWidth > 0 && static_cast<uint32_t>(params.renderWidth) != s->targetWidth) ||
        (params.renderHeight > 0 && static_cast<uint32_t>(params.renderHeight) != s->targetHeight) ||
        (params.renderWidth <= 0 && s->targetWidth != s->systemWidth) ||
        (params.renderHeight <= 0 && s->targetHeight != s->systemHeight);
    const bool cacheChanged = s->useTextureCache != params.useTextureCache;
    const bool depthChanged = s->disableDepthAndStencil != params.disableDepthAndStencil;

    s->disableDepthAndStencil = params.disableDepthAndStencil;
    s->systemWidth = systemW;
    s->systemHeight = systemH;
    s->targetWidth = params.renderWidth > 0 ? static_cast<uint32_t>(params.renderWidth) : systemW;
    s->targetHeight = params.renderHeight > 0 ? static_cast<uint32_t>(params.renderHeight) : systemH;
    s->sampleCount = multisample ? params.sampleCount : 0;
    s->useTextureCache = params.useTextureCache;
    s->srgb = params.srgb; // alone it rebuilds nothing

    // Asked separately because the sizes can match while no buffer exists yet. A table without
    // hasSystemBuffer counts as having none and rebuilds on each call.
    const bool hasSystem = variant.hasSystemBuffer != nullptr && variant.hasSystemBuffer(s);
    const bool rebuildSystem = systemChanged || !hasSystem;
    // Colour and depth share the size and the sample count, so a change of those rebuilds both.
    // Switching the texture cache touches only the colour buffers, and switching depth off or on
    // touches only the depth buffer.
    const bool rebuildTarget = samplesChanged || cacheChanged || systemChanged || targetChanged;
    const bool rebuildDepth = samplesChanged || depthChanged || systemChanged || targetChanged;
    if (rebuildSystem && variant.createSystemBuffer != nullptr)
        variant.createSystemBuffer(s);
    if (rebuildTarget && variant.createTargetBuffers != nullptr)
        variant.createTargetBuffers(s);
    if (rebuildDepth && variant.createDepthBuffer != nullptr)
        variant.createDepthBuffer(s);
    // Comes last, once the buffers are renewed. A change of depth alone does not lead here.
    if ((rebuildSystem || rebuildTarget) && variant.createEngineSurfaces != nullptr)
        variant.createEngineSurfaces(s);
}

void DisplayConnection::RequestRenderingResolution(uikit::Size size)
{
    // Only the last request before a Present counts, as each one overwrites the one before.
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    TalvoDisplaySurfaceBase* s = m_Surface;
    if (s == nullptr)
        return;
    // Resolve, blit and present are GL work of the thread that owns the device.
    GfxDeviceThreadOwnershipScope ownership;
    const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(s->api);
    if (variant.preparePresent != nullptr)
        variant.preparePresent(s);
    if (variant.present != nullptr)
        variant.present(s);
    // The rebuild waits until after the present, because the finished frame is still in the old
    // buffers.
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params{};
    // Apart from the size, the parameters are filled from the present surface, so the request does
    // not alter samples, sRGB or depth.
    params.sampleCount = s->sampleCount;
    params.renderWidth = static_cast<int32_t>(m_RequestedRenderingSize.width);
    params.renderHeight = static_cast<int32_t>(m_RequestedRenderingSize.height);
    params.srgb = s->srgb;
    params.disableDepthAndStencil = s->disableDepthAndStencil;
    params.useTextureCache = s->textureCache != nullptr ? 1 : 0;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Replaces the request with the size really in use: a request of 0 by 0 becomes the system
    // size in pixels.
    m_RequestedRenderingSize =
        uikit::Size{static_cast<double>(m_Surface->targetWidth), static_cast<double>(m_Surface->targetHeight)};
}

// ---- DisplayManager ----------------------------------------------------------------------

uikit::Class& DisplayManager::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("DisplayManager", &uikit::Object::StaticClass(), uikit::FactoryFor<DisplayManager>(),
                             [](uikit::Class::Definition& d)
                             {
                                 // These names must match the selectors given to AddObserver in
                                 // the constructor, as the notifications are delivered by name.
                                 d.Method("screenDidConnect:", &DisplayManager::ScreenDidConnect);
                                 d.Method("screenDidDisconnect:", &DisplayManager::ScreenDidDisconnect);
                             });
    return cls;
}

DisplayManager::DisplayManager()
{
    uikit::NotificationCenter::Default().AddObserver(this, "screenDidConnect:", uikit::kScreenDidConnectNotification,
                                                     nullptr);
    uikit::NotificationCenter::Default().AddObserver(
        this, "screenDidDisconnect:", uikit::kScreenDidDisconnectNotification, nullptr);
    for (const uikit::Ref<uikit::Screen>& screen : uikit::Screen::Screens())
        RegisterScreen(screen.Get());
    // The screens have to be registered first, because Display searches only the connections made
    // so far. It is null if the main screen was not among them.
    m_MainDisplay = uikit::Ref<DisplayConnection>(Display(uikit::Screen::Main()));
}

DisplayManager::~DisplayManager()
{
    // The notification center was given this object, so it has to be told before the object goes
    // away.
    uikit::NotificationCenter::Default().RemoveObserver(this);
}

void DisplayManager::Initialize()
{
    TALVO_SHELL_ASSERT(!gSharedDisplayManager, "[DisplayManager Initialize] called after creating handler");
    if (!gSharedDisplayManager)
        gSharedDisplayManager = uikit::New<DisplayManager>();
}

DisplayManager& DisplayManager::Instance()
{
    // Made on first use, so after Destroy the next call builds a new manager and registers the
    // present screens again.
    if (!gSharedDisplayManager)
        gSharedDisplayManager = uikit::New<DisplayManager>();
    return *gSharedDisplayManager;
}

void DisplayManager::Destroy()
{
    gSharedDisplayManager = nullptr;
}

void DisplayManager::RegisterScreen(uikit::Screen* screen)
{
    if (screen == nullptr)
        return;
    // A screen registered a second time gets a fresh connection in its old place, so there is one
    // entry per screen. The former connection goes away unless something else holds it.
    uikit::Ref<DisplayConnection> connection = uikit::New<DisplayConnection>(screen);
    for (auto& entry : m_Connections)
        if (entry.first.Get() == screen)
        {
            entry.second = connection;
            return;
        }
    m_Connections.emplace_back(uikit::Ref<uikit::Screen>(screen), connection);
}

DisplayConnection* DisplayManager::operator[](uikit::Object* key) const
{
    // Null and objects that are not screens both end as a null screen. RegisterScreen never stores
    // one, so the result is null.
    uikit::Screen* screen = dynamic_cast<uikit::Screen*>(key);
    TALVO_SHELL_ASSERT(key == nullptr || screen != nullptr, "DisplayManager allows only UIScreen as subscript");
    return Display(screen);
}

DisplayConnection* DisplayManager::Display(uikit::Screen* screen) const
{
    for (const auto& entry : m_Connections)
        if (entry.first.Get() == screen)
            return entry.second.Get();
    return nullptr;
}

bool DisplayManager::DisplayAvailable(uikit::Screen* screen) const
{
    return Display(screen) != nullptr;
}

void DisplayManager::UpdateDisplayListInTalvo()
{
    if (gDisplayEngine.updateDisplayList != nullptr)
        gDisplayEngine.updateDisplayList(this);
}

void DisplayManager::EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block)
{
    // A copy: a connection added or removed meanwhile is seen at the next enumeration.
    std::vector<uikit::Ref<DisplayConnection>> connections;
    // Connections without a surface are left out, so a block may use Surface() without testing it.
    // The copied references also keep a connection alive if it is removed while a block runs.
    for (const auto& entry : m_Connections)
        if (entry.second->Surface() != nullptr)
            connections.push_back(entry.second);
    for (const uikit::Ref<DisplayConnection>& connection : connections)
        block(*connection);
}

namespace
{
using SurfaceStep = void (*DisplaySurfaceVariant::*)(TalvoDisplaySurfaceBase*);

// One step of every surface's variant, display by display.
void RunSurfaceStep(DisplayManager& manager, SurfaceStep step)
{
    manager.EnumerateDisplaysWithBlock(
        [step](DisplayConnection& c)
        {
            // The step names a field of the table, not a function, so each display calls the
            // function of its own surface's API.
            const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(c.Surface()->api);
            if (variant.*step != nullptr)
                (variant.*step)(c.Surface());
        });
}
} // namespace

void DisplayManager::StartFrameRendering()
{
    RunSurfaceStep(*this, &DisplaySurfaceVariant::startFrame);
}

void DisplayManager::EndFrameRendering()
{
    RunSurfaceStep(*this, &DisplaySurfaceVariant::endFrame);
}

void DisplayManager::Present()
{
    EnumerateDisplaysWithBlock([](DisplayConnection& c) { c.Present(); });
}

void DisplayManager::ScreenDidConnect(uikit::Notification* notification)
{
    // A notification without a screen registers nothing, but the engine is still told to update
    // its list.
    RegisterScreen(notification != nullptr ? dynamic_cast<uikit::Screen*>(notification->GetObject()) : nullptr);
    UpdateDisplayListInTalvo();
}

void DisplayManager::ScreenDidDisconnect(uikit::Notification* notification)
{
    uikit::Screen* screen = notification != nullptr ? dynamic_cast<uikit::Screen*>(notification->GetObject()) : nullptr;
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
    {
        if (it->first.Get() != screen)
            continue;
        // Has to run before the erase, which may destroy the connection and with it the record
        // that holds these two surfaces.
        if (TalvoDisplaySurfaceBase* surface = it->second->Surface())
            if (gDisplayEngine.forgetDisplayBuffers != nullptr)
                gDisplayEngine.forgetDisplayBuffers(surface->colorSurface, surface->depthSurface);
        // Erasing makes the iterator invalid, so the loop ends at once. As a screen has only one
        // entry, none is missed.
        m_Connections.erase(it);
        break;
    }
    UpdateDisplayListInTalvo();
}

// ---- Plain functions ---------------------------------------------------------------------

int32_t TalvoDisplayManagerDisplayCount()
{
    return static_cast<int32_t>(DisplayManager::Instance().DisplayCount());
}

bool TalvoDisplayManagerDisplayAvailable(uikit::Screen* screen)
{
    return DisplayManager::Instance().DisplayAvailable(screen);
}

void TalvoDisplayManagerRenderingResolution(uikit::Screen* screen, int32_t* width, int32_t* height)
{
    // An unknown screen leaves both results at 0.
    DisplayConnection* connection = DisplayManager::Instance().Display(screen);
    int32_t w = 0, h = 0;
    if (connection != nullptr)
    {
        // A display asked about for the first time gets its window and view here, shown right
        // away, since RecreateSurface builds no buffers without a view.
        if (connection->GetView() == nullptr)
            connection->CreateView(true);
        TalvoDisplaySurfaceBase* s = connection->Surface();
        // The record alone is not enough: InitRendering may have made it before any buffer
        // existed.
        const bool built = s != nullptr && GetDisplaySurfaceVariant(s->api).hasSystemBuffer != nullptr &&
                           GetDisplaySurfaceVariant(s->api).hasSystemBuffer(s);
        if (!built)
        {
            RenderingSurfaceParams params{};
            // Negative sizes ask for the system size. Fields not set here are 0: no multisampling,
            // no texture cache, no sRGB.
            params.renderWidth = -1;
            params.renderHeight = -1;
            params.disableDepthAndStencil =
                gDisplayEngine.disableDepthAndStencil != nullptr && gDisplayEngine.disableDepthAndStencil() ? 1 : 0;
            connection->RecreateSurface(params);
            s = connection->Surface();
            if (s != nullptr)
            {
                const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(s->api);
                // Building this display's buffers may leave its own context or buffers bound, so
                // the main context is made current and the main display's frame is started again.
                if (variant.makeMainContextCurrent != nullptr)
                    variant.makeMainContextCurrent();
                DisplayConnection* main = DisplayManager::Instance().MainDisplay();
                if (main != nullptr && main->Surface() != nullptr && variant.startFrame != nullptr)
                    variant.startFrame(main->Surface());
            }
        }
        if (s != nullptr)
        {
            // The size reported is that of the rendering target, which can be smaller or larger
            // than the display's own pixel size after a resolution request.
            w = static_cast<int32_t>(s->targetWidth);
            h = static_cast<int32_t>(s->targetHeight);
        }
    }
    // Either pointer may be null when the caller needs only one of the sizes.
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

void TalvoStartFrameRendering()
{
    // Creates the manager if there is none yet; as long as no display has a surface, nothing more
    // happens.
    DisplayManager::Instance().StartFrameRendering();
}
