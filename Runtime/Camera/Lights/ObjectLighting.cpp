/*
 * Picks the ambient lighting of a drawn object and passes its world matrix to the current device,
 * keeping no state of its own.
 */
#include "Runtime/Camera/Lights/ObjectLighting.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Settings/QualitySettings.h"

void GetRenderNodeSH(const RenderNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                     SphericalHarmonicsL2& out)
{
    // The probe call writes straight into out; when it returns false, the assignment below
    // replaces the whole value.
    if (useProbes && node.renderer != nullptr && node.renderer->GetLightProbeSH(node.worldAABB, out))
        return;
    out = ambient;
}

void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

bool GetSoftVegetation()
{
    const QualitySettings* quality = FindQualitySettings();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
