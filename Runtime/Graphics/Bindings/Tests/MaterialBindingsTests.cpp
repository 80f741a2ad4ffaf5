// The material and shader bindings called as managed code calls them: wrappers holding the
// native objects, values by address. What the bindings add is tested: name IDs and the
// values they pass through.
#include <cstring>
#include <string>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Graphics/Bindings/MaterialBindings.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

using Talvo::Material;
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::RaisedMessage;

namespace
{
// Adds to the texture fixture what materials need: the shader keyword registry and the registered
// Material class.
class MaterialBindingsTest : public texture_test::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // The registry may already exist from an earlier test, so it is created only when missing.
        if (!IsShaderKeywordRegistryCreated())
            InitShaderKeywords();
        // The callbacks are registered first so that the initialization that follows finds the
        // Material class.
        RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, &Material::CleanupClass);
        InitializeEngineClasses();
    }
};
} // namespace

TEST_F(MaterialBindingsTest, PropertyIDsAndMaterialValuesTravelThroughTheBindings)
{
    // A null name gives -1 instead of raising.
    EXPECT_EQ(-1, Shader_CUSTOM_PropertyToID(nullptr));
    const int32_t tint = Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Tint"));
    // Two separate string objects with the same text must share an ID, which shows that the text
    // decides and not the object.
    EXPECT_EQ(tint, Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Tint")));
    EXPECT_NE(tint, Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Other")));

    Material* material = Material::CreateMaterial(nullptr, 0);
    FakeEngineWrapper self(material);
    EXPECT_EQ(0, Material_CUSTOM_HasProperty(self.Ref(), tint));
    // All four components differ, so a swapped channel would fail the comparison. Around the
    // write, HasProperty goes from 0 to 1: setting a value is enough to add the property.
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f), read;
    Material_CUSTOM_INTERNAL_CALL_SetColor(self.Ref(), tint, &color);
    Material_CUSTOM_INTERNAL_CALL_GetColor(self.Ref(), tint, &read);
    EXPECT_EQ(color, read);
    EXPECT_EQ(1, Material_CUSTOM_HasProperty(self.Ref(), tint));

    Material_CUSTOM_EnableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    // Copied into a string because the next enable could change the text behind the pointer.
    const std::string once = material->GetShaderKeywords().c_str();
    Material_CUSTOM_EnableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    EXPECT_EQ(once, material->GetShaderKeywords().c_str()) << "a keyword it has changes nothing";
    Material_CUSTOM_DisableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    EXPECT_EQ(std::string::npos, std::string(material->GetShaderKeywords().c_str()).find("BURNT"));

    // Null is tried as the material itself and as the source of a copy; both go through
    // ThisMaterial. The copy stops at its source, before `self` would be bound again.
    EXPECT_EQ("", RaisedMessage([&] { Material_CUSTOM_SetFloat(nullptr, tint, 1.0f); }));
    EXPECT_EQ("",
              RaisedMessage([&] { Material_CUSTOM_Internal_CreateWithMaterial(self.Ref(), nullptr); }));
}
