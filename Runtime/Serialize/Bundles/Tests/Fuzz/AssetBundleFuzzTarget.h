#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of loading an asset bundle from memory (see cmake/TalvoFuzz.cmake): the
// bytes go through the archive converter into a "mem:/" folder, the bundle's serialized
// file is opened behind the persistent manager, every listed asset and its preload
// range is loaded, and the bundle is unloaded with everything it brought. The bundle
// tests' asset class (Tests/BundleTestAsset.h) is registered, so their seeds load.

void AssetBundleFuzzInitialize();
int AssetBundleFuzzOneInput(const uint8_t* data, size_t size);
