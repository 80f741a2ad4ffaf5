#include "Managed/TalvoEngine/Camera.h"

namespace TalvoEngine
{
Camera::CameraCallback* Camera::onPreCull = nullptr;
Camera::CameraCallback* Camera::onPreRender = nullptr;
Camera::CameraCallback* Camera::onPostRender = nullptr;

float Camera::get_nearClipPlane()
{
    return AOT_ICALL(float (*)(Camera*), "TalvoEngine.Camera::get_nearClipPlane()")(this);
}

float Camera::get_farClipPlane()
{
    return AOT_ICALL(float (*)(Camera*), "TalvoEngine.Camera::get_farClipPlane()")(this);
}

float Camera::get_depth()
{
    return AOT_ICALL(float (*)(Camera*), "TalvoEngine.Camera::get_depth()")(this);
}

int32_t Camera::get_cullingMask()
{
    return AOT_ICALL(int32_t(*)(Camera*), "TalvoEngine.Camera::get_cullingMask()")(this);
}

int32_t Camera::get_eventMask()
{
    return AOT_ICALL(int32_t(*)(Camera*), "TalvoEngine.Camera::get_eventMask()")(this);
}

Rect Camera::get_pixelRect()
{
    return icall::GetValue(
        AOT_ICALL(void (*)(Camera*, Rect*), "TalvoEngine.Camera::INTERNAL_get_pixelRect(TalvoEngine.Rect&)"), this);
}

RenderTexture* Camera::get_targetTexture()
{
    return AOT_ICALL(RenderTexture * (*)(Camera*), "TalvoEngine.Camera::get_targetTexture()")(this);
}

void Camera::set_targetTexture(RenderTexture* value)
{
    AOT_ICALL(void (*)(Camera*, RenderTexture*), "TalvoEngine.Camera::set_targetTexture(TalvoEngine.RenderTexture)")
    (this, value);
}

int32_t Camera::get_pixelWidth()
{
    return AOT_ICALL(int32_t(*)(Camera*), "TalvoEngine.Camera::get_pixelWidth()")(this);
}

int32_t Camera::get_pixelHeight()
{
    return AOT_ICALL(int32_t(*)(Camera*), "TalvoEngine.Camera::get_pixelHeight()")(this);
}

int32_t Camera::get_clearFlags()
{
    return AOT_ICALL(int32_t(*)(Camera*), "TalvoEngine.Camera::get_clearFlags()")(this);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position)
{
    using Convert = void (*)(Camera*, Vector3*, Vector3*);
    return icall::CallForValue<Vector3>(
        AOT_ICALL(Convert, "TalvoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint(TalvoEngine.Camera,TalvoEngine."
                           "Vector3&,TalvoEngine.Vector3&)"),
        this, position);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    using Convert = void (*)(Camera*, Vector3*, Vector3*);
    return icall::CallForValue<Vector3>(
        AOT_ICALL(Convert, "TalvoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(TalvoEngine.Camera,TalvoEngine."
                           "Vector3&,TalvoEngine.Vector3&)"),
        this, position);
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    using Convert = void (*)(Camera*, Vector3*, Ray*);
    return icall::CallForValue<Ray>(AOT_ICALL(Convert, "TalvoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(TalvoEngine."
                                                       "Camera,TalvoEngine.Vector3&,TalvoEngine.Ray&)"),
                                    this, position);
}

Camera* Camera::get_main()
{
    return AOT_ICALL(Camera * (*)(), "TalvoEngine.Camera::get_main()")();
}

int32_t Camera::get_allCamerasCount()
{
    return AOT_ICALL(int32_t(*)(), "TalvoEngine.Camera::get_allCamerasCount()")();
}

int32_t Camera::GetAllCameras(aot::Array<Camera*>* cameras)
{
    return AOT_ICALL(int32_t(*)(aot::Array<Camera*>*),
                     "TalvoEngine.Camera::GetAllCameras(TalvoEngine.Camera[])")(cameras);
}

void Camera::Render()
{
    AOT_ICALL(void (*)(Camera*), "TalvoEngine.Camera::Render()")(this);
}

GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    using Pick = GameObject* (*)(Camera*, Ray*, float, int32_t, QueryTriggerInteraction);
    return icall::Call(AOT_ICALL(Pick, "TalvoEngine.Camera::INTERNAL_CALL_RaycastTry(TalvoEngine.Camera,TalvoEngine."
                                       "Ray&,System.Single,System.Int32,"
                                       "TalvoEngine.QueryTriggerInteraction)"),
                       this, ray, distance, layerMask, QueryTriggerInteraction::UseGlobal);
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    using Pick = GameObject* (*)(Camera*, Ray*, float, int32_t);
    return icall::Call(AOT_ICALL(Pick, "TalvoEngine.Camera::INTERNAL_CALL_RaycastTry2D(TalvoEngine.Camera,TalvoEngine."
                                       "Ray&,System.Single,System.Int32)"),
                       this, ray, distance, layerMask);
}

void Camera::Fire(CameraCallback* callbacks, Camera* camera)
{
    if (callbacks != nullptr)
        callbacks->Invoke(camera);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Camera, "TalvoEngine", "Camera")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(onPreCull);
    AOT_STATIC_FIELD(onPreRender);
    AOT_STATIC_FIELD(onPostRender);
    AOT_METHOD(get_nearClipPlane);
    AOT_METHOD(get_farClipPlane);
    AOT_METHOD(get_depth);
    AOT_METHOD(get_cullingMask);
    AOT_METHOD(get_eventMask);
    AOT_METHOD(get_pixelRect);
    AOT_METHOD(get_targetTexture);
    AOT_METHOD(set_targetTexture);
    AOT_METHOD(get_pixelWidth);
    AOT_METHOD(get_pixelHeight);
    AOT_METHOD(get_clearFlags);
    AOT_METHOD(ScreenToWorldPoint);
    AOT_METHOD(ScreenToViewportPoint);
    AOT_METHOD(ScreenPointToRay);
    AOT_METHOD(get_main);
    AOT_METHOD(get_allCamerasCount);
    AOT_METHOD(GetAllCameras);
    AOT_METHOD(Render);
    AOT_METHOD(RaycastTry);
    AOT_METHOD(RaycastTry2D);
    AOT_METHOD(FireOnPreCull);
    AOT_METHOD(FireOnPreRender);
    AOT_METHOD(FireOnPostRender);
}

AOT_DEFINE_CLASS(TalvoEngine::Camera::CameraCallback, "TalvoEngine", "CameraCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::Camera>();
}
