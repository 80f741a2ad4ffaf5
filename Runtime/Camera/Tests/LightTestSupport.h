/*
 * Light tests get their common ground here: a colour space they can switch, and a fixture that
 * builds lights and textures by hand. The colour space is a static value that an installed source
 * reads on demand. The fixture adds class registration, the light manager, fixed graphics limits
 * and a recording device on top of the camera fixture, and takes the manager and the device down
 * again after a test.
 */
#pragma once

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace light_test
{
inline int32_t& TestColorSpace()
{
    static int32_t space = 0;
    return space;
}

inline const ActiveColorSpaceSource& TestColorSpaceSource()
{
    // The lambdas capture nothing and read the static when called, so a new value in
    // TestColorSpace() reaches this one unchanging source.
    static const ActiveColorSpaceSource source = {
        [] { return true; },
        [] { return TestColorSpace(); },
        [] { return true; },
    };
    return source;
}

// The project renders in the colour space asked for while it lives (0 gamma, 1 linear).
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int32_t space)
    {
        TestColorSpace() = space;
        SetActiveColorSpaceSource(&TestColorSpaceSource());
    }
    // The source is cleared, not restored to an earlier one, so two scopes must not overlap. The
    // cached colour space is dropped as well, or later code could still see the value of this
    // scope.
    ~ColorSpaceScope()
    {
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
    }
};

// The camera fixture with lights, textures, the light manager and a recording device.
class LightFixture : public camera_test::CameraFixture
{
protected:
    void SetUp() override
    {
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        CameraFixture::SetUp();
        LightManager::InitializeClass();
        ResetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
        SetGfxDevice(&device);
    }

    void TearDown() override
    {
        // The base teardown runs while the light manager and the device are still set. The device
        // is a member of the fixture, so it has to be unset before the fixture is destroyed.
        CameraFixture::TearDown();
        LightManager::CleanupClass();
        SetGfxDevice(nullptr);
    }

    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, &Light::InitializeClass, nullptr,
                               &Light::CleanupClass);
        RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                               &Texture::CleanupClass);
        RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Cubemap::kClassID, &RegisterCubemapClass, nullptr, nullptr, nullptr);
    }

    // A light after Reset on an active game object (enabled unless asked otherwise).
    static Light* MakeLight(int32_t type, const Vector3f& position = Vector3f::zero, bool enabled = true,
                            const char* name = "Light")
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        TransformOfObject(*go).SetPosition(position);
        auto* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        // Type and enabled flag go straight into the fields, before the light is attached and
        // awoken, so an enabled light comes out with a render record that matches its type and
        // position.
        light->GetWritableLightData().m_Type = type;
        light->GetEnabledField() = enabled ? 1 : 0;
        go->AddComponentInternal(light);
        light->AwakeAfterLoad(0);
        return light;
    }

    static Transform& TransformOfObject(GameObject& go) { return *static_cast<Transform*>(go.GetTransform()); }
    static Transform& TransformOfLight(Light& light) { return TransformOfObject(light.GetGameObject()); }

    template <class T>
    static T* MakeTexture(int32_t width, int32_t height)
    {
        T* texture = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32);
        return texture;
    }

    static std::vector<Light*> ManagerOrder()
    {
        std::vector<Light*> order;
        for (Light& light : *GetLightManager())
            order.push_back(&light);
        return order;
    }

    RecordingGfxDevice device;
};
} // namespace light_test
