/*
 * Keeps a serialized assembly and builds from it, on first request, the reference-counted data the
 * linker works on. GetPackageData is the gate: GetOutputUIDs and SaveLinkedData go through it, so
 * a refused assembly is reported once and afterwards yields null, an empty set or false. The state
 * behind it is one pointer and two flags, which ReleasePackageData resets when the bytes change or
 * the object goes away.
 */
#include "Runtime/Shaders/Procedural/SubstanceArchive.h"

#include <string>

#include "Platform/Loom/LoomFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assembly(kMemSubstance)
{
}

SubstanceArchive::~SubstanceArchive()
{
    ReleasePackageData();
}

template <class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field stored here is raw bytes, with no object references for a remapping pass to visit.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(1);
    transfer.Transfer(m_Assembly, "m_Assembly");
    transfer.Align();
    // New bytes are checked again at their first use.
    if constexpr (TransferFunction::IsReading())
        ReleasePackageData();
}

void SubstanceArchive::PrepareForDestroy()
{
    ReleasePackageData();
    Super::PrepareForDestroy();
}

void SubstanceArchive::ReleasePackageData()
{
    // Gives up this object's reference alone: linked data that took its own with AddRef still
    // holds the package.
    if (m_Package != nullptr)
        m_Package->Release();
    m_Package = nullptr;
    m_Checked = false;
    m_Refused = false;
}

void SubstanceArchive::SetAssembly(const uint8_t* bytes, size_t size)
{
    ReleasePackageData();
    m_Assembly.assign(bytes, bytes + size);
}

SubstancePackageData* SubstanceArchive::GetPackageData()
{
    if (m_Checked)
        return m_Refused ? nullptr : m_Package;
    // Set before the check, so a refused assembly is neither parsed nor logged again until
    // ReleasePackageData clears the flags.
    m_Checked = true;
    loom::Assembly assembly;
    std::string reason;
    if (loom::ReadAssembly(m_Assembly.data(), m_Assembly.size(), assembly, &reason) != loom::kOk)
    {
        m_Refused = true;
        ErrorStringObject(FormatString("SubstanceArchive '%s' holds no usable assembly: %s", GetName(), reason.c_str()),
                          GetInstanceID());
        return nullptr;
    }
    m_Package = SubstancePackageData::Create(m_Assembly.data(), m_Assembly.size());
    return m_Package;
}

std::set<uint32_t> SubstanceArchive::GetOutputUIDs(const EngineString& prototype)
{
    std::set<uint32_t> uids;
    loom::Assembly assembly;
    // GetPackageData runs first so that a refusal is logged there with its reason; this second
    // read asks for none.
    if (GetPackageData() == nullptr ||
        loom::ReadAssembly(m_Assembly.data(), m_Assembly.size(), assembly) != loom::kOk)
        return uids;
    for (const loom::AssemblyPrototype& each : assembly.prototypes)
    {
        // Comparing the lengths first keeps "Wood" from matching "WoodDark".
        if (each.name.size() != prototype.size() || each.name.compare(0, each.name.size(), prototype.c_str()) != 0)
            continue;
        for (const loom::AssemblyOutput& output : each.outputs)
            uids.insert(output.uid);
    }
    return uids;
}

bool SubstanceArchive::SaveLinkedData(const EngineString& name, const uint8_t* bytes, size_t size)
{
    SubstancePackageData* package = GetPackageData();
    return package != nullptr && package->SaveLinkedData(name, bytes, size);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

void RegisterSubstanceArchiveClass()
{
    RegisterClass<SubstanceArchive>();
}
