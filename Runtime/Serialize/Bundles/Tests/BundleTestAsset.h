#pragma once

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

namespace bundle_test
{
// An asset with a name and a value, stored under class ID 28 (Tests/BundleTestAsset.cpp;
// the bundle tests and the bundle fuzz entry both build it).
class BundleTestAsset : public NamedObject
{
    TALVO_OBJECT_CLASS(BundleTestAsset, NamedObject, 28, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    BundleTestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t m_Value = 0;
};
} // namespace bundle_test
