#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Shaders/ShaderWarmUp.h"

class Shader;

// A list of shader variants to create at start-up, before a frame needs them (the graphics
// settings' preloaded collections).
//
// Stored form ("ShaderVariantCollection", version 1): the NamedObject fields, then
// "m_Shaders" "vector" of "ShaderVariantCollectionEntry": "m_Shader" "PPtr<Shader>", then
// "m_Variants" "vector" of "ShaderVariantCollectionVariant": "m_Keywords" "string" (keyword
// names separated by spaces), align to 4, "m_PassType" "int" (the pass's light-mode index).
// A variant whose light mode is past the last one (11) is skipped with one error naming the
// collection.
struct ShaderVariantCollectionVariant
{
    static const char* GetTypeName() { return "ShaderVariantCollectionVariant"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;

    EngineString m_Keywords;
    int32_t m_PassType = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Keywords, "m_Keywords");
        transfer.Align();
        transfer.Transfer(m_PassType, "m_PassType");
    }
};

struct ShaderVariantCollectionEntry
{
    static const char* GetTypeName() { return "ShaderVariantCollectionEntry"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 16;

    PPtr<Shader> m_Shader;
    std::vector<ShaderVariantCollectionVariant> m_Variants;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_Variants, "m_Variants");
    }
};

class ShaderVariantCollection : public NamedObject
{
    TALVO_OBJECT_CLASS(ShaderVariantCollection, NamedObject, 291, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // The largest light-mode index a variant may name.
    static constexpr int32_t kLastLightMode = 11;

    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    std::vector<ShaderVariantCollectionEntry>& GetShaders() { return m_Shaders; }
    // Creates every listed variant's programs, once; later calls draw nothing.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }

private:
    std::vector<ShaderVariantCollectionEntry> m_Shaders;
    bool m_WarmedUp = false;
};

void RegisterShaderVariantCollectionClass();
// The graphics settings' warm-up of a preloaded collection (objects of other classes are
// skipped).
void WarmUpVariantCollection(Object& collection);
