#include "Runtime/Settings/GraphicsSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
GraphicsSettingsHooks g_GraphicsSettingsHooks;
} // namespace

void SetGraphicsSettingsHooks(const GraphicsSettingsHooks& hooks)
{
    g_GraphicsSettingsHooks = hooks;
}

const GraphicsSettingsHooks& GetGraphicsSettingsHooks()
{
    return g_GraphicsSettingsHooks;
}

// Version 5: the three render-path settings, the two reference lists, the platform
// shader settings. A remap visits the three shaders, then both lists' elements.
template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void GraphicsSettings::Reset()
{
    Super::Reset();
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
    m_ShaderSettings.useScreenSpaceShadows = false;
}

void GraphicsSettings::InitializeClass()
{
    if (g_GraphicsSettingsHooks.createRenderManager != nullptr)
        g_GraphicsSettingsHooks.createRenderManager();
}

void GraphicsSettings::CleanupClass()
{
    if (g_GraphicsSettingsHooks.destroyRenderManager != nullptr)
        g_GraphicsSettingsHooks.destroyRenderManager();
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind)
{
    switch (kind)
    {
    case kBuiltinShaderDeferredReflections:
        return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferred:
        return m_LegacyDeferred;
    default:
        return m_Deferred;
    }
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind) const
{
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(kind);
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    if (g_GraphicsSettingsHooks.warmUpVariantCollection == nullptr)
        return;
    // By index: resolving may load objects, and nothing guarantees the list stays put.
    for (size_t i = 0; i < m_PreloadedShaders.size(); ++i)
    {
        if (Object* collection = m_PreloadedShaders[i].Resolve())
            g_GraphicsSettingsHooks.warmUpVariantCollection(*collection);
    }
}

void EnsureRenderPathMaterial(const BuiltinShaderSettings& setting, Object*& material, int32_t minimumPasses)
{
    Object* shader = setting.m_Shader.Resolve();
    if (shader == nullptr)
        return;

    // Without the shader subsystem's hooks nothing can be said of the passes.
    if (g_GraphicsSettingsHooks.activeSubShaderPassCount == nullptr)
        return;
    if (g_GraphicsSettingsHooks.activeSubShaderPassCount(*shader) < minimumPasses)
    {
        ErrorStringObject(
            FormatString("This custom render path shader needs to have at least %i passes.", minimumPasses),
            shader->GetInstanceID());
        return;
    }

    if (material != nullptr)
    {
        const Object* current = g_GraphicsSettingsHooks.getMaterialShader != nullptr ? g_GraphicsSettingsHooks.getMaterialShader(*material) : nullptr;
        if (current != shader && g_GraphicsSettingsHooks.setMaterialShader != nullptr)
            g_GraphicsSettingsHooks.setMaterialShader(*material, *shader);
        return;
    }

    if (g_GraphicsSettingsHooks.createMaterial != nullptr)
        material = g_GraphicsSettingsHooks.createMaterial(*shader, GraphicsSettings::kRenderPathMaterialHideFlags);
}

GraphicsSettings* FindGraphicsSettings()
{
    return ObjectCast<GraphicsSettings>(FindGameManager(kGraphicsSettingsManagerSlot));
}

GraphicsSettings& GetGraphicsSettings()
{
    return *FindGraphicsSettings();
}
