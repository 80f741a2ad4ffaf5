#pragma once
// The Metal device a fuzz entry drives for the whole process, over a layer device of its own
// that the platform hands over as the system's. The caller keeps the layer's reference.
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/TextureIdMap.h"

inline GfxDeviceMetal* CreateMetalFuzzDevice(mtl::Device*& layer)
{
    uikit::Ref<mtl::Device> made = uikit::New<mtl::Device>();
    layer = made.Get();
    layer->Retain();
    static mtl::Device* s_Layer = nullptr;
    s_Layer = layer;
    MetalPlatform platform;
    platform.metalDevice = []() -> void* { return s_Layer; };
    SetMetalPlatform(platform);
    TextureIdMap::Initialize();
    return static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
}
