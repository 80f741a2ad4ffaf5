#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Platform/Loom/Loom.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"

class ImageBuffer;
class Texture2D;

// The records procedural materials, their textures and the processing queue share.

// m_Flags of a procedural material (bits not named are kept as stored).
enum ProceduralMaterialFlags : uint32_t
{
    // Older data's generate-at-load bit: read into m_LoadingBehavior and cleared.
    kProceduralFlagGenerateAtLoad = 0x1,
    kProceduralFlagAnimated = 0x4,
    // A clone whose textures are copied before its next generation.
    kProceduralFlagCloneTextures = 0x8,
    // "$outputsize" and "$randomseed" are baked into the linked data.
    kProceduralFlagConstantSizeAndSeed = 0x20,
    kProceduralFlagRequested = 0x40,
    kProceduralFlagShareLinkedData = 0x80,
    kProceduralFlagTextureLimitChanged = 0x200,
    kProceduralFlagBroken = 0x800,
    kProceduralFlagReadable = 0x1000,
    kProceduralFlagLinkedThisPass = 0x8000,
    kProceduralFlagCacheWritten = 0x10000,
    kProceduralFlagCacheStale = 0x20000,
    kProceduralFlagFrozen = 0x40000,
    kProceduralFlagGenerateAll = 0x80000,
};

enum class ProceduralLoadingBehavior : int32_t
{
    LoadOnRequest = 0,
    LoadAtStart = 1,
    BakedKeepSource = 2,
    BakeAndDiscard = 3,
    LoadAtStartCached = 4,
    LoadOnRequestCached = 5,
};

constexpr bool IsOnRequestBehavior(int32_t behavior)
{
    return behavior == int32_t(ProceduralLoadingBehavior::LoadOnRequest) ||
           behavior == int32_t(ProceduralLoadingBehavior::LoadOnRequestCached);
}
constexpr bool IsCachedBehavior(int32_t behavior)
{
    return behavior == int32_t(ProceduralLoadingBehavior::LoadAtStartCached) ||
           behavior == int32_t(ProceduralLoadingBehavior::LoadOnRequestCached);
}
constexpr bool IsAtStartBehavior(int32_t behavior)
{
    return behavior == int32_t(ProceduralLoadingBehavior::LoadAtStart) ||
           behavior == int32_t(ProceduralLoadingBehavior::LoadAtStartCached);
}
constexpr bool IsBakeAndDiscard(int32_t behavior)
{
    return behavior == int32_t(ProceduralLoadingBehavior::BakeAndDiscard);
}

// flags of a SubstanceInput.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNeverHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHint = 0x4,
    kSubstanceInputDirty = 0x8,
    kSubstanceInputClamp = 0x10,
};

// Kit input kinds as the material stores them (internalType).
constexpr int32_t kSubstanceInternalImage = 5;
constexpr int32_t kSubstanceTypeEnumeration = 7;
constexpr int32_t kSubstanceTypeTexture = 8;
// Components of internalType 0..10; 0 for an image, 6, 7 and anything else.
int32_t SubstanceComponentCount(int32_t internalType);
bool IsSubstanceIntegerType(int32_t internalType);
// A stored component of an integer input as its integer: values come from stored data, so
// a NaN is 0 and a value past the integers' range the nearest end.
int32_t SubstanceIntegerValue(float value);
// Types this engine and its kit know (0..5 and 8..10).
bool IsSupportedSubstanceInternalType(int32_t internalType);

