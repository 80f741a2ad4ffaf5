/*
 * Copies the drawing state of a device into members and writes it back later, so code in between
 * may change target, matrices and main light freely. Save must run before Restore, which writes
 * whatever the members hold.
 */
#include "Runtime/Camera/RenderStateSnapshot.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/BaseObject.h"

void RenderStateSnapshot::Save(GfxDevice& device)
{
    m_Viewport = device.GetViewport();
    m_ActiveTexture = RenderTexture::GetActive(0);
    m_SRGBWrite = device.GetSRGBWrite();
    const RenderManager* manager = GetRenderManagerPtr();
    // The camera is kept as an instance ID, not a pointer, so one destroyed in the meantime is
    // looked up and not found; 0 stands for no manager.
    m_CurrentCamera = manager != nullptr ? manager->GetCurrentCameraID() : 0;
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    m_LightDirection = values.GetVectorParam(kShaderVecWorldSpaceLightPos0);
    m_LightColor = values.GetVectorParam(kShaderVecLightColor0);
}

void RenderStateSnapshot::Restore(GfxDevice& device) const
{
    // The target goes first, so the saved viewport written below overrides whatever the switch
    // leaves there.
    RenderTexture::SetActive(m_ActiveTexture, 0, -1, 0);
    device.SetSRGBWrite(m_SRGBWrite);
    device.SetViewport(m_Viewport);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(dynamic_cast<Camera*>(FindObjectInMap(m_CurrentCamera)));
    device.SetWorldMatrix(m_World);
    device.SetViewMatrix(m_View);
    device.SetProjectionMatrix(m_Projection);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, m_LightDirection);
    values.SetVectorParam(kShaderVecLightColor0, m_LightColor);
}
