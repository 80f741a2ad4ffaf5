/*
 * Exercises the light component from its defaults through clamping, cookies, animation, shared
 * data and the manager's order to storage and script calls. Several tests write the shared data
 * directly and then call CheckConsistency or Precalc, since a direct write refreshes nothing
 * derived; setters and animation bindings are expected to do that themselves. The upgrade test
 * goes another way: StoredLight writes an older layout into bytes with a matching type tree, and
 * ReadStoredLight has a fresh light read them. Lights made there have no game object and are not
 * awoken.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Camera/Lights/LightAnimationBinding.h"
#include "Runtime/Camera/Lights/LightBindings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

using namespace light_test;

namespace
{
class LightTest : public LightFixture
{
};

// A layer mask as builds before 32 layers stored it.
struct StoredLayerMaskV1
{
    uint32_t bits = 0;
};

// The light's fields as an older build stored them: version 2 had no cookie size and the
// bounce intensity was still called "m_IndirectIntensity"; the mask is of version 1.
struct StoredLight
{
    int32_t version = 6;
    int32_t type = kLightSpot;
    ColorRGBAf color{0.5f, 0.25f, 1.0f, 1.0f};
    float intensity = 0.3f;
    float range = 12.0f;
    float spotAngle = 40.0f;
    float cookieSize = 3.0f;
    float indirectIntensity = 2.5f;
    uint32_t cullingMask = 1u << 5;

    // Runs once to build the tree and once to write the bytes, so both passes must visit the same
    // fields in the same order. The version is not a field of its own: it goes on the root of the
    // tree and decides here whether the cookie size is stored.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        StoredLayerMaskV1 mask{cullingMask};
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(indirectIntensity, "m_IndirectIntensity");
    }
};
} // namespace

// The specialization cannot stand in the unnamed namespace, which therefore closes before it and
// opens again after. It has to come ahead of ReadStoredLight, where StoredLight::Transfer is
// instantiated and needs it.
template <>
struct FieldTraits<StoredLayerMaskV1>
{
    static const char* GetTypeName() { return "BitField"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(StoredLayerMaskV1& data, TransferFunction& transfer)
    {
        // The mask carries a version of its own, independent of the light's. That is why even a
        // version 6 light stored this way comes back with the upper layers added.
        transfer.SetVersion(1);
        transfer.Transfer(data.bits, "m_Bits");
    }
};

namespace
{
// Reads a stored record of the given version into a fresh light.
Light* ReadStoredLight(const StoredLight& stored)
{
    StoredLight record = stored;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        TypeTreeBuildTransfer build(tree, 0);
        build.BeginTransfer("Base", "Light", nullptr, 0);
        // The root has to carry the stored version, as that is what the reader goes by when it
        // upgrades the fields.
        build.SetVersion(record.version);
        record.Transfer(build);
        build.EndTransfer();
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        StreamWriteTransfer write;
        write.GetCachedWriter().InitWrite(writer);
        record.Transfer(write);
        // Flushes what the cached writer still holds; CopyTo must come after it or the bytes could
        // be short.
        write.GetCachedWriter().CompleteWriting();
        writer.CopyTo(bytes);
    }
    auto* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    ReadFieldsWithTree(*light, tree, bytes);
    return light;
}

} // namespace

TEST_F(LightTest, ResetGivesTheDefaultsAndTheRenderRecord)
{
    Light* light = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    const SharedLightData& data = light->GetLightData();
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), data.m_Color);
    EXPECT_EQ(0xFFFFFFFFu, data.m_CullingMask);
    EXPECT_EQ(1.0f, data.m_Intensity);
    EXPECT_EQ(10.0f, data.m_Range);
    EXPECT_EQ(30.0f, data.m_SpotAngle);
    EXPECT_EQ(10.0f, data.m_CookieSize);
    EXPECT_EQ(kLightmappingAuto, data.m_Lightmapping);
    EXPECT_EQ(0, data.m_Shadows.m_Type);
    EXPECT_EQ(-1, data.m_Shadows.m_Resolution);
    EXPECT_FLOAT_EQ(0.05f, data.m_Shadows.m_Bias);
    EXPECT_FLOAT_EQ(0.4f, data.m_Shadows.m_NormalBias);
    EXPECT_FLOAT_EQ(0.2f, data.m_Shadows.m_NearPlane);
    EXPECT_EQ(1.0f, light->GetBounceIntensity());
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_EQ(-1, light->GetFlareHandle());
    // Both come from half of the 30 degree angle: cot 15° = 3.7320508 and 1 / cos 15° = 1.0352762.
    EXPECT_NEAR(3.7320508f, data.m_CotanHalfSpotAngle, 1e-5f);
    EXPECT_NEAR(1.0352762f, data.m_InvCosHalfSpotAngle, 1e-6f);
    EXPECT_EQ(light->GetInstanceID(), data.m_Owner);

    // Point: world position, w 1; 25 / range².
    EXPECT_EQ(Vector4f(1, 2, 3, 1), data.m_RenderData.position);
    EXPECT_FLOAT_EQ(0.25f, data.m_RenderData.attenuationFactor);
    // -1 marks a light without a cone; a spot light carries its full angle here, 30 further down.
    EXPECT_EQ(-1.0f, data.m_RenderData.spotAngle);

    light->GetWritableLightData().m_Type = kLightDirectional;
    // Writing the type leaves the render record as it was until Precalc derives it again.
    light->Precalc();
    const LightRenderData& directional = light->GetLightData().m_RenderData;
    EXPECT_EQ(0.0f, directional.position.w);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), directional.position); // the forward axis
    EXPECT_EQ(0.0f, directional.attenuationFactor);
    EXPECT_EQ(-1.0f, directional.spotAngle);

    light->GetWritableLightData().m_Type = kLightSpot;
    light->Precalc();
    EXPECT_EQ(30.0f, light->GetLightData().m_RenderData.spotAngle);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), light->GetLightData().m_RenderData.spotDirection);
}

// Each case spoils a new light and looks at what CheckConsistency made of it, so no clamp depends
// on an earlier case. The lambdas must stay free of captures, as set and check are plain function
// pointers.
TEST_F(LightTest, ConsistencyChecksClampEveryField)
{
    struct Case
    {
        const char* what;
        void (*set)(SharedLightData&);
        void (*check)(const SharedLightData&);
    };
    // A lightmapping of 3 has two bits set and 8 is one bit that is not accepted; both become 4,
    // while 2 stays. The near plane results fit a floor of 1 % of the range but at most 0.1: range
    // 5 gives 0.05, range 50 would give 0.5 and stops at 0.1. Types outside the range move to its
    // ends, -3 to kLightSpot and 7 to kLightArea.
    const Case cases[] = {
        {"wide spot", [](SharedLightData& d) { d.m_SpotAngle = 200.0f; },
         [](const SharedLightData& d) { EXPECT_EQ(179.0f, d.m_SpotAngle); }},
        {"narrow spot", [](SharedLightData& d) { d.m_SpotAngle = 0.5f; },
         [](const SharedLightData& d) { EXPECT_EQ(1.0f, d.m_SpotAngle); }},
        {"two bits", [](SharedLightData& d) { d.m_Lightmapping = 3; },
         [](const SharedLightData& d) { EXPECT_EQ(4, d.m_Lightmapping); }},
        {"high bit", [](SharedLightData& d) { d.m_Lightmapping = 8; },
         [](const SharedLightData& d) { EXPECT_EQ(4, d.m_Lightmapping); }},
        {"baked", [](SharedLightData& d) { d.m_Lightmapping = 2; },
         [](const SharedLightData& d) { EXPECT_EQ(2, d.m_Lightmapping); }},
        {"near plane, short range", [](SharedLightData& d) { d.m_Range = 5.0f; d.m_Shadows.m_NearPlane = 0.001f; },
         [](const SharedLightData& d) { EXPECT_FLOAT_EQ(0.05f, d.m_Shadows.m_NearPlane); }},
        {"near plane, long range", [](SharedLightData& d) { d.m_Range = 50.0f; d.m_Shadows.m_NearPlane = 0.001f; },
         [](const SharedLightData& d) { EXPECT_FLOAT_EQ(0.1f, d.m_Shadows.m_NearPlane); }},
        {"far near plane", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 20.0f; },
         [](const SharedLightData& d) { EXPECT_EQ(10.0f, d.m_Shadows.m_NearPlane); }},
        {"biases", [](SharedLightData& d) { d.m_Shadows.m_Bias = 11.0f; d.m_Shadows.m_NormalBias = -1.0f; },
         [](const SharedLightData& d) {
             EXPECT_EQ(10.0f, d.m_Shadows.m_Bias);
             EXPECT_EQ(0.0f, d.m_Shadows.m_NormalBias);
         }},
        {"negatives", [](SharedLightData& d) { d.m_Range = -1.0f; d.m_CookieSize = -2.0f; },
         [](const SharedLightData& d) {
             EXPECT_EQ(0.0f, d.m_Range);
             EXPECT_EQ(0.0f, d.m_CookieSize);
         }},
        {"type below", [](SharedLightData& d) { d.m_Type = -3; },
         [](const SharedLightData& d) { EXPECT_EQ(kLightSpot, d.m_Type); }},
        {"type above", [](SharedLightData& d) { d.m_Type = 7; },
         [](const SharedLightData& d) { EXPECT_EQ(kLightArea, d.m_Type); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Light* light = MakeLight(kLightSpot);
        c.set(light->GetWritableLightData());
        light->CheckConsistency();
        c.check(light->GetLightData());
    }
}

TEST_F(LightTest, IntensityAndAnimatedRangeAreClamped)
{
    Light* light = MakeLight(kLightPoint);
    light->SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light->GetIntensity());
    // Intensity is held between 0 and 8, so 12 comes back as 8.
    light->SetIntensity(12.0f);
    EXPECT_EQ(8.0f, light->GetIntensity());

    LightPropertyBinding binding;
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("m_Range", false, generic));
    BoundCurve bound;
    bound.targetObject = light;
    EXPECT_EQ(kAnimationFloatValueType, binding.BindValue(*light, generic, bound));
    binding.SetFloatValue(bound, -3.0f);
    EXPECT_EQ(0.0f, light->GetRange());
    binding.SetFloatValue(bound, 4.0f);
    EXPECT_EQ(4.0f, light->GetRange());
    // The animated write also refreshes the render record: 25 / 4² = 1.5625, with no Precalc call
    // here.
    EXPECT_FLOAT_EQ(25.0f / 16.0f, light->GetLightData().m_RenderData.attenuationFactor);
}

TEST_F(LightTest, AnimationBindingCoversTheTwelvePaths)
{
    Light* light = MakeLight(kLightSpot);
    LightPropertyBinding binding;
    const char* const paths[] = {"m_Color.r",   "m_Color.g", "m_Color.b",           "m_Color.a",
                                 "m_CookieSize", "m_DrawHalo", "m_Intensity",        "m_Range",
                                 "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_SpotAngle"};
    // Values climb in steps of 1/8, which floats hold exactly, and stay inside the limits of the
    // fields: the intensity is seventh and gets 0.875, the normal bias eleventh and gets 1.375.
    float value = 0.125f;
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(path, false, generic));
        EXPECT_EQ(static_cast<int32_t>(LightPropertyPathHash(path)), generic.attribute);
        BoundCurve bound;
        bound.targetObject = light;
        const int32_t kind = binding.BindValue(*light, generic, bound);
        EXPECT_EQ(std::string(path) == "m_DrawHalo" ? kAnimationBoolValueType : kAnimationFloatValueType, kind);
        // The halo switch is a bool and could not give a fraction back, so it gets 1; the spot
        // angle gets 45, well inside its limits of 1 and 179.
        const float written = std::string(path) == "m_DrawHalo" ? 1.0f : (std::string(path) == "m_SpotAngle" ? 45.0f : value);
        binding.SetFloatValue(bound, written);
        EXPECT_FLOAT_EQ(written, binding.GetFloatValue(bound));
        value += 0.125f;
    }
    // Known check value of the checksum and refusals.
    EXPECT_EQ(0xCBF43926u, LightPropertyPathHash("123456789"));
    GenericBinding other;
    // The path must match exactly. A binding that was refused here is refused by BindValue too,
    // with -1.
    EXPECT_FALSE(binding.GenerateBinding("m_Colour.r", false, other));
    BoundCurve bound;
    EXPECT_EQ(-1, binding.BindValue(*light, other, bound));
    GenericBinding reference;
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", true, reference));
    // The path itself is known, but the property is a number, so a binding marked as an object
    // reference does not bind.
    reference.isObjectReference = true;
    EXPECT_EQ(-1, binding.BindValue(*light, reference, bound));
}

TEST_F(LightTest, CookiesOfTheWrongKindAreDropped)
{
    Texture2D* wide = MakeTexture<Texture2D>(256, 128);
    Texture2D* square = MakeTexture<Texture2D>(64, 64);
    Cubemap* cube = MakeTexture<Cubemap>(32, 32);
    struct Case
    {
        int32_t type;
        Texture* cookie;
        bool kept;
        int errors;
    };
    // A spot light wants a square 2D texture, a point light a cubemap and a directional light a 2D
    // texture, square or not. Of these cases only the 256 x 128 texture on a spot light is
    // reported; a texture of the wrong dimension is dropped in silence.
    const Case cases[] = {
        {kLightSpot, wide, false, 1},   {kLightSpot, square, true, 0},       {kLightSpot, cube, false, 0},
        {kLightPoint, square, false, 0}, {kLightPoint, cube, true, 0},        {kLightDirectional, cube, false, 0},
        {kLightDirectional, wide, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        camera_test::CameraLog().clear();
        Light* light = MakeLight(c.type);
        light->GetWritableLightData().m_Cookie = c.cookie;
        light->CheckConsistency();
        light->Precalc();
        EXPECT_EQ(c.kept ? c.cookie : nullptr, light->GetLightData().GetCookie());
        EXPECT_EQ(c.kept ? 1 : 0, light->GetLightData().m_HasCookie);
        // As many copies of the message as errors expected, so the comparison checks both text and
        // number; the two calls above may report a bad cookie just once between them.
        std::vector<std::string> expected(static_cast<size_t>(c.errors), kSpotCookieNotSquareError);
        EXPECT_EQ(expected, camera_test::CameraLog());
    }
}

TEST_F(LightTest, ChangesWhileACullHoldsTheDataGoToACopy)
{
    Light* light = MakeLight(kLightPoint);
    // The light holds one reference and the caller takes the second. From now on a write has to go
    // to new data, as the holder may still be reading this one.
    SharedLightData* held = light->AcquireLightData();
    EXPECT_EQ(2, held->GetRefCount());

    light->SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_NE(held, &light->GetLightData());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), held->m_Color);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), light->GetColor());
    // The light let go of the old data: the holder's release frees it.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, light->GetLightData().GetRefCount());
    // This gives up the last reference, so held must not be used afterwards.
    held->Release();

    // With nobody else holding it, the data is changed in place.
    const SharedLightData* current = &light->GetLightData();
    light->SetIntensity(2.0f);
    EXPECT_EQ(current, &light->GetLightData());
}

TEST_F(LightTest, DisabledLightsTakeNoTransformUpdates)
{
    Light* light = MakeLight(kLightPoint, Vector3f(1, 0, 0), false);
    EXPECT_FALSE(light->IsActiveAndEnabled());
    TransformOfLight(*light).SetPosition(Vector3f(5, 0, 0));
    light->OnTransformChanged();
    // Created at x = 1 and moved to 5, the disabled light still shows the origin: neither
    // awakening nor the change notice copied the transform.
    EXPECT_EQ(Vector3f(0, 0, 0), light->GetLightData().GetWorldPosition());

    light->SetEnabled(true);
    // Enabling reads the transform as it stands, so the move made while disabled is not lost.
    EXPECT_EQ(Vector3f(5, 0, 0), light->GetLightData().GetWorldPosition());
    TransformOfLight(*light).SetPosition(Vector3f(7, 0, 0));
    light->OnTransformChanged();
    EXPECT_EQ(Vector3f(7, 0, 0), light->GetLightData().GetWorldPosition());
    EXPECT_EQ(Vector4f(7, 0, 0, 1), light->GetLightData().m_RenderData.position);
}

TEST_F(LightTest, ScaleStaysOutOfTheLightMatrices)
{
    Light* light = MakeLight(kLightSpot, Vector3f(0, 1, 0));
    TransformOfLight(*light).SetLocalScale(Vector3f(3, 3, 3));
    light->OnTransformChanged();
    const SharedLightData& data = light->GetLightData();
    // The axis would have length 3 if the scale of the object went into the matrix.
    EXPECT_FLOAT_EQ(1.0f, Magnitude(data.m_LocalToWorld.GetAxisZ()));
    // The point lies two units ahead of the light at (0, 1, 0); with the scale inverted as well, z
    // would be 2/3.
    const Vector3f back = data.m_WorldToLocal.MultiplyPoint3(Vector3f(0, 1, 2));
    EXPECT_NEAR(2.0f, back.z, 1e-5f);
}

TEST_F(LightTest, TheManagerKeepsActiveEnabledLightsInOrderOfAdding)
{
    Light* a = MakeLight(kLightPoint, Vector3f::zero, true, "A");
    Light* b = MakeLight(kLightPoint, Vector3f::zero, true, "B");
    Light* c = MakeLight(kLightPoint, Vector3f::zero, false, "C");
    EXPECT_EQ((std::vector<Light*>{a, b}), ManagerOrder());
    // From {a, b} enabling c gives {a, b, c}; disabling a leaves {b, c}, and enabling it again
    // puts it last, not back in its old place.
    c->SetEnabled(true);
    a->SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{b, c}), ManagerOrder());
    a->SetEnabled(true);
    EXPECT_EQ((std::vector<Light*>{b, c, a}), ManagerOrder());
    EXPECT_EQ(3u, GetLightManager()->GetLightCount());
    // Adding a light that is already listed moves it to the end without a second entry: {b, c, a}
    // becomes {c, a, b}.
    GetLightManager()->AddLight(*b);
    EXPECT_EQ((std::vector<Light*>{c, a, b}), ManagerOrder());
    // Destroying the game object takes its light out of the list; c is a dangling pointer from
    // here on.
    DestroyObjectImmediate(&c->GetGameObject(), true);
    EXPECT_EQ((std::vector<Light*>{a, b}), ManagerOrder());
    EXPECT_EQ(2u, GetLightManager()->GetLightCount());
}


TEST_F(LightTest, StoredFieldsRoundTrip)
{
    // Without a game object: the copies read the same (null) owner reference.
    Light* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    light->GetWritableLightData().m_Type = kLightSpot;
    SharedLightData& data = light->GetWritableLightData();
    data.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    data.m_Intensity = 1.5f;
    data.m_Range = 7.0f;
    data.m_SpotAngle = 50.0f;
    data.m_CookieSize = 4.0f;
    data.m_Shadows.m_Type = 2;
    data.m_Shadows.m_Resolution = 3;
    data.m_DrawHalo = true;
    data.m_ActuallyLightmapped = true;
    data.m_RenderMode = kLightRenderModeImportant;
    data.m_CullingMask = 0x00F0F0F1u;
    data.m_Lightmapping = 2;

    const dynamic_array<uint8_t> bytes = WriteFields(*light);
    // Exact comparisons are right here, as the floats must come back unchanged. The lambda serves
    // both readers, the plain stream and the one guided by a type tree. The bounce intensity is
    // not set above, so it shows the 1 that Reset gave the source.
    auto expectCopied = [](const Light& copy)
    {
        const SharedLightData& d = copy.GetLightData();
        EXPECT_EQ(kLightSpot, d.m_Type);
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), d.m_Color);
        EXPECT_EQ(1.5f, d.m_Intensity);
        EXPECT_EQ(7.0f, d.m_Range);
        EXPECT_EQ(50.0f, d.m_SpotAngle);
        EXPECT_EQ(4.0f, d.m_CookieSize);
        EXPECT_EQ(2, d.m_Shadows.m_Type);
        EXPECT_EQ(3, d.m_Shadows.m_Resolution);
        EXPECT_TRUE(d.m_DrawHalo);
        EXPECT_TRUE(d.m_ActuallyLightmapped);
        EXPECT_EQ(kLightRenderModeImportant, d.m_RenderMode);
        EXPECT_EQ(0x00F0F0F1u, d.m_CullingMask);
        EXPECT_EQ(2, d.m_Lightmapping);
        EXPECT_EQ(1.0f, copy.GetBounceIntensity());
    };
    Light* copy = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
    expectCopied(*copy);

    TypeTree tree;
    BuildObjectTypeTree(*light, tree, 0);
    EXPECT_STREQ("Light", tree.Root().Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    const std::vector<std::string> expected = {
        "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8",        "m_Type:int",
        "m_Color:ColorRGBA",             "m_Intensity:float",      "m_Range:float",
        "m_SpotAngle:float",             "m_CookieSize:float",     "m_Shadows:ShadowSettings",
        "m_Cookie:PPtr<Texture>",        "m_DrawHalo:bool",        "m_ActuallyLightmapped:bool",
        "m_Flare:PPtr<Flare>",           "m_RenderMode:int",       "m_CullingMask:BitField",
        "m_Lightmapping:int",            "m_BounceIntensity:float"};
    EXPECT_EQ(expected, fields);
    EXPECT_EQ(Light::kSerializedVersion, tree.Root().GetNode().m_Version);

    // A reader holding the old data keeps it while the read changes the light.
    SharedLightData* held = copy->AcquireLightData();
    // The same object as copy, under another name. Its fields already match, so what this second
    // read adds is the check that it went to new data while held kept the old.
    Light* fromTree = copy;
    ReadFieldsWithTree(*fromTree, tree, bytes);
    expectCopied(*fromTree);
    EXPECT_NE(held, &fromTree->GetLightData());
    held->Release();
}

TEST_F(LightTest, OlderStoredVersionsAreUpgraded)
{
    struct Case
    {
        int32_t version;
        int32_t colorSpace;
        float intensity;
        float cookieSize;
    };
    // StoredLight holds intensity 0.3 and spot angle 40. Versions 2 and 5 double the intensity to
    // 0.6, which a linear project then turns to gamma; version 2 also takes 2 x 40 = 80 as cookie
    // size. Version 6 keeps 0.3 even in a linear project.
    const Case cases[] = {
        {2, 0, 0.6f, 80.0f},                      // no cookie size: 2 x spot angle
        {5, 0, 0.6f, 3.0f},                       // half intensity, gamma project
        {5, 1, LinearToGammaSpace(0.6f), 3.0f},   // half intensity, linear project
        {6, 1, 0.3f, 3.0f},                       // current
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version * 10 + c.colorSpace);
        // Has to be in place before the read, because the upgrade of the intensity depends on the
        // colour space; it ends with the pass, so the next one can install its own.
        ColorSpaceScope space(c.colorSpace);
        StoredLight stored;
        stored.version = c.version;
        Light* light = ReadStoredLight(stored);
        const SharedLightData& data = light->GetLightData();
        EXPECT_FLOAT_EQ(c.intensity, data.m_Intensity);
        EXPECT_EQ(c.cookieSize, data.m_CookieSize);
        EXPECT_EQ(12.0f, data.m_Range);
        EXPECT_EQ(2.5f, light->GetBounceIntensity());
        // A version-1 mask with layer 5 set held "everything above".
        EXPECT_EQ((1u << 5) | 0xFFFF0000u, data.m_CullingMask);
    }
    // The documented case: 0.5 stored by version 5 in a linear project.
    ColorSpaceScope linear(1);
    StoredLight half;
    half.version = 5;
    half.intensity = 0.5f;
    // 0.5 doubled is 1, and 1 is the same in gamma and linear space, so the result is exact.
    EXPECT_EQ(1.0f, ReadStoredLight(half)->GetIntensity());
}

TEST_F(LightTest, RenderColourFollowsTheColourSpace)
{
    Light* light = MakeLight(kLightPoint);
    {
        ColorSpaceScope gamma(0);
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        EXPECT_FLOAT_EQ(0.5f, light->GetLightData().m_RenderData.color.r);
    }
    {
        ColorSpaceScope linear(1);
        light->SetIntensity(2.0f);
        const SharedLightData& data = light->GetLightData();
        // Colour times intensity, 0.5 x 2 = 1, is converted after the product; converting 0.5
        // first and doubling it would give about 0.43.
        EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), data.m_RenderData.color.r);
        EXPECT_FLOAT_EQ(1.0f, data.m_RenderData.color.a); // alpha is never converted
    }
    // The linear colour is converted in either space.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), light->GetLightData().m_LinearColor.g);
}

TEST_F(LightTest, ColourInternalCallsReachTheLight)
{
    Light* light = MakeLight(kLightPoint);
    ScriptingObjectRef wrapper = ScriptingObjectNew(aot::ClassOf<System::Object*>());
    // The wrapper is a plain managed object; the internal calls find the light through the cached
    // pointer set here.
    ScriptingObjectSetCachedPtr(wrapper, light);
    const ColorRGBAf red(1, 0, 0, 0.5f);
    Light_CUSTOM_INTERNAL_set_color(wrapper, &red);
    ColorRGBAf read;
    Light_CUSTOM_INTERNAL_get_color(wrapper, &read);
    EXPECT_EQ(red, read);
    EXPECT_EQ(red, light->GetColor());

    bool raised = false;
    try
    {
        Light_CUSTOM_INTERNAL_get_color(nullptr, &read);
    }
    catch (const aot::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}

TEST_F(LightTest, ShadowResolutionFallsBackToTheQualityLevel)
{
    Light* light = MakeLight(kLightDirectional);
    light->GetWritableLightData().m_Shadows.m_Resolution = 2;
    // A resolution of 2 is taken as it stands. -1, the value Reset gives, means the light makes no
    // choice of its own.
    EXPECT_EQ(2, GetLightShadowResolution(light->GetLightData()));
    light->GetWritableLightData().m_Shadows.m_Resolution = -1;
    // No quality settings loaded: the lowest resolution.
    EXPECT_EQ(0, GetLightShadowResolution(light->GetLightData()));
}
