/*
 * Maps shader channel names to channel numbers and keeps one vertex declaration for each distinct
 * layout.
 */
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace
{
// A name's position is the number returned for it, so the order is fixed.
const char* const kShaderChannelNames[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
} // namespace

int32_t GetShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    // The longest known name has 9 characters; longer names cannot match.
    char upper[16];
    size_t length = 0;
    for (; name[length] != '\0'; ++length)
    {
        // Keeps one byte for the terminator: 15 characters still fit, a 16th ends the search.
        if (length + 1 >= sizeof(upper))
            return -1;
        const char c = name[length];
        upper[length] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    for (int32_t i = 0; i < kShaderChannelCount; ++i)
    {
        if (std::strcmp(upper, kShaderChannelNames[i]) == 0)
            return i;
    }
    return -1;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const ChannelInfo* channels)
{
    // The key copies the layout's bytes, so the map does not depend on the caller's array
    // afterwards.
    const VertexLayoutKey key = VertexLayoutKey::FromChannels(channels);
    DeclarationMap::iterator it = m_Declarations.find(key);
    if (it != m_Declarations.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    m_Declarations.emplace(key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    // Destruction goes through a virtual of the back end, so Clear has to run while the derived
    // cache still exists.
    for (DeclarationMap::value_type& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}
