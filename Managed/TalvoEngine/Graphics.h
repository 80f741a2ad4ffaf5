#pragma once

// The remaining small classes of the rendering block: drawing a texture into the current
// GUI or screen pass, debug gizmos (inert in the player), colour gradients and culling
// groups. Gradient and CullingGroup own native memory through the address in their first
// field; their finalizers run only in the runtime's finalizer pass on the main thread, so
// a release never races the renderer.

#include "Managed/TalvoEngine/Material.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
// What the engine's GUI texture drawing reads, by reference.
struct InternalDrawTextureArguments
{
    AOT_STRUCT(InternalDrawTextureArguments)
    Rect screenRect;
    Texture* texture;
    Rect sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    Color32 color;
    Material* material; // null for the default GUI material
};
static_assert(offsetof(InternalDrawTextureArguments, texture) == 16 &&
              offsetof(InternalDrawTextureArguments, sourceRect) == 24 &&
              offsetof(InternalDrawTextureArguments, leftBorder) == 40 &&
              offsetof(InternalDrawTextureArguments, color) == 56 &&
              offsetof(InternalDrawTextureArguments, material) == 64 && sizeof(InternalDrawTextureArguments) == 72);

class Graphics final : public System::Object
{
    AOT_CLASS(Graphics, System::Object)
    static void DrawTexture(InternalDrawTextureArguments& arguments);
};

// Debug drawing; the player draws nothing.
class Gizmos final : public System::Object
{
    AOT_CLASS(Gizmos, System::Object)
    static void DrawLine(Vector3 from, Vector3 to);
    static void set_color(Color value);
};

// A colour gradient kept by the engine.
class Gradient final : public System::Object
{
    AOT_CLASS(Gradient, System::Object)
    Gradient() { Init(); }

    // Releases the native gradient; the base finalizer runs whatever happens.
    void Finalize() override;

    void* m_Ptr; // the native gradient, written by the engine
private:
    void Init();
    void Cleanup();
};
static_assert(AOT_OFFSETOF(Gradient, m_Ptr) == 16, "a handle class keeps its native record first");

// One sphere's change of state, as the culling group reports it.
struct CullingGroupEvent
{
    AOT_STRUCT(CullingGroupEvent)
    int32_t m_Index;     // the sphere
    uint8_t m_PrevState; // visibility and distance band before and after, as the engine encodes them
    uint8_t m_ThisState;
};
static_assert(sizeof(CullingGroupEvent) == 8 && offsetof(CullingGroupEvent, m_ThisState) == 5);

// Bounding spheres whose visibility from a camera the engine tracks, reporting every
// change to the script's callback. Must be disposed from the main thread.
class CullingGroup final : public System::Object
{
    AOT_CLASS(CullingGroup, System::Object)
    CullingGroup() {}

    class StateChanged;

    // Frees the native group; a second call frees nothing.
    void Dispose();
    // A group that was never disposed is reported as an error and freed; the base
    // finalizer runs whatever happens.
    void Finalize() override;

    // Called by the engine, by name, after a cull: the callback sees each record in order.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);

    void* m_Ptr; // the native group, 0 once disposed
    StateChanged* m_OnStateChanged;

private:
    void FinalizerFailure();
};
static_assert(AOT_OFFSETOF(CullingGroup, m_Ptr) == 16 && AOT_OFFSETOF(CullingGroup, m_OnStateChanged) == 24);

class CullingGroup::StateChanged final : public aot::DelegateOf<void(CullingGroupEvent)>
{
    AOT_CLASS(StateChanged, aot::DelegateOf<void(CullingGroupEvent)>)
    StateChanged() {}
};
} // namespace TalvoEngine
