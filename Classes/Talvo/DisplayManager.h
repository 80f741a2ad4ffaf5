#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/UIKit/UIKit.h"

// Every attached screen gets a display connection: a window, a view and a rendering
// surface record. The display manager keeps them, follows screens being connected and
// disconnected, tells the engine which screens it can use and drives the per-frame steps
// of every surface. Main thread only, except present and (Metal) frame start, which come
// from the thread that runs the graphics device.

struct RenderSurfaceBase;

// The rendering API codes (chosen once at launch).
enum : int32_t
{
    kTalvoAPINone = 0,
    kTalvoAPIOpenGLES2 = 2,
    kTalvoAPIOpenGLES3 = 3,
    kTalvoAPIMetal = 4,
};

// One per connection, zero-filled, owned by the connection. The OpenGL ES and Metal
// variants extend it with their own fields.
struct TalvoDisplaySurfaceBase
{
    RenderSurfaceBase* colorSurface;
    RenderSurfaceBase* depthSurface;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* textureCache;
    void* textureCacheTexture;
    void* pixelBuffer;
    uint32_t targetWidth, targetHeight;
    uint32_t systemWidth, systemHeight;
    int32_t sampleCount;
    int32_t useTextureCache;
    int32_t srgb;
    int32_t disableDepthAndStencil;
    int32_t allowScreenshot;
    int32_t api;
};

// The wanted settings of a surface; a render width or height of 0 or less follows the
// screen.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t disableDepthAndStencil;
    int32_t useTextureCache;
};

class DisplayConnection;

// The work of one rendering API on a surface record. Each member may be null (nothing
// to do); a missing record factory makes a plain zero-filled record. Installed per API
// code by the API's surface code; the player renders no surfaces for an API without one.
struct DisplaySurfaceVariant
{
    TalvoDisplaySurfaceBase* (*createRecord)(DisplayConnection& connection) = nullptr;
    // Destroys every buffer and engine surface and frees the record.
    void (*destroyRecord)(TalvoDisplaySurfaceBase* surface) = nullptr;
    bool (*multisampleSupported)() = nullptr;
    // Whether the record was ever built (OpenGL ES: a system framebuffer; Metal: a system
    // colour texture), and for another screen's first request whether it can render.
    bool (*hasSystemBuffer)(const TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*createSystemBuffer)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*createTargetBuffers)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*createDepthBuffer)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*createEngineSurfaces)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*startFrame)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*endFrame)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*preparePresent)(TalvoDisplaySurfaceBase* surface) = nullptr;
    void (*present)(TalvoDisplaySurfaceBase* surface) = nullptr;
    // OpenGL ES: makes the main display's context current again after another screen's set-up.
    void (*makeMainContextCurrent)() = nullptr;
};
// api: 2 and 3 share the OpenGL ES variant, 4 is Metal. Null removes it.
void SetDisplaySurfaceVariant(int32_t api, const DisplaySurfaceVariant* variant);
const DisplaySurfaceVariant& GetDisplaySurfaceVariant(int32_t api);

// What the shell reads of the engine for surfaces: the selected API and the cameras'
// release of a disconnected screen's buffers. Installed by the application controller.
struct DisplayManagerEngine
{
    int32_t (*selectedAPI)() = nullptr;
    void (*forgetDisplayBuffers)(RenderSurfaceBase* color, RenderSurfaceBase* depth) = nullptr;
    void (*updateDisplayList)(void* displayManager) = nullptr;
    bool (*disableDepthAndStencil)() = nullptr;
};
void SetDisplayManagerEngine(const DisplayManagerEngine& engine);

class DisplayConnection : public uikit::Object
{
    UIKIT_OBJECT_CLASS(DisplayConnection)
public:
    DisplayConnection() = default;
    explicit DisplayConnection(uikit::Screen* screen);
    ~DisplayConnection() override;

    uikit::Screen* GetScreen() const { return m_Screen.Get(); }
    uikit::Window* GetWindow() const { return m_Window.Get(); }
    uikit::View* GetView() const { return m_View.Get(); }
    const uikit::Size& ScreenSize() const { return m_ScreenSize; }
    const uikit::Size& RequestedRenderingSize() const { return m_RequestedRenderingSize; }
    bool NeedRecreateSurface() const { return m_NeedRecreateSurface; }
    TalvoDisplaySurfaceBase* Surface() const { return m_Surface; }
    // The record typed for one API family (an assertion failure for the other).
    TalvoDisplaySurfaceBase* SurfaceGLES() const;
    TalvoDisplaySurfaceBase* SurfaceMTL() const;

    void CreateWithWindowAndView(uikit::Window* window, uikit::View* view);
    void CreateView(bool rendering);
    void CreateView(bool rendering, bool showRightAway);
    void ShouldShowWindow(bool show);
    void InitRendering();
    void RecreateSurface(RenderingSurfaceParams params);
    void RequestRenderingResolution(uikit::Size size);
    void Present();

private:
    bool m_NeedRecreateSurface = false;
    uikit::Size m_RequestedRenderingSize{-1, -1};
    uikit::Ref<uikit::Screen> m_Screen;
    uikit::Ref<uikit::Window> m_Window;
    uikit::Ref<uikit::View> m_View;
    uikit::Size m_ScreenSize;
    TalvoDisplaySurfaceBase* m_Surface = nullptr;
};

class DisplayManager : public uikit::Object
{
    UIKIT_OBJECT_CLASS(DisplayManager)
public:
    DisplayManager();
    ~DisplayManager() override;

    // Creates the shared instance (an assertion failure when it exists already).
    static void Initialize();
    // The shared instance, created on first use.
    static DisplayManager& Instance();
    // Drops the shared instance (tests and the program's end).
    static void Destroy();

    DisplayConnection* MainDisplay() const { return m_MainDisplay.Get(); }
    size_t DisplayCount() const { return m_Connections.size(); }
    void RegisterScreen(uikit::Screen* screen);
    // The subscript: the screen's connection or null (an assertion failure for an object
    // that is not a screen).
    DisplayConnection* operator[](uikit::Object* key) const;
    DisplayConnection* Display(uikit::Screen* screen) const;
    bool DisplayAvailable(uikit::Screen* screen) const;
    void UpdateDisplayListInTalvo();
    void EnumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block);
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    void ScreenDidConnect(uikit::Notification* notification);
    void ScreenDidDisconnect(uikit::Notification* notification);

private:
    // Identity-keyed, held strongly, in registration order.
    std::vector<std::pair<uikit::Ref<uikit::Screen>, uikit::Ref<DisplayConnection>>> m_Connections;
    uikit::Ref<DisplayConnection> m_MainDisplay;
};

// Plain functions for the engine.
int32_t TalvoDisplayManagerDisplayCount();
bool TalvoDisplayManagerDisplayAvailable(uikit::Screen* screen);
// Prepares the screen's connection for rendering, then answers its target size.
void TalvoDisplayManagerRenderingResolution(uikit::Screen* screen, int32_t* width, int32_t* height);
void TalvoStartFrameRendering();
// The screen's native scale when it has one (1 when that is not a number), else its scale.
float ScreenScale(uikit::Screen* screen);
