/*
 * Implements lifetime and copying for the records that procedural materials share with the
 * processing queue, plus small helpers that classify inputs and convert their values. Linked data
 * and packages are reference-counted and start with one reference held by their creator; a
 * material data record adds its own through its setters and gives it up when it is reassigned or
 * destroyed. Linked data can in turn hold a reference to the package whose bytes it uses, so those
 * bytes outlive it. Input image pixels are not shared: each record frees its own, and a copy
 * starts without them.
 */
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

int32_t SubstanceComponentCount(int32_t internalType)
{
    // Indexed by internalType, so 9 gives 3 components, while 5, 6 and 7 give 0.
    static const int32_t kCounts[11] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return internalType >= 0 && internalType <= 10 ? kCounts[internalType] : 0;
}

bool IsSubstanceIntegerType(int32_t internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

int32_t SubstanceIntegerValue(float value)
{
    // NaN compares false with both limits below, so it has to be caught before the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // The largest int32_t has no exact float form, so the test uses 2^31, the first float out of
    // range. Values below it truncate towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

bool IsSupportedSubstanceInternalType(int32_t internalType)
{
    return (internalType >= 0 && internalType <= 5) || (internalType >= 8 && internalType <= 10);
}

bool IsSizeOrSeedInput(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}

// Clearing the pointer makes a second call harmless; the size and format fields keep their values.
void FreeSubstanceResult(SubstanceResult& result)
{
    if (result.pixels != nullptr)
        TALVO_FREE(kMemSubstance, result.pixels);
    result.pixels = nullptr;
}

// Input images --------------------------------------------------------------------------------

void SubstanceInputImage::ReleaseImage()
{
    if (image != nullptr)
        TALVO_DELETE(image, kMemSubstance);
    image = nullptr;
    // Cleared with the image so the descriptor keeps no pointer to released pixels; bytes stays
    // allocated until ReleaseAll.
    descriptor.pixels = nullptr;
}

void SubstanceInputImage::ReleaseAll()
{
    ReleaseImage();
    if (bytes != nullptr)
        TALVO_FREE(kMemSubstance, bytes);
    bytes = nullptr;
}

// Linked data ---------------------------------------------------------------------------------

SubstanceLinkedData* SubstanceLinkedData::Create()
{
    // Returns null when memory runs out, so callers must check the result.
    void* memory = AllocateLabelled(sizeof(SubstanceLinkedData), 32, kMemSubstance,
                                    kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstanceLinkedData() : nullptr;
}

void SubstanceLinkedData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The system hears of the destruction while the handle and bytes still exist. The handle
        // is then released before the bytes it was opened on, and the owning package last.
        system->OnLinkedDataDestroyed(this);
        if (handle != nullptr)
            system->ReleaseHandle(handle);
    }
    else if (handle != nullptr)
    {
        loom::ReleaseHandle(handle);
    }
    handle = nullptr;
    if (!notOwned && linkedBytes != nullptr)
        TALVO_FREE(kMemSubstance, linkedBytes);
    if (owner != nullptr)
        owner->Release();
    // The object was built with placement new in labelled memory, so it is destroyed and freed in
    // two steps.
    this->~SubstanceLinkedData();
    TALVO_FREE(kMemSubstance, this);
}

// Package data --------------------------------------------------------------------------------

SubstancePackageData* SubstancePackageData::Create(const uint8_t* assembly, size_t size)
{
    SubstancePackageData* package = TALVO_NEW(SubstancePackageData, kMemSubstance)();
    // An empty assembly allocates nothing and leaves GetAssembly null with size 0.
    if (size > 0)
    {
        package->m_Assembly = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemSubstance, size, 32));
        std::memcpy(package->m_Assembly, assembly, size);
        package->m_AssemblySize = size;
    }
    return package;
}