struct SubstanceValue
{
    static const char* GetTypeName() { return "SubstanceValue"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 28;

    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    static const char* GetTypeName() { return "SubstanceEnumItem"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;

    int32_t value = 0;
    EngineString text;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    static const char* GetTypeName() { return "SubstanceInput"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 88;

    EngineString name;
    EngineString label;
    EngineString group;
    EngineString visibleIf;
    int32_t type = 0;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    // Runtime only: the UID in the linked data.
    uint32_t linkedIdentifier = 0;
    std::vector<EngineString> componentLabels;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = 0;
    std::set<uint32_t> alteredTexturesUID;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One image input's record: the texture it reads, the value handed to the kit and the
// pixels it was given (owned).
struct SubstanceInputImage
{
    int32_t textureInstanceID = 0;
    loom::ImageDescription descriptor{};
    ImageBuffer* image = nullptr;
    uint8_t* bytes = nullptr;

    void ReleaseImage();
    void ReleaseAll();
};

// Upload states of a procedural texture.
enum ProceduralUploadState : int32_t
{
    kProceduralUploadNothing = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

// texture flags of an output descriptor (meaningful in the texture's own copy).
enum ProceduralTextureFlags : uint32_t
{
    kProceduralTextureUploaded = 0x2,
    kProceduralTextureRedirect = 0x4,
    kProceduralTextureFlag8 = 0x8,
};

// One output: which texture shows it, its usage, format and UIDs (high half the UID in the
// package, low half the UID in the linked data).
struct ProceduralOutputDesc
{
    int32_t textureInstanceID = 0;
    int32_t type = 0;
    uint32_t textureFlags = 0;
    int32_t alphaSource = 0;
    uint32_t shuffleSourceUID = 0;
    int32_t engineFormat = 0;
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t uploadState = kProceduralUploadNothing;
    bool hasData = false;
    int32_t recordedUsage = 0;

    uint32_t PackageUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t LinkerUID() const { return uint32_t(substanceTextureUID); }
    void SetLinkerUID(uint32_t uid) { substanceTextureUID = (substanceTextureUID & 0xFFFFFFFF00000000ull) | uid; }
    uint32_t AlphaPackageUID() const { return uint32_t(alphaSourceUID >> 32); }
    uint32_t AlphaLinkerUID() const { return uint32_t(alphaSourceUID); }
    void SetAlphaLinkerUID(uint32_t uid) { alphaSourceUID = (alphaSourceUID & 0xFFFFFFFF00000000ull) | uid; }
};

// A generated output: pixels from OnMalloc (freed under the Substance label by whoever
// holds it last) and their description; mipCount 0 means the whole chain.
struct SubstanceResult
{
    void* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t format = 0;
    uint8_t further = 0;
    uint8_t mipCount = 0;
    // The bytes the pixels hold (ours: an upload never reads past them).
    size_t dataSize = 0;
};
void FreeSubstanceResult(SubstanceResult& result);

class SubstancePackageData;

// A linked substance and the kit handle opened on it, shared by the materials linked in one
// pass. Reference-counted: the last release tells the system, then frees the bytes unless
// they are the package's.
class SubstanceLinkedData
{
public:
    SubstanceLinkedData() = default;
    SubstanceLinkedData(const SubstanceLinkedData&) = delete;
    SubstanceLinkedData& operator=(const SubstanceLinkedData&) = delete;

    static SubstanceLinkedData* Create();
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    uint8_t* linkedBytes = nullptr;
    size_t linkedSize = 0;
    loom::Handle* handle = nullptr;
    bool notOwned = false;
    // The package whose bytes these are while notOwned (held by a reference).
    SubstancePackageData* owner = nullptr;
    int32_t budgetLevel = 0;
    int32_t inactiveBudgetLevel = 4;

private:
    ~SubstanceLinkedData() = default;
    std::atomic<int32_t> m_RefCount{1};
};

// What a package (SubstanceArchive) shares with its materials and the linker: the
// assembly, linked bytes saved per prototype, and the marks of the current link pass.
// Reference-counted; the worker reads and writes the pass marks and the saved bytes, the
// main thread only makes and releases it.
class SubstancePackageData
{
public:
    struct Block
    {
        uint8_t* bytes = nullptr;
        size_t size = 0;
    };

    SubstancePackageData() = default;
    SubstancePackageData(const SubstancePackageData&) = delete;
    SubstancePackageData& operator=(const SubstancePackageData&) = delete;

    // A package over a copy of the assembly bytes (Substance label, 32-byte aligned).
    static SubstancePackageData* Create(const uint8_t* assembly, size_t size);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    const uint8_t* GetAssembly() const { return m_Assembly; }
    size_t GetAssemblySize() const { return m_AssemblySize; }

    // The warnings of a package that already holds the name or cannot copy the bytes.
    bool SaveLinkedData(const EngineString& name, const uint8_t* bytes, size_t size);
    bool HasLinkedData(const EngineString& name) const { return m_LinkedBytes.count(name) != 0; }
    const Block* GetLinkedData(const EngineString& name) const;

    bool pushedInThisPass = false;
    std::set<EngineString> pushedPrototypes;

private:
    ~SubstancePackageData();
    uint8_t* m_Assembly = nullptr;
    size_t m_AssemblySize = 0;
    std::map<EngineString, Block> m_LinkedBytes;
    std::atomic<int32_t> m_RefCount{1};
};

// The part of a procedural material that travels through the processing queue: every
// request carries its own copy (Substance label).
struct ProceduralMaterialData
{
    ProceduralMaterialData() = default;
    // Counted references are taken; input images keep their texture and descriptor but not
    // their pixels.
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    static ProceduralMaterialData* CreateCopy(const ProceduralMaterialData& source);
    static void Destroy(ProceduralMaterialData* data);

    void SetLinkedData(SubstanceLinkedData* linked);
    void SetPackageData(SubstancePackageData* package);
    void ReleaseInputImages();

    uint32_t instanceID = 0;
    SubstanceLinkedData* linkedData = nullptr;
    SubstancePackageData* packageData = nullptr;
    EngineString m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<SubstanceInputImage> inputImages;
    std::vector<ProceduralOutputDesc> outputs;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = int32_t(ProceduralLoadingBehavior::LoadAtStart);

    bool Has(uint32_t flag) const { return (m_Flags & flag) != 0; }
    bool IsBroken() const { return Has(kProceduralFlagBroken); }
    bool IsSpecialConstant(const SubstanceInput& input) const;
};

// Whether the input is "$outputsize" or "$randomseed".
bool IsSizeOrSeedInput(const SubstanceInput& input);

// Stored forms ------------------------------------------------------------------------------

template <class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template <class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

template <class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(label, "label");
    transfer.Align();
    transfer.Transfer(group, "group");
    transfer.Align();
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // A read input is pushed again and never as a hint.
    if constexpr (TransferFunction::IsReading())
        flags = (flags & ~uint32_t(kSubstanceInputHint)) | kSubstanceInputDirty;
}
