#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// A reference to an object of a class that another subsystem registers (the shaders
// register theirs with the graphics resources). It is kept as an instance ID under the
// stored type name; resolving answers the object only when it is of that class, so a
// stale or corrupt reference to some other object reads as nothing.
template <class Kind>
struct ClassReference
{
    PPtr<Object> object;

    // The class the reference expects: Kind's class ID, or, for a class without a fixed
    // ID here, the ID the registry has for its name (-1 while nobody registered it).
    static int32_t ExpectedClassID()
    {
        if constexpr (Kind::kClassID >= 0)
            return Kind::kClassID;
        else
            return ClassIDFromName(Kind::kClassName);
    }

    // The referenced object (from the instance-ID map, else loaded), or null.
    Object* Resolve() const
    {
        if (object.IsNull())
            return nullptr;
        const int32_t classID = ExpectedClassID();
        if (classID < 0)
            return nullptr;
        Object* found = LookupObjectByInstanceID(object.GetInstanceID(), kLookupMayLoad);
        if (found == nullptr || !IsDerivedFromClassID(found->GetCachedClassID(), classID))
            return nullptr;
        return found;
    }

    friend bool operator==(const ClassReference& a, const ClassReference& b) { return a.object == b.object; }
};

template <class Kind>
struct FieldTraits<ClassReference<Kind>>
{
    static const char* GetTypeName() { return Kind::kTypeName; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 12; }
    template <class TransferFunction>
    static void Transfer(ClassReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.object);
    }
};

struct ShaderReferenceKind
{
    static constexpr int32_t kClassID = 48;
    static constexpr const char* kClassName = "Shader";
    static constexpr const char* kTypeName = "PPtr<Shader>";
};
// Variant collections have no fixed class ID in this engine: found by class name.
struct ShaderVariantCollectionReferenceKind
{
    static constexpr int32_t kClassID = -1;
    static constexpr const char* kClassName = "ShaderVariantCollection";
    static constexpr const char* kTypeName = "PPtr<ShaderVariantCollection>";
};
using ShaderReference = ClassReference<ShaderReferenceKind>;
using ShaderVariantCollectionReference = ClassReference<ShaderVariantCollectionReferenceKind>;

// Which shader a built-in render path uses. m_Mode 0 turns the feature off (only
// deferred reflections look at it); the shader is the one the path's material uses.
struct BuiltinShaderSettings
{
    static const char* GetTypeName() { return "BuiltinShaderSettings"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 16;

    int32_t m_Mode = 1;
    ShaderReference m_Shader;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct PlatformShaderSettings
{
    static const char* GetTypeName() { return "PlatformShaderSettings"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 4;

    bool useScreenSpaceShadows = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
        transfer.Align();
    }
};

// What the graphics settings need of the render manager, the shaders and materials.
// Those subsystems install the hooks when they start; a hook left null means the
// subsystem is not there: no render manager is made, no shader has passes, no
// material is made or re-pointed and no variant collection is warmed up.
struct GraphicsSettingsHooks
{
    // Run by the class's initialisation and clean-up steps.
    void (*createRenderManager)() = nullptr;
    void (*destroyRenderManager)() = nullptr;
    // Passes of the shader's active sub-shader; 0 when it has no sub-shaders.
    int32_t (*activeSubShaderPassCount)(Object& shader) = nullptr;
    // The shader a material uses (null for none).
    Object* (*getMaterialShader)(Object& material) = nullptr;
    // Switches the material to the shader (properties rebuilt, custom queue back to -1).
    void (*setMaterialShader)(Object& material, Object& shader) = nullptr;
    // A new material for the shader with the given hide flags; null when it cannot.
    Object* (*createMaterial)(Object& shader, uint32_t hideFlags) = nullptr;
    // Warms up a variant collection (which does its work once per collection).
    void (*warmUpVariantCollection)(Object& collection) = nullptr;
};
void SetGraphicsSettingsHooks(const GraphicsSettingsHooks& hooks);
const GraphicsSettingsHooks& GetGraphicsSettingsHooks();

// Kinds of GraphicsSettings::GetBuiltinShaderSettings.
enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
};

// The project-wide graphics choices (manager slot 6): the shaders of the deferred render
// paths, the shaders and variant collections the player keeps and preloads, and whether
// shadows are collected in screen space.
class GraphicsSettings : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, 30, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // The hide flags of the render paths' materials.
    static constexpr uint32_t kRenderPathMaterialHideFlags = 61;

    template <class T>
    using RendererVector = std::vector<T, StlAllocator<T, kMemRenderer>>;

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);

    // Modes back to 1 and screen-space shadows off; references and lists are kept.
    void Reset() override;

    // The class's engine-wide steps: make and destroy the render manager.
    static void InitializeClass();
    static void CleanupClass();

    // Kind 1 deferred reflections, 2 legacy deferred, any other deferred.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind) const;

    // Warms up each preloaded variant collection that resolves, in order.
    void WarmUpPreloadedShaders();

    // The stored fields, by key (public: the render code reads them directly).
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    RendererVector<ShaderReference> m_AlwaysIncludedShaders;
    RendererVector<ShaderVariantCollectionReference> m_PreloadedShaders;
    PlatformShaderSettings m_ShaderSettings;
};

// Keeps a render path's cached material in step with its setting: nothing while the
// shader does not resolve; an error (context: the shader) and nothing else while the
// shader's active sub-shader has fewer than minimumPasses passes; otherwise the cached
// material is re-pointed to the shader, or made when there is none.
void EnsureRenderPathMaterial(const BuiltinShaderSettings& setting, Object*& material, int32_t minimumPasses);

// The manager in slot 6; only where it is known to be there.
GraphicsSettings& GetGraphicsSettings();
// Null while slot 6 holds no graphics settings.
GraphicsSettings* FindGraphicsSettings();
