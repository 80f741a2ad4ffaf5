#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Fuzz entry of loading an asset bundle from memory (see cmake/TalvoFuzz.cmake): the
// bytes go through the archive converter into a "mem:/" folder, the bundle's serialized
// file is opened behind the persistent manager, every listed asset and its preload
// range is loaded, and the bundle is unloaded with everything it brought.

namespace bundle_fuzz
{
// The bundle tests' asset (class 28: a name and a value), laid out alike.
class BundleAsset : public NamedObject
{
    TALVO_OBJECT_CLASS(BundleAsset, NamedObject, 28, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    BundleAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t m_Value = 0;
};
} // namespace bundle_fuzz

void AssetBundleFuzzInitialize();
int AssetBundleFuzzOneInput(const uint8_t* data, size_t size);
