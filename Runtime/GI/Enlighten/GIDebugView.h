#pragma once

// One renderer's real-time GI texture on the screen after each camera render: the texture
// of the renderer's system is read back by type (again only when its change hash moves),
// the renderer's bounds are outlined and the texture drawn as an overlay with the
// renderer's UV layout. It can step through the renderers of the scene's GI mapping at a
// fixed interval. Made by the start-up registry (order 0); nothing in the player selects a
// renderer, so it stays idle until something does. Main thread only.

#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"

class Camera;

class GIDebugView
{
public:
    GIDebugView() = default;
    ~GIDebugView();
    GIDebugView(const GIDebugView&) = delete;
    GIDebugView& operator=(const GIDebugView&) = delete;

    // After a camera has rendered: nothing unless the game runs and GI exists.
    void Refresh();
    // Moves the selection by step renderers of the scene's GI mapping (wrapping once).
    void Cycle(int32_t step);

    int32_t GetRenderer() const { return m_Renderer; }
    const Hash128& GetSystem() const { return m_System; }
    int32_t GetTextureType() const { return m_TextureType; }
    void SetTextureType(int32_t type) { m_TextureType = type; }
    int32_t GetCycleIndex() const { return m_CycleIndex; }
    void SetCycleIndex(int32_t index) { m_CycleIndex = index; }
    bool GetAutoCycle() const { return m_AutoCycle; }
    void SetAutoCycle(bool autoCycle) { m_AutoCycle = autoCycle; }
    void SetPaused(bool paused) { m_Paused = paused; }
    float GetCycleInterval() const { return m_CycleInterval; }
    void SetCycleInterval(float seconds) { m_CycleInterval = seconds; }
    double GetNextCycleTime() const { return m_NextCycleTime; }
    void SetNextCycleTime(double seconds) { m_NextCycleTime = seconds; }
    int32_t GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(int32_t mode) { m_FilterMode = mode; }
    // The texture held for the selection (instance ID, 0 for none) and its change hash.
    int32_t GetTextureID() const { return m_Texture; }
    const Hash128& GetTextureHash() const { return m_TextureHash; }
    // Whether the last refresh drew the overlay.
    bool GetDrewOverlay() const { return m_DrewOverlay; }

    // The clock auto cycling reads (seconds since start-up); null restores the platform's.
    static void SetClock(double (*clock)());

private:
    void ReleaseTexture();

    int32_t m_Renderer = 0;
    int32_t m_TextureType = 3;
    Hash128 m_System;
    Hash128 m_TextureHash;
    int32_t m_Texture = 0;
    int32_t m_FilterMode = 0;
    bool m_AutoCycle = false;
    bool m_Paused = false;
    bool m_DrewOverlay = false;
    int32_t m_CycleIndex = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0.0;
};

bool HasGIDebugView();
GIDebugView* GetGIDebugView();
// The start-up registration's two halves (the view exists between them).
void CreateGIDebugView();
void DestroyGIDebugView();
// The view's refresh when it exists: in the cameras' rendered list while the view exists.
void RefreshGIDebugViewAfterCameraRender(Camera& camera);
