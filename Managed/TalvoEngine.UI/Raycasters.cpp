/*
 * Casts a ray from the camera through the pointer into the 3D or 2D physics scene and appends one
 * record per hit to a list shared with other raycasters. A raycaster sits in the registry between
 * OnEnable and OnDisable. Both Cast methods get their ray from PointerRay and their mask from
 * get_effectiveLayers, ask through the function pointers in PhysicsQueries, and build records with
 * HitRecord. The 3D path sorts its hits by distance first, while the 2D path keeps the query's
 * order and adds the renderer's sorting data.
 */
#include "Managed/TalvoEngine.UI/Raycasters.h"

#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine/Renderer.h"

namespace TalvoEngine::UI
{
void RaycasterBase::OnEnable()
{
    RaycasterRegistry::Register(this);
}

void RaycasterBase::OnDisable()
{
    RaycasterRegistry::Unregister(this);
}

System::String* RaycasterBase::ToString()
{
    // One "label: value" line per property; the last has no trailing newline.
    std::string text = "Name: " + TextOf(get_gameObject()) + "\n";
    text += "eventCamera: " + TextOf(get_castCamera()) + "\n";
    text += "sortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\n";
    text += "renderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(RaycasterBase, "TalvoEngine.UI", "RaycasterBase")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_METHOD(Cast);
    AOT_METHOD(get_castCamera);
    AOT_METHOD(get_legacyPriority).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(get_sortOrderPriority);
    AOT_METHOD(get_renderOrderPriority);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(ToString).Virtual();
}

aot::Array<RaycastHit>* PhysicsQueries::NoHits(Ray, float, int32_t)
{
    // An empty array rather than null, so Cast goes on and its loop runs zero times.
    return aot::Array<RaycastHit>::New(0);
}

aot::Array<RaycastHit2D>* PhysicsQueries::NoHits2D(Ray, float, int32_t)
{
    return aot::Array<RaycastHit2D>::New(0);
}

Camera* PhysicsRaycaster::get_castCamera()
{
    // A destroyed camera fails Alive and is looked up again on this object. The main camera is
    // only a fallback and is not cached, so a change of main camera shows on the next call.
    if (!Alive(m_CachedCamera))
        m_CachedCamera = GetComponent<Camera>();
    return m_CachedCamera != nullptr ? m_CachedCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_cameraDepth()
{
    Camera* camera = get_castCamera();
    return Alive(camera) ? static_cast<int32_t>(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_effectiveLayers()
{
    Camera* camera = get_castCamera();
    // Only layers that the camera draws and the event mask allows remain: culling mask 0b0110 with
    // event mask 0b0011 gives 0b0010. Without a camera, -1 has every bit set.
    return Alive(camera) ? (camera->get_cullingMask() & m_EventMask) : -1;
}

bool PhysicsRaycaster::PointerRay(PointerEventArgs* pointer, Ray& ray, float& length)
{
    Camera* camera = get_castCamera();
    if (!Alive(camera))
        return false;
    // ray and length are written only on success, so callers must leave when this returns false.
    // Clip planes at 0.5 and 100 give a length of 99.5.
    ray = camera->ScreenPointToRay(Vector3(pointer->location.x, pointer->location.y, 0.0f));
    length = camera->get_farClipPlane() - camera->get_nearClipPlane();
    return true;
}

namespace
{
int32_t ByDistance(RaycastHit& a, RaycastHit& b)
{
    // Compared instead of subtracted, because a difference such as 0.7 - 0.2 would become 0 as an
    // integer.
    return a.m_Distance < b.m_Distance ? -1 : (a.m_Distance > b.m_Distance ? 1 : 0);
}

RaycastResult HitRecord(GameObject* go, RaycasterBase* raycaster, float distance, Vector3 position, Vector3 normal,
                        PointerEventArgs* pointer, HitList* results)
{
    RaycastResult result{};
    result.m_GameObject = go;
    result.raycaster = raycaster;
    result.hitDistance = distance;
    result.worldPosition = position;
    result.worldNormal = normal;
    result.screenPoint = pointer->location;
    // The index is the list's count before this record is added, so each record must be added
    // before the next is built. If another raycaster already left three records, the first one
    // here gets 3.
    result.listIndex = static_cast<float>(results->get_Count());
    return result;
}

GameObject* GameObjectOf(Component* component)
{
    return Alive(component) ? component->get_gameObject() : nullptr;
}
} // namespace

void PhysicsRaycaster::Cast(PointerEventArgs* pointer, HitList* results)
{
    Ray ray;
    float length = 0.0f;
    if (!PointerRay(pointer, ray, length))
        return;
    aot::Array<RaycastHit>* hits = PhysicsQueries::raycastAll(ray, length, get_effectiveLayers());
    if (hits == nullptr)
        return;
    int32_t count = static_cast<int32_t>(hits->Length());
    // Sorting comes before the records are built, so nearer hits receive lower list indices.
    if (count > 1)
        SortInPlace(hits->Items(), count, &ByDistance);
    for (int32_t i = 0; i < count; ++i)
    {
        RaycastHit& hit = hits->Items()[i];
        results->Add(HitRecord(GameObjectOf(hit.m_Collider), this, hit.m_Distance, hit.m_Point, hit.m_Normal, pointer, results));
    }
}

void Physics2DRaycaster::Cast(PointerEventArgs* pointer, HitList* results)
{
    Ray ray;
    float length = 0.0f;
    if (!PointerRay(pointer, ray, length))
        return;
    aot::Array<RaycastHit2D>* hits = PhysicsQueries::rayIntersectionAll(ray, length, get_effectiveLayers());
    if (hits == nullptr)
        return;
    // PointerRay has just succeeded with this camera, which is why it is used here without another
    // Alive test.
    Transform* cameraTransform = get_castCamera()->get_transform();
    for (int32_t i = 0; i < static_cast<int32_t>(hits->Length()); ++i)
    {
        RaycastHit2D& hit = hits->Items()[i];
        GameObject* go = GameObjectOf(hit.m_Collider);
        Renderer* renderer = Alive(go) ? go->GetComponent<Renderer>() : nullptr;
        Transform* hitTransform = hit.get_transform();
        // Measured from the camera to the hit object's transform, not to the point of contact. A
        // hit without a live transform is measured to a default Vector3.
        float distance = Vector3::Distance(cameraTransform->get_position(), Alive(hitTransform) ? hitTransform->get_position() : Vector3());
        RaycastResult result = HitRecord(go, this, distance, Vector3(hit.m_Point.x, hit.m_Point.y, 0.0f),
                                         Vector3(hit.m_Normal.x, hit.m_Normal.y, 0.0f), pointer, results);
        // Without a renderer the sorting fields keep the values HitRecord left in them.
        if (Alive(renderer))
        {
            result.sortingLayerId = renderer->get_sortingLayerID();
            result.orderInLayer = renderer->get_sortingOrder();
        }
        results->Add(result);
    }
}

AOT_DEFINE_CLASS(PhysicsRaycaster, "TalvoEngine.UI", "PhysicsRaycaster")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Physics Raycaster">);
    // The camera on the same object is what get_castCamera looks for first.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Camera>);
    AOT_FIELD(m_CachedCamera).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_EventMask).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(Cast).Virtual();
    AOT_METHOD(get_castCamera).Virtual();
    AOT_METHOD(get_cameraDepth);
    AOT_METHOD(get_effectiveLayers);
    AOT_METHOD(get_layerFilter);
    AOT_METHOD(set_layerFilter);
}

AOT_DEFINE_CLASS(Physics2DRaycaster, "TalvoEngine.UI", "Physics2DRaycaster")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Physics 2D Raycaster">);
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Camera>);
    // Only the override is listed; camera and mask handling come from PhysicsRaycaster.
    AOT_METHOD(Cast).Virtual();
}
} // namespace TalvoEngine::UI
