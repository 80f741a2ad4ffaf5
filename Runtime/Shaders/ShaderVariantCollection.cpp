/*
 * Reads a serialized list of shader variants and turns it, on request, into the per-shader map
 * that WarmUpShaderVariants draws. Transfer fills m_Shaders and WarmUp regroups it, with
 * m_WarmedUp limiting that to one run per load.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Objects/ClassRegistry.h"

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

template <class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Shaders, "m_Shaders");
    // Newly read data may list other variants, so reading lets WarmUp run again; writing leaves
    // the flag alone.
    if constexpr (TransferFunction::IsReading())
        m_WarmedUp = false;
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before any work, so a call made while no graphics device exists counts as the one run;
    // call WarmUp after the device is up.
    m_WarmedUp = true;
    ShaderWarmUpCollection collection;
    bool reported = false;
    for (const ShaderVariantCollectionEntry& entry : m_Shaders)
    {
        if (entry.m_Shader.IsNull())
            continue;
        // Entries that name the same shader share one map slot, so their variants are appended to
        // one list.
        std::vector<ShaderWarmUpVariant>& variants = collection.variants[entry.m_Shader];
        for (const ShaderVariantCollectionVariant& stored : entry.m_Variants)
        {
            // Covers negative values as well as those past 11. Only the first bad variant of a
            // call is reported; the rest are skipped silently.
            if (stored.m_PassType < 0 || stored.m_PassType > kLastLightMode)
            {
                if (!reported)
                    ErrorStringObject(FormatString("ShaderVariantCollection '%s' lists a variant of light mode %d, "
                                                   "which no pass has; it is skipped",
                                                   GetName(), stored.m_PassType),
                                      GetInstanceID());
                reported = true;
                continue;
            }
            ShaderWarmUpVariant variant;
            variant.keywords = ShaderKeywordSet::FromString(stored.m_Keywords.c_str());
            variant.lightMode = stored.m_PassType;
            variants.push_back(variant);
        }
    }
    WarmUpShaderVariants(collection);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

void RegisterShaderVariantCollectionClass()
{
    RegisterClass<ShaderVariantCollection>();
}

void WarmUpVariantCollection(Object& collection)
{
    if (ShaderVariantCollection* variants = ObjectCast<ShaderVariantCollection>(&collection))
        variants->WarmUp();
}
