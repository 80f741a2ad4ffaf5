#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

class ProceduralTexture;
class SubstanceArchive;

// A material whose textures are generated at run time by the procedural kit from a
// package (SubstanceArchive) and a set of inputs. Its processing state (the data) travels
// through the SubstanceSystem's queue in copies; the textures it fills are
// ProceduralTextures, one per output.
class ProceduralMaterial : public Talvo::Material
{
    TALVO_OBJECT_CLASS(ProceduralMaterial, Talvo::Material, 185, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 3;

    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override {}

    // What AwakeAfterLoad does once the package and textures it names can be reached (at
    // once, or at the system's next update when they wake after this material).
    void FinishAwake();
    // Whether the package and textures it names can be reached.
    bool AreReferencesReady() const;
    void SetupTextures();
    void RebuildTextures();
    void SetInputValue(const char* name, const SubstanceValue& value);
    void SetInput(SubstanceInput& input, const SubstanceValue& value);
    void UpdateAnimation(float time);
    // Takes a processed request's data; values set while it was in flight survive.
    void ApplyData(ProceduralMaterialData& data);
    // A copy for a renderer of its own: the same package, inputs and (until its first
    // rebuild) textures.
    ProceduralMaterial* Clone();
    // Every loaded procedural material after a master texture limit change.
    static void OnMasterTextureLimitChanged(bool unload, bool reload);
    // Raises InvalidOperationException when the material was frozen.
    bool CheckNotFrozen(const char* operation) const;
    void ReleaseSubstance();
    void ResolveAlphaSourceUIDs();

    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    uint32_t GetFlags() const { return m_Data.m_Flags; }
    void SetFlags(uint32_t flags) { m_Data.m_Flags = flags; }
    bool IsBroken() const { return m_Data.IsBroken(); }
    bool IsReadable() const { return m_Data.Has(kProceduralFlagReadable); }
    int32_t GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }
    void SetLoadingBehavior(int32_t behavior) { m_Data.m_LoadingBehavior = behavior; }
    int32_t GetPendingGenerations() const { return m_PendingGenerations; }
    void SetPendingGenerations(int32_t count) { m_PendingGenerations = count; }
    void AddPendingGeneration() { ++m_PendingGenerations; }
    void DropPendingGeneration() { --m_PendingGenerations; }
    PPtr<SubstanceArchive> GetSubstancePackage() const { return m_SubstancePackage; }
    void SetSubstancePackage(SubstanceArchive* package);
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t milliseconds) { m_AnimationUpdateRate = milliseconds; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    void SetLastAnimationTime(float time) { m_LastAnimationTime = time; }
    SubstanceInput* FindInput(const char* name);
    void MarkBroken() { m_Data.m_Flags |= kProceduralFlagBroken; }
    // The reason a read refused the stored data (empty when it was sound).
    const EngineString& GetStoredDataFault() const { return m_StoredDataFault; }

private:
    void MarkInputsDirty();
    // Reattaches the package's shared data when the package resolves.
    SubstanceArchive* AttachPackageData();
    // Checks what a read brought; a fault breaks the material and is reported once.
    void CheckStoredData();

    int32_t m_PendingGenerations = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    EngineString m_StoredDataFault;
    bool m_StoredDataFaultReported = false;
    bool m_InAnimatedList = false;
    bool m_SetupDeferred = false;
};

void RegisterProceduralMaterialClass();

// What the graphics resources reach of procedural materials: the texture reload step after
// every texture was reloaded, and the copy of a material for a renderer.
void ReloadProceduralMaterials(bool unload, bool upload);
Talvo::Material* CloneProceduralMaterial(Talvo::Material& material);
