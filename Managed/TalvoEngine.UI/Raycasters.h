#pragma once

// Raycasters turn a pointer's screen position into hits. Every enabled one is in the
// registry; the event system asks each live one to append its hits, then sorts them.

#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/RaycastHit.h"

namespace TalvoEngine::UI
{
class RaycasterBase : public UiComponent
{
    AOT_CLASS(RaycasterBase, UiComponent)
    RaycasterBase() {}

    virtual void Cast(PointerEventArgs* pointer, HitList* results) = 0;
    virtual Camera* get_castCamera() = 0;
    // Old single priority, kept for old scripts.
    virtual int32_t get_legacyPriority() { return 0; }
    virtual int32_t get_sortOrderPriority() { return INT32_MIN; }
    virtual int32_t get_renderOrderPriority() { return INT32_MIN; }

    void OnEnable() override;
    void OnDisable() override;
    System::String* ToString() override;
};

// The physics scene's ray queries. The native physics module is not part of this player
// yet: until it registers its queries these answer no hits, and the raycasters work on.
struct PhysicsQueries
{
    using CastAll = aot::Array<RaycastHit>* (*)(Ray ray, float length, int32_t layerMask);
    using CastAll2D = aot::Array<RaycastHit2D>* (*)(Ray ray, float length, int32_t layerMask);
    // The nearest hit's distance; the 2D one gives the hit's fraction of the length.
    using CastNearest = bool (*)(Ray ray, float length, int32_t layerMask, float& distance);
    using CastNearest2D = bool (*)(Vector2 origin, Vector2 direction, float length, int32_t layerMask, float& fraction);
    static aot::Array<RaycastHit>* NoHits(Ray, float, int32_t);
    static aot::Array<RaycastHit2D>* NoHits2D(Ray, float, int32_t);
    static bool NoHit(Ray, float, int32_t, float&) { return false; }
    static bool NoHit2D(Vector2, Vector2, float, int32_t, float&) { return false; }
    // Plain function pointers in static data: what the raycasters ask.
    static inline CastAll raycastAll = &NoHits;
    static inline CastAll2D rayIntersectionAll = &NoHits2D;
    static inline CastNearest raycast = &NoHit;
    static inline CastNearest2D raycast2D = &NoHit2D;
};

class PhysicsRaycaster : public RaycasterBase
{
    AOT_CLASS(PhysicsRaycaster, RaycasterBase)
    PhysicsRaycaster() { m_EventMask = -1; }

    void Cast(PointerEventArgs* pointer, HitList* results) override;
    Camera* get_castCamera() override;
    int32_t get_cameraDepth();
    int32_t get_effectiveLayers();
    int32_t get_layerFilter() { return m_EventMask; }
    void set_layerFilter(int32_t value) { m_EventMask = value; }

    Camera* m_CachedCamera;
    int32_t m_EventMask;

protected:
    // The ray through the pointer and the camera's clip range; false without a camera.
    bool PointerRay(PointerEventArgs* pointer, Ray& ray, float& length);
};

class Physics2DRaycaster : public PhysicsRaycaster
{
    AOT_CLASS(Physics2DRaycaster, PhysicsRaycaster)
    Physics2DRaycaster() {}

    void Cast(PointerEventArgs* pointer, HitList* results) override;
};
} // namespace TalvoEngine::UI
