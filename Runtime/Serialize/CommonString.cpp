/*
 * Holds the common type and field names as one block of null-terminated strings and finds the
 * block's own copy of a given text. A hash index over the block is built once through a lazy
 * static holder, and its entries point into the block instead of copying names. Callers fetch the
 * index with GetCommonStringIndex and hand it to FindCommonString, which also works without one by
 * walking the block.
 */
#include "Runtime/Serialize/CommonString.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"

namespace
{
// The literal's own terminator is the empty name at the end.
const char kCommonStringBlock[] =
    "AABB\0"
    "AnimationClip\0"
    "AnimationCurve\0"
    "AnimationState\0"
    "Array\0"
    "Base\0"
    "BitField\0"
    "bitset\0"
    "bool\0"
    "char\0"
    "ColorRGBA\0"
    "Component\0"
    "data\0"
    "deque\0"
    "double\0"
    "dynamic_array\0"
    "FastPropertyName\0"
    "first\0"
    "float\0"
    "Font\0"
    "GameObject\0"
    "Generic Mono\0"
    "GradientNEW\0"
    "GUID\0"
    "GUIStyle\0"
    "int\0"
    "list\0"
    "long long\0"
    "map\0"
    "Matrix4x4f\0"
    "MdFour\0"
    "MonoBehaviour\0"
    "MonoScript\0"
    "m_ByteSize\0"
    "m_Curve\0"
    "m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0"
    "m_Enabled\0"
    "m_ExtensionPtr\0"
    "m_GameObject\0"
    "m_Index\0"
    "m_IsArray\0"
    "m_IsStatic\0"
    "m_MetaFlag\0"
    "m_Name\0"
    "m_ObjectHideFlags\0"
    "m_PrefabInternal\0"
    "m_PrefabParentObject\0"
    "m_Script\0"
    "m_StaticEditorFlags\0"
    "m_Type\0"
    "m_Version\0"
    "Object\0"
    "pair\0"
    "PPtr<Component>\0"
    "PPtr<GameObject>\0"
    "PPtr<Material>\0"
    "PPtr<MonoBehaviour>\0"
    "PPtr<MonoScript>\0"
    "PPtr<Object>\0"
    "PPtr<Prefab>\0"
    "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0"
    "PPtr<Texture>\0"
    "PPtr<Texture2D>\0"
    "PPtr<Transform>\0"
    "Prefab\0"
    "Quaternionf\0"
    "Rectf\0"
    "RectInt\0"
    "RectOffset\0"
    "second\0"
    "set\0"
    "short\0"
    "size\0"
    "SInt16\0"
    "SInt32\0"
    "SInt64\0"
    "SInt8\0"
    "staticvector\0"
    "string\0"
    "TextAsset\0"
    "TextMesh\0"
    "Texture\0"
    "Texture2D\0"
    "Transform\0"
    "TypelessData\0"
    "UInt16\0"
    "UInt32\0"
    "UInt64\0"
    "UInt8\0"
    "unsigned int\0"
    "unsigned long long\0"
    "unsigned short\0"
    "vector\0"
    "Vector2f\0"
    "Vector3f\0"
    "Vector4f\0"
    "m_ScriptingClassIdentifier\0"
    ;
// Inserting, removing or resizing a name shifts the offset of every name after it, and a change
// that keeps the total size, such as swapping two names, gets past this check.
static_assert(sizeof(kCommonStringBlock) == kCommonStringTableSize, "the common-string offsets are part of the file format");
} // namespace

const char* GetCommonStringTable()
{
    return kCommonStringBlock;
}

// Shifts in four bits per character; "int" goes 0x69, 0x6FE, 0x7054. The empty text hashes to 0.
uint32_t CommonStringHash(const char* text)
{
    uint32_t hash = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        // Going through signed char gives bytes above 0x7F the same hash whether plain char is
        // signed or not.
        hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so the hash stays below
        // 2^28 and the next shift pushes no bits out.
        const uint32_t high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

class CommonStringIndex
{
public:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    CommonStringIndex()
    {
        for (dynamic_array<Entry>& bucket : m_Buckets)
            bucket.set_memory_label(kMemString);
        // Every name in block order, the empty one at the end included.
        const char* p = kCommonStringBlock;
        const char* end = kCommonStringBlock + kCommonStringTableSize;
        while (p < end)
        {
            const uint32_t hash = CommonStringHash(p);
            m_Buckets[hash % kCommonStringBucketCount].push_back(Entry{hash, p});
            // Steps over the name and its terminator, 5 bytes for "AABB". The empty name advances
            // by 1, which lands exactly on end.
            p += std::strlen(p) + 1;
        }
    }

    const char* Find(const char* text) const
    {
        const uint32_t hash = CommonStringHash(text);
        for (const Entry& entry : m_Buckets[hash % kCommonStringBucketCount])
        {
            // Different names can share a bucket or even a full hash, so the text decides;
            // comparing hashes first spares most string compares.
            if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
                return entry.text;
        }
        return nullptr;
    }

private:
    dynamic_array<Entry> m_Buckets[kCommonStringBucketCount];
};

namespace
{
LazyStaticHolder<CommonStringIndex> gCommonStringIndex(kMemString, 16, kLazyStaticCreateAtInit, 0, "Serialize",
                                                       "CommonStringIndex");
}

const CommonStringIndex* GetCommonStringIndex()
{
    return gCommonStringIndex.Get();
}

// Returns a pointer into the block, or null for a null or unknown text. An empty text is found
// too, as the empty name at the end.
const char* FindCommonString(const CommonStringIndex* index, const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (IsInCommonStringTable(text))
        return text;
    if (index != nullptr)
        return index->Find(text);
    // Without an index, a linear walk in block order gives the same answer, only more slowly.
    const char* p = kCommonStringBlock;
    const char* end = kCommonStringBlock + kCommonStringTableSize;
    while (p < end)
    {
        if (std::strcmp(p, text) == 0)
            return p;
        p += std::strlen(p) + 1;
    }
    return nullptr;
}
