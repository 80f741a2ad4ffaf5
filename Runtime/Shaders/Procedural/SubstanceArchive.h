#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

// A procedural package: the kit's assembly (Platform/Loom's format) that its materials
// are linked from, and, once used, the shared data the linker reads (the assembly and the
// linked bytes saved per prototype).
//
// Stored form ("SubstanceArchive", version 1): the NamedObject fields, then
// "m_Assembly" "vector" ("Array" of "data" "UInt8"), align to 4. An assembly whose counts
// or offsets pass its length is refused with one error naming the package; its materials
// then find no package and are broken.
class SubstanceArchive : public NamedObject
{
    TALVO_OBJECT_CLASS(SubstanceArchive, NamedObject, 290, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    void PrepareForDestroy() override;

    void SetAssembly(const uint8_t* bytes, size_t size);
    const dynamic_array<uint8_t>& GetAssembly() const { return m_Assembly; }
    // The shared data (made on first use, the assembly checked then); null when the
    // assembly was refused. The package keeps its reference.
    SubstancePackageData* GetPackageData();
    // The output UIDs of a prototype of the assembly (empty when the name is unknown).
    std::set<uint32_t> GetOutputUIDs(const EngineString& prototype);
    bool SaveLinkedData(const EngineString& name, const uint8_t* bytes, size_t size);

private:
    void ReleasePackageData();

    dynamic_array<uint8_t> m_Assembly;
    SubstancePackageData* m_Package = nullptr;
    bool m_Checked = false;
    bool m_Refused = false;
};

void RegisterSubstanceArchiveClass();
