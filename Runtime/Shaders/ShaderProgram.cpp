/*
 * Chooses, builds and remembers the GPU program variant that fits a requested set of keywords.
 * Program keeps its variants and their keyword sets in two arrays with matching indices; a lookup
 * asks the VariantCache first, then scores the variants and has the winning SubProgram create its
 * GPU program on first use. When a device rejects a variant, its keywords go on an unsupported
 * list that later choices skip. Program owns the sub-programs while the cache merely points at
 * them, so the cache has to be emptied before variants are removed.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/ShaderLanguage.h"

namespace
{
// The null device never compiles anything, so it never judges a program; without any
// device there is nothing to judge by either, and a variant must not be written off for it.
bool DeviceJudgesPrograms()
{
    return HasGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull;
}

bool SameKeywords(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
{
    return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1];
}

bool ContainsKeywords(const dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& keywords)
{
    for (const ShaderKeywordSet& entry : list)
    {
        if (SameKeywords(entry, keywords))
            return true;
    }
    return false;
}

// Notes the user properties a parameter layout reads in a sorted name set.
void NoteUserNames(const GpuProgramParameters& parameters, GpuProgramUserNames& names)
{
    auto note = [&names](int32_t nameID)
    {
        if (nameID < 0 || static_cast<uint32_t>(nameID) > kPropertyNameIndexMask)
            return;
        int32_t* at = std::lower_bound(names.begin(), names.end(), nameID);
        if (at != names.end() && *at == nameID)
            return;
        // The position is kept as an index because push_back may reallocate and invalidate the
        // pointer. The rotate then moves the new last element into place: adding 5 to {3, 9} gives
        // index 1, then {3, 9, 5}, then {3, 5, 9}.
        const size_t index = static_cast<size_t>(at - names.begin());
        names.push_back(nameID);
        std::rotate(names.begin() + index, names.end() - 1, names.end());
    };
    for (const auto& value : parameters.GetValueParams())
        note(value.nameID);
    for (const auto& buffer : parameters.GetConstantBuffers())
    {
        for (const auto& value : buffer.values)
            note(value.nameID);
    }
    for (const auto& texture : parameters.GetTextureParams())
        note(texture.nameID);
    for (const auto& buffer : parameters.GetBufferParams())
        note(buffer.nameID);
}
} // namespace

namespace Vantrel
{
int KeywordSetPopCount(const ShaderKeywordSet& set)
{
    return std::popcount(set.bits[0]) + std::popcount(set.bits[1]);
}

// One point for each requested keyword the variant has, minus 16 for each keyword it has that was
// not requested. For a request of three keywords, a variant with two of them scores 2, one with no
// keywords scores 0, and one with all three plus a foreign one scores 3 - 16 = -13.
int ScoreVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    const int matches = std::popcount(requested.bits[0] & variant.bits[0]) +
                        std::popcount(requested.bits[1] & variant.bits[1]);
    const int extra = std::popcount(variant.bits[0] & ~requested.bits[0]) +
                      std::popcount(variant.bits[1] & ~requested.bits[1]);
    return matches - 16 * extra;
}

// VariantCache --------------------------------------------------------------------------------

namespace
{
// An empty bucket is marked by its key, all ones then zero, and not by a null value, because null
// is a valid cached answer meaning that no variant fits.
void FillEmpty(VariantCache::Bucket* buckets, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        buckets[i].key[0] = ~uint64_t(0);
        buckets[i].key[1] = 0;
        buckets[i].value = nullptr;
    }
}

bool IsEmptyBucket(const VariantCache::Bucket& bucket)
{
    return bucket.key[0] == ~uint64_t(0) && bucket.key[1] == 0;
}

VariantCache::Bucket* AllocateBuckets(size_t count)
{
    auto* buckets =
        static_cast<VariantCache::Bucket*>(TALVO_MALLOC(kMemSTL, count * sizeof(VariantCache::Bucket)));
    FillEmpty(buckets, count);
    return buckets;
}
} // namespace

VariantCache::VariantCache() : m_Buckets(AllocateBuckets(kInitialBuckets)), m_BucketCount(kInitialBuckets), m_Count(0)
{
}

// Frees the table alone; the sub-programs it points at belong to Program.
VariantCache::~VariantCache()
{
    TALVO_FREE(kMemSTL, m_Buckets);
}

void VariantCache::Insert(const ShaderKeywordSet& key, SubProgram* value)
{
    // This key is the empty-bucket mark, so storing it would leave a bucket that still reads as
    // free while m_Count grew.
    if (IsEmptyKey(key))
        return;
    Bucket* bucket = &m_Buckets[FindSlot(m_Buckets, m_BucketCount - 1, key)];
    // Replacing the value of a known key adds no entry, so it returns before the growth check.
    if (!IsEmptyBucket(*bucket))
    {
        bucket->value = value;
        return;
    }
    // The table is kept at most half full. With 64 buckets as the starting size, the 33rd key
    // exceeds 32, and the loop doubles to 128, where 33 is below 64.
    if (m_Count + 1 > m_BucketCount / 2)
    {
        size_t count = kInitialBuckets;
        while (m_Count + 1 >= count / 2)
            count *= 2;
        Rehash(count);
        // Rehash freed the array that bucket pointed into and keys land elsewhere in the new one,
        // so the slot is looked up again.
        bucket = &m_Buckets[FindSlot(m_Buckets, m_BucketCount - 1, key)];
    }
    bucket->key[0] = key.bits[0];
    bucket->key[1] = key.bits[1];
    bucket->value = value;
    ++m_Count;
}

// Entries are placed anew because a slot depends on the table size. The old array is freed only
// after the last entry has been copied, and m_Count stays as it is because no entry is added or
// lost.
void VariantCache::Rehash(size_t bucketCount)
{
    Bucket* buckets = AllocateBuckets(bucketCount);
    for (size_t i = 0; i < m_BucketCount; ++i)
    {
        const Bucket& old = m_Buckets[i];
        if (IsEmptyBucket(old))
            continue;
        ShaderKeywordSet key;
        key.bits[0] = old.key[0];
        key.bits[1] = old.key[1];
        buckets[FindSlot(buckets, bucketCount - 1, key)] = old;
    }
    TALVO_FREE(kMemSTL, m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = bucketCount;
}

// Returns to the initial size, so a table that once grew gives its memory back. The sub-programs
// are not destroyed.
void VariantCache::Clear()
{
    if (m_BucketCount != kInitialBuckets)
    {
        TALVO_FREE(kMemSTL, m_Buckets);
        m_Buckets = AllocateBuckets(kInitialBuckets);
        m_BucketCount = kInitialBuckets;
    }
    else
    {
        FillEmpty(m_Buckets, m_BucketCount);
    }
    m_Count = 0;
}

// SubProgram ----------------------------------------------------------------------------------

SubProgram::SubProgram(int32_t gpuProgramType, const void* code, size_t codeSize, GpuProgramUserNames* userNames)
    : m_GpuProgram(nullptr), m_GpuProgramType(gpuProgramType), m_Code(kMemShader),
      m_Name(GetShaderParserNameText()), m_UserNames(userNames)
{
    // One byte more than the code is kept for a terminating zero, since EnsureGpuProgram hands the
    // buffer to the device as a char pointer without a length. Empty code becomes a lone zero, and
    // the memcpy is skipped so that code may then be null.
    m_Code.resize_uninitialized(codeSize + 1);
    if (codeSize != 0)
        std::memcpy(m_Code.data(), code, codeSize);
    m_Code[codeSize] = 0;
}

SubProgram::~SubProgram()
{
    DestroyGpuProgram();
}

void SubProgram::DestroyGpuProgram()
{
    if (m_GpuProgram == nullptr)
        return;
    // The device frees its own programs while it exists; once it is gone, for instance at
    // shutdown, the object is deleted directly.
    if (HasGfxDevice())
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    else
        delete m_GpuProgram;
    m_GpuProgram = nullptr;
}

bool SubProgram::HasUsableGpuProgram() const
{
    return m_GpuProgram != nullptr && m_GpuProgram->IsSupported();
}

// Creates the GPU program once. Without a device, or when creation answers null, the code is kept
// and a later call tries again. Once a program object exists, even an unsupported one, the code
// and names are freed, so it cannot be built a second time from here.
void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    GpuProgramCreateOutput output;
    output.shaderName = m_Name.c_str();
    m_GpuProgram = device.CreateGpuProgram(m_GpuProgramType, reinterpret_cast<const char*>(m_Code.data()), output);
    if (m_GpuProgram != nullptr && m_GpuProgram->IsSupported())
        device.SetGpuProgramName(m_GpuProgram,
                                 (m_PassLabel.empty() ? m_Name : m_Name + "/" + m_PassLabel).c_str());
    // The layout and the channel bindings must be copied into members before output.Destroy()
    // below. User names are noted at this point because the parameters become known only when the
    // program is created.
    if (output.parameters != nullptr && output.parameters != &m_Parameters)
    {
        m_Parameters = *output.parameters;
        if (m_UserNames != nullptr)
            NoteUserNames(m_Parameters, *m_UserNames);
    }
    if (output.channelBindings != nullptr)
        m_ChannelBindings = *output.channelBindings;
    output.Destroy();
    if (m_GpuProgram != nullptr)
    {
        m_GpuProgram->SetParameterLayout(&m_Parameters);
        m_Code.clear_dealloc();
        m_Name.clear();
        m_Name.shrink_to_fit();
        m_PassLabel.clear();
        m_PassLabel.shrink_to_fit();
    }
}

// Program -------------------------------------------------------------------------------------

Program* Program::Create(int32_t variantCount, int32_t programType)
{
    return TALVO_NEW(Program, kMemDefault)(variantCount, programType);
}

Program::Program(int32_t variantCount, int32_t programType)
    : m_SubPrograms(kMemDynamicArray), m_VariantKeywords(kMemDynamicArray), m_GpuProgramID(-1),
      m_ProgramType(programType), m_UnsupportedKeywordSets(kMemDynamicArray), m_Filled(false),
      m_UsesShadowKeywords(false)
{
    // This only reserves; both arrays stay empty until AddSubProgram. The check also keeps a
    // negative count from turning into a huge size_t.
    if (variantCount > 0)
    {
        m_SubPrograms.reserve(static_cast<size_t>(variantCount));
        m_VariantKeywords.reserve(static_cast<size_t>(variantCount));
    }
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroySubProgram(subProgram);
}

void Program::DestroySubProgram(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    if (HasGfxDevice())
        GetGfxDevice().DestroySubProgram(subProgram);
    // The devices leave the GPU program to its sub-program, which frees it through the
    // device.
    delete subProgram;
}

// Takes ownership: the sub-program is either stored or destroyed here, so the caller must not use
// the pointer afterwards. Null merely marks the program as filled.
void Program::AddSubProgram(SubProgram* subProgram)
{
    m_Filled = true;
    if (subProgram == nullptr)
        return;
    GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    // A sub-program whose GPU program has not been created yet is kept, and is judged on first use
    // in FindSubProgram. The two push_backs must stay together, because ChooseVariant returns an
    // index into one array that is used on the other.
    if (gpuProgram == nullptr || gpuProgram->IsSupported() || !DeviceJudgesPrograms())
    {
        m_SubPrograms.push_back(subProgram);
        m_VariantKeywords.push_back(subProgram->GetKeywords());
        return;
    }
    AddUnsupportedKeywordSet(subProgram->GetKeywords());
    DestroySubProgram(subProgram);
}

int32_t Program::ChooseVariant(const ShaderKeywordSet& requested) const
{
    int32_t best = -1;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const ShaderKeywordSet& variant = m_VariantKeywords[i];
        const int score = ScoreVariant(requested, variant);
        // The strict comparison lets the earliest variant win a tie. Since real scores lie far
        // above INT_MIN, the result is -1 only when there are no variants or all of them are on
        // the unsupported list.
        if (score <= bestScore || ContainsKeywords(m_UnsupportedKeywordSets, variant))
            continue;
        best = static_cast<int32_t>(i);
        bestScore = score;
    }
    return best;
}

SubProgram* Program::FindSubProgram(Shader*, Pass*, const ShaderKeywordSet& requested, ShaderKeywordSet& matched,
                                    int32_t& status)
{
    status = kSubProgramFound;
    matched = requested;
    // Null with the status still kSubProgramFound: callers have to check the pointer as well as
    // the status.
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    SubProgram* cached = nullptr;
    if (m_Cache.Find(requested, cached))
    {
        // A cached null leaves matched equal to the request, just as the uncached path does when
        // no variant fits.
        if (cached != nullptr)
            matched = cached->GetKeywords();
        return cached;
    }
    SubProgram* chosen = nullptr;
    const int32_t index = ChooseVariant(requested);
    if (index >= 0)
    {
        chosen = m_SubPrograms[static_cast<size_t>(index)];
        matched = chosen->GetKeywords();
        chosen->EnsureGpuProgram();
        // The rejected variant is returned but not cached. Its keywords are now on the unsupported
        // list, so the next call with the same request scores again and gets another variant, or
        // null when none is left.
        if (!chosen->HasUsableGpuProgram() && DeviceJudgesPrograms())
        {
            AddUnsupportedKeywordSet(requested);
            AddUnsupportedKeywordSet(matched);
            m_Filled = true;
            status = kSubProgramVariantFailed;
            return chosen;
        }
    }
    // Null is cached too, so a request that no variant can serve is not scored again until the
    // cache is cleared.
    m_Cache.Insert(requested, chosen);
    return chosen;
}

void Program::AddUnsupportedKeywordSet(const ShaderKeywordSet& keywords)
{
    if (!ContainsKeywords(m_UnsupportedKeywordSets, keywords))
        m_UnsupportedKeywordSets.push_back(keywords);
}

void Program::RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets)
{
    // Cached pointers may refer to sub-programs destroyed below, so the cache is emptied first and
    // refills as requests come in.
    m_Cache.Clear();
    for (const ShaderKeywordSet& keywords : keywordSets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (!SameKeywords(m_VariantKeywords[i], keywords))
            {
                ++i;
                continue;
            }
            DestroySubProgram(m_SubPrograms[i]);
            // The last entry fills the gap in both arrays, and i is not advanced because the moved
            // entry has yet to be compared. Every variant with these keywords goes, duplicates
            // included, but the order of the rest may change.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_SubPrograms.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

// Recomputed from the variants present now. Neither AddSubProgram nor RemoveVariants calls this,
// so it must run after them for the flag to be current.
void Program::UpdateShadowKeywordFlag()
{
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
    {
        if ((keywords.bits[0] & kShadowKeywordMask) != 0)
            m_UsesShadowKeywords = true;
    }
}
} // namespace Vantrel