SubstancePackageData::~SubstancePackageData()
{
    // The map holds raw pointers, so its own destructor would not free the blocks.
    for (auto& [name, block] : m_LinkedBytes)
        TALVO_FREE(kMemSubstance, block.bytes);
    if (m_Assembly != nullptr)
        TALVO_FREE(kMemSubstance, m_Assembly);
}

void SubstancePackageData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~SubstancePackageData();
        TALVO_FREE(kMemSubstance, this);
    }
}

bool SubstancePackageData::SaveLinkedData(const EngineString& name, const uint8_t* bytes, size_t size)
{
    // The first block saved under a name stays; a later save is refused and leaves it untouched.
    if (m_LinkedBytes.count(name) != 0)
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    // At least one byte is requested, so a null result means failure even for an empty block,
    // which is stored with size 0.
    void* copy = AllocateLabelled(size > 0 ? size : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory,
                                  __FILE__, __LINE__);
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    if (size > 0)
        std::memcpy(copy, bytes, size);
    m_LinkedBytes[name] = Block{static_cast<uint8_t*>(copy), size};
    return true;
}

// The returned pointer stays valid while other names are added, since map insertion does not move
// existing entries.
const SubstancePackageData::Block* SubstancePackageData::GetLinkedData(const EngineString& name) const
{
    auto found = m_LinkedBytes.find(name);
    return found != m_LinkedBytes.end() ? &found->second : nullptr;
}

// Material data ---------------------------------------------------------------------------------

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
{
    *this = other;
}

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    // Without this check, self-assignment would release the record's own input images.
    if (this == &other)
        return *this;
    instanceID = other.instanceID;
    SetLinkedData(other.linkedData);
    SetPackageData(other.packageData);
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    // SubstanceInputImage has no destructor, so its pixels must be freed before resize can drop
    // entries.
    for (SubstanceInputImage& image : inputImages)
        image.ReleaseAll();
    inputImages.resize(other.inputImages.size());
    for (size_t i = 0; i < inputImages.size(); ++i)
    {
        inputImages[i].textureInstanceID = other.inputImages[i].textureInstanceID;
        inputImages[i].descriptor = other.inputImages[i].descriptor;
        // The copied descriptor would otherwise point at pixels the source record owns and may
        // free.
        inputImages[i].descriptor.pixels = nullptr;
    }
    outputs = other.outputs;
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetLinkedData(nullptr);
    SetPackageData(nullptr);
    for (SubstanceInputImage& image : inputImages)
        image.ReleaseAll();
}

ProceduralMaterialData* ProceduralMaterialData::CreateCopy(const ProceduralMaterialData& source)
{
    return TALVO_NEW(ProceduralMaterialData, kMemSubstance)(source);
}

void ProceduralMaterialData::Destroy(ProceduralMaterialData* data)
{
    if (data != nullptr)
        TALVO_DELETE(data, kMemSubstance);
}

// Takes a reference of its own, so the caller keeps and must still release the one it had. Passing
// null just drops the current one.
void ProceduralMaterialData::SetLinkedData(SubstanceLinkedData* linked)
{
    if (linked == linkedData)
        return;
    // The new reference is taken before the old one is dropped, so releasing the old object cannot
    // destroy the new one.
    if (linked != nullptr)
        linked->AddRef();
    if (linkedData != nullptr)
        linkedData->Release();
    linkedData = linked;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package == packageData)
        return;
    if (package != nullptr)
        package->AddRef();
    if (packageData != nullptr)
        packageData->Release();
    packageData = package;
}

// Drops the images but keeps each entry's bytes, texture ID and remaining descriptor fields.
void ProceduralMaterialData::ReleaseInputImages()
{
    for (SubstanceInputImage& image : inputImages)
        image.ReleaseImage();
}

bool ProceduralMaterialData::IsSpecialConstant(const SubstanceInput& input) const
{
    // Both conditions are needed: "$randomseed" without the flag is treated as an ordinary input.
    return Has(kProceduralFlagConstantSizeAndSeed) && IsSizeOrSeedInput(input);
}
