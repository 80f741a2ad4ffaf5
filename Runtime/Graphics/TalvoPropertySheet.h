#pragma once

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;
class Texture;

// A property name is stored as its text ("name", padded to 4) and interned when read.
template <>
struct FieldTraits<FastPropertyName>
{
    static const char* GetTypeName() { return "FastPropertyName"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        EngineString name;
        if constexpr (!TransferFunction::IsReading())
            name = FastPropertyName::GetName(data);
        transfer.Transfer(name, "name");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            data = GetPropertyNameID(name.c_str());
    }
};

// A stored "map" of (key, value) pairs taken as an array: written in the order the
// writer chooses, read with every stored element (the reader decides about duplicates).
template <class K, class V>
struct StoredPairArray : std::vector<std::pair<K, V>>
{
};

template <class K, class V>
struct FieldTraits<StoredPairArray<K, V>> : SequenceFieldTraits<StoredPairArray<K, V>, &serialize_detail::MapName>
{
};

// A material's saved texture slot.
struct TalvoTexEnv
{
    static const char* GetTypeName() { return "TalvoTexEnv"; }

    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    // Stored texture first, although scale leads in memory.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// The saved form of a material's property values: texture slots, floats and colours
// (colours as authored, without colour-space conversion), each keyed by property name.
// The runtime sheet shaders read is built from it and the shader's defaults.
class TalvoPropertySheet
{
public:
    static const char* GetTypeName() { return "TalvoPropertySheet"; }

    using TexEnvMap = std::map<FastPropertyName, TalvoTexEnv>;
    using FloatMap = std::map<FastPropertyName, float>;
    using ColorMap = std::map<FastPropertyName, ColorRGBAf>;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    // Sets the saved values into sheet for the names it has, each as the kind it has it:
    // floats, then colours, then texture slots.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Adds the sheet's floats, colours (auxiliary vectors left out) and texture slots that
    // this sheet lacks, with the sheet's values; true when anything was added.
    bool AddNewShaderProperties(const ShaderPropertySheet& sheet);
    // Adds every entry of other whose name this sheet lacks.
    void AddMissingFrom(const TalvoPropertySheet& other);

    // Entries in byte order of the names' texts: the order they are written in.
    std::vector<std::pair<FastPropertyName, TalvoTexEnv>> GetSortedTexEnvs() const;
    std::vector<std::pair<FastPropertyName, float>> GetSortedFloats() const;
    std::vector<std::pair<FastPropertyName, ColorRGBAf>> GetSortedColors() const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

namespace talvo_property_sheet_detail
{
template <class Map, class Sorted>
void CopySorted(const Sorted& sorted, StoredPairArray<FastPropertyName, typename Map::mapped_type>& stored)
{
    stored.assign(sorted.begin(), sorted.end());
}

// Empties the map, then inserts every stored element; a name met again keeps the first.
template <class Map>
void FillFromStored(const StoredPairArray<FastPropertyName, typename Map::mapped_type>& stored, Map& map)
{
    map.clear();
    for (const auto& entry : stored)
        map.insert(entry);
}
} // namespace talvo_property_sheet_detail

template <class TransferFunction>
void TalvoPropertySheet::Transfer(TransferFunction& transfer)
{
    using namespace talvo_property_sheet_detail;
    transfer.SetVersion(2);
    StoredPairArray<FastPropertyName, TalvoTexEnv> texEnvs;
    StoredPairArray<FastPropertyName, float> floats;
    StoredPairArray<FastPropertyName, ColorRGBAf> colors;
    if constexpr (!TransferFunction::IsReading())
    {
        CopySorted<TexEnvMap>(GetSortedTexEnvs(), texEnvs);
        CopySorted<FloatMap>(GetSortedFloats(), floats);
        CopySorted<ColorMap>(GetSortedColors(), colors);
    }
    transfer.Transfer(texEnvs, "m_TexEnvs");
    transfer.Transfer(floats, "m_Floats");
    transfer.Transfer(colors, "m_Colors");
    bool store = TransferFunction::IsReading();
    if constexpr (TransferFunction::IsRemapping())
        store = transfer.IsWritingBack();
    if (store)
    {
        FillFromStored(texEnvs, m_TexEnvs);
        FillFromStored(floats, m_Floats);
        FillFromStored(colors, m_Colors);
    }
}
