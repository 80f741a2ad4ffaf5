#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GpuProgram;
class Shader;

namespace Vantrel
{
class Pass;
class SubProgram;

// Keyword sets as the variant code reads them: all 128 bits.
int KeywordSetPopCount(const ShaderKeywordSet& set);
// popcount(requested AND variant) - 16 * popcount(variant AND NOT requested): every
// keyword a variant has that was not asked for outweighs sixteen that were.
int ScoreVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);
// "SHADOWS_DEPTH", "SHADOWS_SCREEN" and "SHADOWS_CUBE" (keywords 6 to 8).
constexpr uint64_t kShadowKeywordMask = 0x1C0;

// The per-program answer cache: requested keyword set -> chosen sub-program (null when
// no variant fits, which is cached too). Open addressing over a power-of-two bucket
// array, 32 at first; the table grows before an insertion would take it above half full.
// Only the first 64 keyword bits are hashed (the built-in keywords live there), and
// entries are never erased one by one: the cache is only cleared as a whole.
class VariantCache
{
public:
    struct Bucket
    {
        uint64_t key[2];
        SubProgram* value;
    };
    static constexpr size_t kInitialBuckets = 32;

    VariantCache();
    ~VariantCache();
    VariantCache(const VariantCache&) = delete;
    VariantCache& operator=(const VariantCache&) = delete;

    // True with value set when the key is cached. Inline: it runs for every stage of every
    // pass drawn.
    bool Find(const ShaderKeywordSet& key, SubProgram*& value) const
    {
        if (IsEmptyKey(key))
            return false;
        const Bucket& bucket = m_Buckets[FindSlot(m_Buckets, m_BucketCount - 1, key)];
        if (bucket.key[0] == ~uint64_t(0) && bucket.key[1] == 0)
            return false;
        value = bucket.value;
        return true;
    }
    // Adds or replaces the key's answer.
    void Insert(const ShaderKeywordSet& key, SubProgram* value);
    // Back to 32 empty buckets.
    void Clear();
    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_BucketCount; }

    static uint64_t Hash(uint64_t w)
    {
        uint64_t h = w + (w << 12) + 0x7ED55D16u;
        h = h ^ (h >> 19) ^ 0xC761C23Cu;
        return h + (h << 5) + 0x165667B1u;
    }
    // {all ones, 0} marks an empty bucket; a request with exactly those bits (keywords 0
    // to 63 all on, none above) is answered without the cache.
    static bool IsEmptyKey(const ShaderKeywordSet& key) { return key.bits[0] == ~uint64_t(0) && key.bits[1] == 0; }

private:
    void Rehash(size_t bucketCount);
    // The key's bucket, or the empty bucket where it would go. Triangular probing visits
    // every bucket of a power-of-two table once; the table is never more than half full.
    static size_t FindSlot(const Bucket* buckets, size_t mask, const ShaderKeywordSet& key)
    {
        size_t index = static_cast<size_t>(Hash(key.bits[0])) & mask;
        for (size_t step = 1;; ++step)
        {
            const Bucket& bucket = buckets[index];
            if (bucket.key[0] == key.bits[0] && bucket.key[1] == key.bits[1])
                return index;
            if (bucket.key[0] == ~uint64_t(0) && bucket.key[1] == 0)
                return index;
            index = (index + step) & mask;
        }
    }

    Bucket* m_Buckets;
    size_t m_BucketCount;
    size_t m_Count;
};

