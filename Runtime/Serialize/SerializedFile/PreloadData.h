#pragma once

#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Says which assets a shared-assets file (or an asset bundle) must load before its
// scene, and which asset bundles those depend on.
class PreloadData : public NamedObject
{
    TALVO_OBJECT_CLASS(PreloadData, NamedObject, 150, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode);

    bool IgnoresGarbageDependencies() const override { return true; }

    // The asset instance IDs in order; the list is resized to their count.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<SharedConstString> m_Dependencies;
};

void RegisterPreloadDataClass();
