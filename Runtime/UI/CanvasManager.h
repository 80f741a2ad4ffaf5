#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Math/AABB.h"

class Camera;
namespace Talvo
{
class Material;
}

namespace UI
{
class Canvas;
class CanvasRenderer;

// Every canvas that sorts on its own (roots, and nested canvases with override sorting),
// in overlay draw order, and per canvas the renderers whose changes wait for its update.
// Its six frame steps drive the UI frame from the player loop.
class CanvasManager
{
public:
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    void MarkAllForReorder();
    int32_t GetRenderOrder(const Canvas* canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void ForgetCanvas(Canvas* canvas);
    void SyncDirtyRenderers(Canvas* canvas);
    bool IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const;

    // The frame steps.
    void UpdateCanvasTransforms();
    void PlaceCameraCanvases();
    void WillRenderCanvases();
    void AddWorldCanvasesToCameras();
    void AddCameraCanvasesToCameras();
    void AddCanvasesToCamera(Camera& camera);
    void RenderOverlays(int32_t display);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the canvas class's lifetime.
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
void CreateCanvasManager();
void DestroyCanvasManager();

// The player-loop hook targets (each does nothing without a manager).
void CanvasHookUpdateTransforms();
void CanvasHookPlaceCameraCanvases();
void CanvasHookWillRender();
void CanvasHookAddWorldCanvases();
void CanvasHookAddCameraCanvases();
void CanvasHookRenderOverlays(int32_t display);
// The stand-alone camera render's steps: canvases for the one camera being rendered.
void CanvasHookAddCanvasesToCamera(Camera& camera);
// Places and notifies the canvases first, then takes those the camera draws.
void CanvasHookPrepareStandaloneCamera(Camera& camera);
// The canvas class's start puts the six frame steps into the player loop's canvas points
// and the stand-alone step into the cameras' list; its end takes them out.
void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();

void DrawOverlay(Canvas& canvas);
void AddRenderNodes(Canvas& canvas, Camera* camera, uint16_t& counter, bool onDemand);

// The 32-bit sorting key of a render node: grows with the layer value, then the order.
// Computed unsigned so that negative layer values keep their bits.
uint32_t CanvasSortingKey(int32_t sortingLayerValue, int32_t sortingOrder);

// The default material of UI graphics: made once from "UI/Default" (the error shader when
// missing), named "Default UI Material", kept for the run.
Talvo::Material* GetDefaultCanvasMaterial();
void ReleaseDefaultCanvasMaterial();

// The module's start-up entries: the canvas class's init does the work.
void InitializeUICanvasModule();
void CleanupUICanvasModule();

// The managed "SendWillRenderCanvases", looked up once per assembly load.
void CanvasScriptingClassesInit();
void CanvasScriptingClassesCleanup();

// Global shader property of UI shaders: the depth comparison.
extern const char* const kGUIZTestModeName;
constexpr float kGUIZTestAlways = 8.0f;
constexpr float kGUIZTestLessEqual = 4.0f;
} // namespace UI
