/*
 * Moves a material's stored fields through one transfer object in a fixed order, so reading and
 * writing run the same code and cannot drift apart. Tags are integer IDs in memory but pairs of
 * names when stored; the writing side turns IDs into names before the shared transfer call and the
 * reading side turns the names back into IDs after it.
 */
#pragma once

#include <map>
#include <string>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Serialize/AlignedString.h"

// The stored form of a material ("Material" version 6), for any transfer kind.
namespace Talvo
{
template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if constexpr (!TransferFunction::IsReading() && !TransferFunction::IsRemapping() &&
                  !TransferFunction::IsBuildingTypeTree())
    {
        // A saved sheet is complete when written, even if nothing asked for the runtime
        // form yet.
        Shader* shader = GetShader();
        Vantrel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (!ArePropertiesBuilt() && parsed != nullptr && parsed->defaultProperties != nullptr)
            m_SavedProperties.AddNewShaderProperties(*parsed->defaultProperties);
    }
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    StoredPairArray<AlignedString, AlignedString> tags;
    if constexpr (!TransferFunction::IsReading())
    {
        // The map sorts by name, so the stored order does not depend on the numeric order of the
        // tag IDs. If two IDs gave the same name, emplace would keep the first pair.
        std::map<std::string, std::string> byName;
        for (const auto& [tag, value] : m_Tags)
            byName.emplace(GetShaderTagName(tag), GetShaderTagName(value));
        for (const auto& [tag, value] : byName)
            tags.push_back({AlignedString{EngineString(tag)}, AlignedString{EngineString(value)}});
    }
    transfer.Transfer(tags, "stringTagMap");
    if constexpr (TransferFunction::IsReading())
    {
        // The loop below only adds or overwrites, so without this a tag missing from the stored
        // data would survive the read.
        m_Tags.clear();
        for (const auto& [tag, value] : tags)
            m_Tags[GetShaderTagID(std::string(tag.text.c_str(), tag.text.size()))] =
                GetShaderTagID(std::string(value.text.c_str(), value.text.size()));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

} // namespace Talvo
