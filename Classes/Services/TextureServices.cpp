#include "Classes/Services/TextureServices.h"

#include <cstdint>

#include "Classes/PlayerServices.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureAsyncUpload.h"
#include "Runtime/Scripting/ResourceBindings.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Sprites/Sprite.h"

void InstallTextureServices()
{
    InstallTextureUploadServices();
    QualitySettingsHooks hooks = GetQualitySettingsHooks();
    hooks.setAnisotropicFilteringMode = [](int32_t mode) { Texture::SetAnisotropicFilteringMode(mode, false); };
    hooks.setMasterTextureLimit = [](int32_t limit, bool reupload) { Texture::SetMasterTextureLimit(limit, reupload); };
    SetQualitySettingsHooks(hooks);
    // Sprite texture coordinates divide by the uploaded size, which a reload may change.
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.markAllSpritesForUVUpdate = &Sprite::MarkAllSpritesForUVUpdate;
    // Procedural textures are generated again (or show their baked data) after a reload.
    reload.reloadProceduralMaterials = &ReloadProceduralMaterials;
    SetTextureReloadHooks(reload);
    // The graphics settings' preloaded variant collections are warmed up at start-up.
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.warmUpVariantCollection = &WarmUpVariantCollection;
    SetGraphicsSettingsHooks(graphics);
    // A renderer's own copy of a procedural material is a procedural material.
    Talvo::Material::SetCloneHook(&CloneProceduralMaterial);
    PreloadProceduralHooks preload;
    preload.isProcessing = []
    {
        SubstanceSystem* system = GetSubstanceSystem();
        return system != nullptr && system->IsProcessing();
    };
    preload.update = [](bool flush)
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->Update(flush);
    };
    preload.noteStartedLoad = []
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->NoteStartedLoad();
    };
    SetPreloadProceduralHooks(preload);
    SetResourceLoadWait([]
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->WaitForProcessing();
    });
    // Once a frame: the worker's results integrated, animated materials moved on. On the
    // stepped clock generation takes no time: the frame waits for what it asked for, so the
    // textures it shows do not depend on how fast the worker was.
    GetPlayerLoopHooks().proceduralUpdate = []
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
        {
            system->Update(false);
            if (IsSteppedPlayerRun())
                system->WaitForProcessing();
        }
    };
}

void RemoveTextureServices()
{
    QualitySettingsHooks hooks = GetQualitySettingsHooks();
    hooks.setAnisotropicFilteringMode = nullptr;
    hooks.setMasterTextureLimit = nullptr;
    SetQualitySettingsHooks(hooks);
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.markAllSpritesForUVUpdate = nullptr;
    reload.reloadProceduralMaterials = nullptr;
    SetTextureReloadHooks(reload);
    Talvo::Material::SetCloneHook(nullptr);
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.warmUpVariantCollection = nullptr;
    SetGraphicsSettingsHooks(graphics);
    SetPreloadProceduralHooks(PreloadProceduralHooks());
    SetResourceLoadWait(nullptr);
    GetPlayerLoopHooks().proceduralUpdate = nullptr;
    RemoveTextureUploadServices();
}

void InstallPlayerDataDecoders()
{
    // CPU reads of block-compressed images decode through the software decoders.
    SetCompressedImageDecoder(&DecompressNativeTextureFormat);
    // GPU programs read from player data mark their keywords by the engine's registry.
    SetGpuProgramKeywordIndexFunction(&GetShaderKeywordIndex);
}

void RemovePlayerDataDecoders()
{
    SetGpuProgramKeywordIndexFunction(nullptr);
    SetCompressedImageDecoder(nullptr);
}