// One compiled variant of one stage of a pass: its code until the device made its GPU
// program, the parameter layout the program reads, and the keyword set it was compiled
// for. Owned by its Program.
class SubProgram
{
public:
    // The code is copied (a zero byte is added so the device can read text forms); the
    // name is the shader being built (GetShaderParserNameText). userNames is the owning
    // pass's property set, which the device notes the program's user properties in.
    SubProgram(int32_t gpuProgramType, const void* code, size_t codeSize, GpuProgramUserNames* userNames);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Has the device make the GPU program when there is none yet; once one exists the
    // code and the name are no longer needed and are dropped.
    void EnsureGpuProgram();
    // Frees the GPU program through the device and forgets it.
    void DestroyGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // Null program, or a program the device reports unsupported.
    bool HasUsableGpuProgram() const;
    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    VertexChannelBindings& GetChannelBindings() { return m_ChannelBindings; }
    const VertexChannelBindings& GetChannelBindings() const { return m_ChannelBindings; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    // Without the added zero byte.
    size_t GetCodeSize() const { return m_Code.empty() ? 0 : m_Code.size() - 1; }
    const uint8_t* GetCode() const { return m_Code.data(); }
    const std::string& GetName() const { return m_Name; }
    // The pass the program belongs to: the GPU program is named "<shader>/<pass>".
    void SetPassLabel(const std::string& label) { m_PassLabel = label; }
    GpuProgramUserNames* GetUserNames() const { return m_UserNames; }

private:
    GpuProgramParameters m_Parameters;
    VertexChannelBindings m_ChannelBindings;
    GpuProgram* m_GpuProgram;
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_Code;
    std::string m_Name;
    std::string m_PassLabel;
    GpuProgramUserNames* m_UserNames;
};

// Status of Program::FindSubProgram.
enum SubProgramLookupStatus : int32_t
{
    kSubProgramFound = 0,
    // The best variant turned out unsupported just now: it is remembered as unsupported
    // and the caller should ask again.
    kSubProgramVariantFailed = 2,
};

// The compiled variants of one stage of one pass, one per keyword combination the source
// was compiled for, with the choice for each requested keyword set cached. Shared by
// reference count: made with one reference (Create), released with Release().
class Program : public ThreadSharedObject
{
public:
    // variantCount reserves room; programType is the stage slot it serves.
    static Program* Create(int32_t variantCount, int32_t programType);
    void Release() const { ThreadSharedObject::Release(kMemDefault); }

    Program(int32_t variantCount, int32_t programType);
    ~Program() override;

    // Takes ownership of a sub-program made with new. One whose GPU program exists but
    // is unsupported is destroyed and its keyword set remembered as unsupported instead
    // (except on the null device, which never judges programs).
    void AddSubProgram(SubProgram* subProgram);

    // The variant for the requested keyword set: the best scoring variant not known to be
    // unsupported (ties keep the earlier one), or null when none fits. matched gets the
    // chosen variant's keywords (the request when none). Status kSubProgramVariantFailed
    // with the failing sub-program returned (and not cached) when its GPU program could
    // not be made.
    SubProgram* FindSubProgram(Shader* shader, Pass* pass, const ShaderKeywordSet& requested,
                               ShaderKeywordSet& matched, int32_t& status);
    // The index of the best variant (-1 for none), without the cache.
    int32_t ChooseVariant(const ShaderKeywordSet& requested) const;

    // Remembered once.
    void AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords);
    // Destroys every variant whose keyword set is in the list (the last variant fills
    // its place) and clears the cache so that no answer points at a destroyed one.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets);
    bool IsUsable() const { return m_Filled && !m_SubPrograms.empty(); }
    void UpdateShadowKeywordFlag();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }

    int32_t GetSubProgramCount() const { return static_cast<int32_t>(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int32_t index) const { return m_SubPrograms[static_cast<size_t>(index)]; }
    const ShaderKeywordSet& GetVariantKeywords(int32_t index) const { return m_VariantKeywords[static_cast<size_t>(index)]; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_UnsupportedKeywordSets; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    int32_t GetProgramType() const { return m_ProgramType; }
    bool IsFilled() const { return m_Filled; }
    const VariantCache& GetCache() const { return m_Cache; }

private:
    // Asks the device to free the sub-program (and its GPU program), then deletes it.
    static void DestroySubProgram(SubProgram* subProgram);

    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    VariantCache m_Cache;
    int32_t m_GpuProgramID;
    int32_t m_ProgramType;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywordSets;
    bool m_Filled;
    bool m_UsesShadowKeywords;
};
} // namespace Vantrel
