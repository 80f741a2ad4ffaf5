/*
 * Moves property values between their saved form, three maps keyed by name, and the runtime sheet.
 * AssignDefinedPropertiesTo pushes saved values into a sheet, while AddNewShaderProperties pulls
 * in what the maps lack, so values already saved win over the sheet's. The sorted getters supply
 * the order in which Transfer writes the entries.
 */
#include "Runtime/Graphics/TalvoPropertySheet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
// Orders by the names' text, so the result does not depend on how the map compares its keys.
template <class Map>
std::vector<std::pair<FastPropertyName, typename Map::mapped_type>> SortedByName(const Map& map)
{
    std::vector<std::pair<FastPropertyName, typename Map::mapped_type>> sorted(map.begin(), map.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b)
                     { return std::strcmp(FastPropertyName::GetName(a.first), FastPropertyName::GetName(b.first)) < 0; });
    return sorted;
}
} // namespace

void TalvoPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& [name, value] : m_Floats)
    {
        if (sheet.FindFloat(name) >= 0)
            sheet.SetFloat(name, value);
    }
    for (const auto& [name, color] : m_Colors)
    {
        if (sheet.FindVector(name) >= 0)
            sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    }
    for (const auto& [name, texEnv] : m_TexEnvs)
    {
        // The lookup is needed because the setter would create a missing slot, and names unknown
        // to the sheet must be skipped.
        if (sheet.FindTexture(name) >= 0)
            sheet.SetTextureWithScaleOffset(name, texEnv.m_Texture, texEnv.m_Scale, texEnv.m_Offset);
    }
}

bool TalvoPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    // emplace leaves an existing entry as it is and reports true only for a real insertion.
    for (int32_t i = sheet.GetSectionBegin(kShaderPropFloat); i < sheet.GetSectionEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(sheet.GetName(i), sheet.GetFloatAt(i)).second;
    for (int32_t i = sheet.GetSectionBegin(kShaderPropVector); i < sheet.GetSectionEnd(kShaderPropVector); ++i)
    {
        // Texture scale and offset are saved in the slots below, so their "_ST" vectors must not
        // turn up as colours as well.
        if ((sheet.GetFlags(i) & kShaderPropFlagAuxiliary) != 0)
            continue;
        const Vector4f value = sheet.GetVectorAt(i);
        added |= m_Colors.emplace(sheet.GetName(i), ColorRGBAf(value.x, value.y, value.z, value.w)).second;
    }
    for (int32_t i = sheet.GetSectionBegin(kShaderPropTexture); i < sheet.GetSectionEnd(kShaderPropTexture); ++i)
    {
        if (m_TexEnvs.count(sheet.GetName(i)) != 0)
            continue;
        // A texture without its "_ST" vector reads the neutral (1, 1, 0, 0).
        const Vector4f scaleOffset = sheet.GetVectorAtOffset(sheet.GetTexEnvAtOffset(sheet.GetOffset(i)).scaleOffsetOffset);
        // Only scale and offset are taken over; the texture reference stays at its default. A
        // vector (2, 1, 0.5, 0) gives scale (2, 1) and offset (0.5, 0).
        TalvoTexEnv slot;
        slot.m_Scale = Vector2f(scaleOffset.x, scaleOffset.y);
        slot.m_Offset = Vector2f(scaleOffset.z, scaleOffset.w);
        m_TexEnvs.emplace(sheet.GetName(i), slot);
        added = true;
    }
    return added;
}

void TalvoPropertySheet::AddMissingFrom(const TalvoPropertySheet& other)
{
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

std::vector<std::pair<FastPropertyName, TalvoTexEnv>> TalvoPropertySheet::GetSortedTexEnvs() const
{
    return SortedByName(m_TexEnvs);
}

std::vector<std::pair<FastPropertyName, float>> TalvoPropertySheet::GetSortedFloats() const
{
    return SortedByName(m_Floats);
}

std::vector<std::pair<FastPropertyName, ColorRGBAf>> TalvoPropertySheet::GetSortedColors() const
{
    return SortedByName(m_Colors);
}
