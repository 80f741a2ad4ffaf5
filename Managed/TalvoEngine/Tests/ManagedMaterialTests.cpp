// Materials by property name and ID, textures made and filled from scripts (mip-level
// sizes, defaults), and the set-up of a new render texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Material.h"
#include "Managed/TalvoEngine/QualitySettings.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// What the engine was asked, one line per call.
std::vector<std::string> g_MaterialCalls;

// Fixed IDs stand in for the engine's lookup: "_Color" is 11, "_MainTex" is 12 and any other name
// is 100 plus its length. "_Tint", "_Mask" and "_Size" have five characters each, so all three
// give 105; the "id" line logged before the call is what tells them apart.
int32_t PropertyIDFor(const std::string& name)
{
    return name == "_Color" ? 11 : name == "_MainTex" ? 12 : static_cast<int32_t>(100 + name.size());
}

// Replaces the material calls of the engine with stubs that append a line to g_MaterialCalls, so a
// test can compare what reached the engine, and in which order, with a list of strings.
class ManagedMaterial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is a namespace variable and would otherwise still hold the lines of the test
        // that ran before.
        g_MaterialCalls.clear();
        // The texture is set before the stubs that compare with it or return it can run. It is a
        // static member, so those lambdas can reach it without capturing the fixture.
        s_Texture = BoundWrapper<Texture2D>(-30);
        using PropertyToID = Stub<"TalvoEngine.Shader::PropertyToID(System.String)", int32_t(System::String*)>;
        // The lookup is logged as well as answered, so a wrapper that looks a name up twice, or
        // not at all, changes the log and fails its row.
        PropertyToID::Set(
            [](System::String* name)
            {
                std::string text = aot::StringToUTF8(name);
                g_MaterialCalls.push_back("id " + text);
                return PropertyIDFor(text);
            });
        // The colour comes by address. Only green is logged, with the six decimals of
        // std::to_string, so each SetColor row picks a green of its own to look for, such as 0.5
        // for "0.500000".
        Stub<"TalvoEngine.Material::INTERNAL_CALL_SetColor(TalvoEngine.Material,System.Int32,TalvoEngine.Color&)",
             void(Material*, int32_t, Color*)>::
            Set(
                [](Material*, int32_t id, Color* color)
                {
                    g_MaterialCalls.push_back("SetColor " + std::to_string(id) + " " + std::to_string(color->g));
                    color->g = -1.0f; // the caller's value is a copy
                });
        // The answer has a different value in red, green and blue, so a getter that mixed up
        // channels would not return the 0.25 or 0.125 its row expects.
        Stub<"TalvoEngine.Material::INTERNAL_CALL_GetColor(TalvoEngine.Material,System.Int32,TalvoEngine.Color&)",
             void(Material*, int32_t, Color*)>::
            Set(
                [](Material*, int32_t id, Color* out)
                {
                    // The output colour is read before it is written: the wrapper must hand over a
                    // cleared value, and red or alpha other than 0 turns the line into "dirty".
                    g_MaterialCalls.push_back("GetColor " + std::to_string(id) +
                                              (out->r == 0.0f && out->a == 0.0f ? " zeroed" : " dirty"));
                    *out = Color(0.5f, 0.25f, 0.125f, 1.0f);
                });
        // Textures are told apart by pointer: s_Texture logs as "texture" and whatever else
        // arrives logs as "null", which is what the row that passes nullptr expects.
        Stub<"TalvoEngine.Material::SetTexture(System.Int32,TalvoEngine.Texture)", void(Material*, int32_t, Texture*)>::
            Set(
                [](Material*, int32_t id, Texture* texture) {
                    g_MaterialCalls.push_back("SetTexture " + std::to_string(id) +
                                              (texture == s_Texture ? " texture" : " null"));
                });
        // Returns the fixture's texture, so the mainTexture row can check that the very same
        // wrapper comes back to the caller.
        Stub<"TalvoEngine.Material::GetTexture(System.Int32)", Texture*(Material*, int32_t)>::Set(
            [](Material*, int32_t id)
            {
                g_MaterialCalls.push_back("GetTexture " + std::to_string(id));
                return static_cast<Texture*>(s_Texture);
            });
        // Both SetFloat and SetInt end here. An integer 3 has become 3.0f by then and is logged as
        // "3.000000".
        Stub<"TalvoEngine.Material::SetFloat(System.Int32,System.Single)", void(Material*, int32_t, float)>::Set(
            [](Material*, int32_t id, float value)
            { g_MaterialCalls.push_back("SetFloat " + std::to_string(id) + " " + std::to_string(value)); });
        // Only ID 11 exists here, the one given to "_Color". That makes HasProperty("_Color") true
        // and HasProperty(12) false, so both answers pass through the wrapper. The managed Boolean
        // travels as an int32_t.
        Stub<"TalvoEngine.Material::HasProperty(System.Int32)", int32_t(Material*, int32_t)>::Set(
            [](Material*, int32_t id)
            {
                g_MaterialCalls.push_back("HasProperty " + std::to_string(id));
                return id == 11;
            });
        // Keywords go to the engine as strings. No property ID is involved, so their row has no
        // "id" line.
        Stub<"TalvoEngine.Material::EnableKeyword(System.String)", void(Material*, System::String*)>::Set(
            [](Material*, System::String* keyword)
            { g_MaterialCalls.push_back("Enable " + aot::StringToUTF8(keyword)); });
        Stub<"TalvoEngine.Material::DisableKeyword(System.String)", void(Material*, System::String*)>::Set(
            [](Material*, System::String* keyword)
            { g_MaterialCalls.push_back("Disable " + aot::StringToUTF8(keyword)); });
    }
    // Drops the static pointer so that it does not outlast the test that made the texture; SetUp
    // makes another for the next one.
    void TearDown() override { s_Texture = nullptr; }

    static inline Texture2D* s_Texture = nullptr;
};

// One row of the table: a member to call and the complete log it must leave.
struct MaterialCase
{
    // Printed when the row fails, since every row is checked by the same line of the test.
    const char* member;
    // A plain function pointer, so the lambdas in the table cannot capture anything. What they
    // need comes in as the material and the fixture's texture.
    void (*run)(Material*, Texture2D*);
    std::vector<std::string> calls;
};

// Makes a managed string from a literal. The rows call it inside their lambdas, so the strings are
// made when a row runs and not while the static table is being initialised.
System::String* Text(const char* text)
{
    return System::String::New(text);
}

// Every name form looks the name up once per call and then uses the ID form.
const MaterialCase kNamedMembers[] = {
    {"SetColor(name)",
     [](Material* m, Texture2D*) { m->SetColor(Text("_Tint"), Color(0.0f, 0.5f, 0.0f, 1.0f)); },
     {"id _Tint", "SetColor 105 0.500000"}},
    {"GetColor(name)",
     [](Material* m, Texture2D*) { EXPECT_EQ(m->GetColor(Text("_Tint")).g, 0.25f); },
     {"id _Tint", "GetColor 105 zeroed"}},
    {"color getter",
     [](Material* m, Texture2D*) { EXPECT_EQ(m->get_color().b, 0.125f); },
     {"id _Color", "GetColor 11 zeroed"}},
    {"color setter",
     [](Material* m, Texture2D*) { m->set_color(Color(1.0f, 0.75f, 0.0f, 1.0f)); },
     {"id _Color", "SetColor 11 0.750000"}},
    {"mainTexture",
     [](Material* m, Texture2D* t) { EXPECT_EQ(m->get_mainTexture(), t); },
     {"id _MainTex", "GetTexture 12"}},
    {"SetTexture(name)",
     [](Material* m, Texture2D* t) { m->SetTexture(Text("_Mask"), t); },
     {"id _Mask", "SetTexture 105 texture"}},
    {"SetTexture(name, null)",
     [](Material* m, Texture2D*) { m->SetTexture(Text("_Mask"), nullptr); },
     {"id _Mask", "SetTexture 105 null"}},
    {"GetTexture(name)", [](Material* m, Texture2D*) { m->GetTexture(Text("_Mask")); }, {"id _Mask", "GetTexture 105"}},
    {"SetFloat(name)",
     [](Material* m, Texture2D*) { m->SetFloat(Text("_Size"), 3.0f); },
     {"id _Size", "SetFloat 105 3.000000"}},
    // Integers are stored as floats: the same call as SetFloat.
    {"SetInt(name)",
     [](Material* m, Texture2D*) { m->SetInt(Text("_Size"), 3); },
     {"id _Size", "SetFloat 105 3.000000"}},
    {"HasProperty(name)",
     [](Material* m, Texture2D*) { EXPECT_TRUE(m->HasProperty(Text("_Color"))); },
     {"id _Color", "HasProperty 11"}},
    {"HasProperty(id)", [](Material* m, Texture2D*) { EXPECT_FALSE(m->HasProperty(12)); }, {"HasProperty 12"}},
    {"SetColor(id)",
     [](Material* m, Texture2D*) { m->SetColor(7, Color(0.0f, 0.25f, 0.0f)); },
     {"SetColor 7 0.250000"}},
    {"keywords",
     [](Material* m, Texture2D*)
     {
         // The same keyword is used for both calls, so only the "Enable" and "Disable" prefixes
         // and their order tell the two apart in the log.
         m->EnableKeyword(Text("GLOW_ON"));
         m->DisableKeyword(Text("GLOW_ON"));
     },
     {"Enable GLOW_ON", "Disable GLOW_ON"}},
};

// The width and height Internal_GetWidth/Internal_GetHeight answer.
int32_t g_TextureWidth = 0;
// Both sizes live at namespace scope so that stubs without captures can return them. A test that
// relies on them sets the pair itself, because the values stay from one test to the next.
int32_t g_TextureHeight = 0;

// The arguments of one full SetPixels call. The array is kept as a pointer, so the test compares
// identity and not contents.
struct PixelWrite
{
    int32_t x, y, width, height, miplevel;
    aot::Array<Color>* colors;
};
} // namespace

// The constructor has to pass the new wrapper first and the source second. The stub plays the
// engine's part by giving the new wrapper its instance ID while the constructor is still running.
TEST_F(ManagedMaterial, CopyConstructorBindsTheNewWrapperToACopyOfTheSource)
{
    Material* source = BoundWrapper<Material>(-2);
    Material* seenSelf = nullptr;
    Material* seenSource = nullptr;
    Stub<"TalvoEngine.Material::Internal_CreateWithMaterial(TalvoEngine.Material,TalvoEngine.Material)",
         void(Material*, Material*)>::
        Set(
            [&](Material* self, Material* from)
            {
                EXPECT_EQ(self->m_InstanceID, 0); // unbound until the engine binds it
                seenSelf = self;
                seenSource = from;
                // Binding is the engine's job: the constructor leaves the ID at 0, and
                // GetInstanceID returns -4 afterwards only because this call stored it.
                self->m_InstanceID = -4;
            });
    Material* copy = aot::New<Material>(source);
    EXPECT_EQ(seenSelf, copy);
    EXPECT_EQ(seenSource, source);
    EXPECT_EQ(copy->GetInstanceID(), -4);
}

// Runs every row of kNamedMembers on one material; the rows do not depend on each other, as the
// stubs keep no state but the log.
TEST_F(ManagedMaterial, NamesAreLookedUpOncePerCallAndUseTheIDForm)
{
    Material* material = BoundWrapper<Material>(-2);
    for (const MaterialCase& c : kNamedMembers)
    {
        // Leaves only the lines of this row in the log.
        g_MaterialCalls.clear();
        c.run(material, s_Texture);
        // The whole list is compared, so an extra, missing or reordered engine call fails the row,
        // not just a wrong argument.
        EXPECT_EQ(g_MaterialCalls, c.calls) << c.member;
    }
}

// Each constructor ends in the one Internal_Create call, with the parameters the caller left out
// filled in by the wrapper.
TEST(ManagedTexture2D, ConstructorsPassSizeFormatAndFlags)
{
    // The starting values differ from what the test expects: -1 for the flags and a non-null
    // native pointer. A 0 or null seen later must therefore have come through the call.
    struct Created
    {
        Texture2D* self = nullptr;
        int32_t width = 0, height = 0, mipmap = -1, linear = -1;
        TextureFormat format = static_cast<TextureFormat>(0);
        void* native = reinterpret_cast<void*>(1);
    } created;
    // Booleans arrive as int32_t and the native handle as intptr_t. The stub replaces the whole
    // record, so nothing from an earlier constructor is left in it.
    Stub<"TalvoEngine.Texture2D::Internal_Create(TalvoEngine.Texture2D,System.Int32,System.Int32,TalvoEngine."
         "TextureFormat,System.Boolean,System.Boolean,"
         "System.IntPtr)",
         void(Texture2D*, int32_t, int32_t, TextureFormat, int32_t, int32_t,
              intptr_t)>::Set([&](Texture2D* self, int32_t width, int32_t height, TextureFormat format, int32_t mipmap,
                                  int32_t linear, intptr_t native)
                              { created = Created{self, width, height, mipmap, linear, format, reinterpret_cast<void*>(native)}; });
    // With only a size given, the format is ARGB32, mipmaps are on, the texture is not linear and
    // there is no native texture to wrap.
    Texture2D* plain = aot::New<Texture2D>(64, 32);
    EXPECT_EQ(created.self, plain);
    EXPECT_EQ(created.width, 64);
    EXPECT_EQ(created.height, 32);
    EXPECT_EQ(created.format, TextureFormat::ARGB32);
    // The number is checked as well as the name, since the engine receives the enum's value and a
    // renumbered enum would still pass the line above.
    EXPECT_EQ(static_cast<int32_t>(created.format), 5);
    EXPECT_EQ(created.mipmap, 1);
    EXPECT_EQ(created.linear, 0);
    EXPECT_EQ(created.native, nullptr);

    // This form lets the caller choose format and mipmaps. It is tried with false and true to show
    // that the flag is passed on, while linear stays 0 both times.
    aot::New<Texture2D>(16, 8, TextureFormat::RGBA32, false);
    EXPECT_EQ(created.format, TextureFormat::RGBA32);
    EXPECT_EQ(created.mipmap, 0);
    EXPECT_EQ(created.linear, 0);
    aot::New<Texture2D>(16, 8, TextureFormat::RGB24, true);
    EXPECT_EQ(created.mipmap, 1);
    EXPECT_EQ(created.linear, 0);
}

// The form without a rectangle asks for the texture's size, shifts each side right by the mip
// level, raises the result to at least 1 and passes a block starting at 0, 0. For 100 by 6 at
// level 3 that is 100 >> 3 = 12 and 6 >> 3 = 0, so 12 by 1.
TEST(ManagedTexture2D, SetPixelsWritesTheWholeMipLevel)
{
    Stub<"TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)", int32_t(Texture*)>::Set(
        [](Texture*) { return g_TextureWidth; });
    Stub<"TalvoEngine.Texture::Internal_GetHeight(TalvoEngine.Texture)", int32_t(Texture*)>::Set(
        [](Texture*) { return g_TextureHeight; });
    PixelWrite write{};
    using SetPixels = Stub<"TalvoEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,"
                           "TalvoEngine.Color[],System.Int32)",
                           void(Texture2D*, int32_t, int32_t, int32_t, int32_t, aot::Array<Color>*, int32_t)>;
    SetPixels::Set([&](Texture2D*, int32_t x, int32_t y, int32_t w, int32_t h, aot::Array<Color>* colors, int32_t mip)
                   { write = PixelWrite{x, y, w, h, mip, colors}; });
    Texture2D* texture = BoundWrapper<Texture2D>(-2);
    // One array serves all cases, though their blocks run from 1 to 600 pixels. The wrapper does
    // not compare its length with the block; the pointer goes to the engine as it is.
    aot::Array<Color>* colors = aot::Array<Color>::New(12);

    struct Case
    {
        // The size the texture reports and the level asked for, followed by the block the wrapper
        // must work out from them.
        int32_t width, height, miplevel;
        int32_t blockWidth, blockHeight;
    };
    // Level 33 acts as a shift by 1, so 100 by 6 becomes 50 by 3. Level -1 shifts by 31, which
    // leaves 0 on both sides and then 1 by 1. In both cases the engine still gets the level the
    // caller gave.
    const Case cases[] = {
        {100, 6, 0, 100, 6}, {100, 6, 3, 12, 1}, // 6 >> 3 is 0, raised to 1
        {100, 6, 33, 50, 3},                     // the shift is taken modulo 32; the level passes unchanged
        {100, 6, -1, 1, 1},                      // -1 & 31 is 31
        {1, 1, 5, 1, 1},
    };
    for (const Case& c : cases)
    {
        g_TextureWidth = c.width;
        g_TextureHeight = c.height;
        // Resets the record to values no case expects, so a call that never arrives cannot pass on
        // the previous results. The level uses -99 because -1 is itself one of the cases.
        write = PixelWrite{-1, -1, -1, -1, -99, nullptr};
        texture->SetPixels(colors, c.miplevel);
        std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " level " + std::to_string(c.miplevel);
        EXPECT_EQ(write.x, 0) << label;
        EXPECT_EQ(write.y, 0) << label;
        EXPECT_EQ(write.width, c.blockWidth) << label;
        EXPECT_EQ(write.height, c.blockHeight) << label;
        EXPECT_EQ(write.miplevel, c.miplevel) << label;
        EXPECT_EQ(write.colors, colors) << label;
    }

    // Without a level the wrapper uses 0, and the block is the full 8 by 4.
    g_TextureWidth = 8;
    g_TextureHeight = 4;
    texture->SetPixels(colors);
    EXPECT_EQ(write.width, 8);
    EXPECT_EQ(write.height, 4);
    EXPECT_EQ(write.miplevel, 0);
}

// Each short overload is called with its optional arguments left out, and the stub for the full
// form records what the wrapper put in their place.
TEST(ManagedTexture2D, ShortFormsPassTheirDefaults)
{
    Texture2D* texture = BoundWrapper<Texture2D>(-2);
    int32_t flagA = -1, flagB = -1;
    // The result depends on the length of the data, 3 bytes or not, so the test sees both true and
    // false come back through the int32_t that carries the Boolean.
    Stub<"TalvoEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)", int32_t(Texture2D*, aot::Array<uint8_t>*, int32_t)>::
        Set(
            [&](Texture2D*, aot::Array<uint8_t>* data, int32_t markNonReadable)
            {
                flagA = markNonReadable;
                return data != nullptr && data->Length() == 3;
            });
    // Leaving the flag out passes 0, so the texture stays readable by default; the next call
    // passes true and the engine sees 1.
    EXPECT_TRUE(texture->LoadImage(aot::Array<uint8_t>::New(3)));
    EXPECT_EQ(flagA, 0);
    EXPECT_FALSE(texture->LoadImage(aot::Array<uint8_t>::New(2), true));
    EXPECT_EQ(flagA, 1);

    Stub<"TalvoEngine.Texture2D::Apply(System.Boolean,System.Boolean)", void(Texture2D*, int32_t, int32_t)>::Set(
        [&](Texture2D*, int32_t mips, int32_t unreadable)
        {
            flagA = mips;
            flagB = unreadable;
        });
    // Apply without arguments updates the mipmaps and keeps the texture readable: 1 and 0.
    texture->Apply();
    EXPECT_EQ(flagA, 1);
    EXPECT_EQ(flagB, 0);

    Rect seen;
    int32_t destX = 0, destY = 0;
    Stub<"TalvoEngine.Texture2D::INTERNAL_CALL_ReadPixels(TalvoEngine.Texture2D,TalvoEngine.Rect&,System.Int32,System."
         "Int32,System.Boolean)",
         void(Texture2D*, Rect*, int32_t, int32_t, int32_t)>::
        Set(
            [&](Texture2D*, Rect* source, int32_t x, int32_t y, int32_t recalculate)
            {
                // The rectangle is passed by address, so its contents are copied here instead of
                // keeping a pointer that is only meant for the duration of the call.
                seen = *source;
                destX = x;
                destY = y;
                flagA = recalculate;
            });
    // The fourth argument is left out and arrives as 1, so mipmaps are recalculated by default.
    // Four different numbers in the rectangle and 5 and 6 for the target keep swapped arguments
    // from going unnoticed.
    texture->ReadPixels(Rect(1.0f, 2.0f, 30.0f, 40.0f), 5, 6);
    EXPECT_EQ(seen.get_width(), 30.0f);
    EXPECT_EQ(destX, 5);
    EXPECT_EQ(destY, 6);
    EXPECT_EQ(flagA, 1);

    bool zeroedOut = false;
    Stub<"TalvoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(TalvoEngine.Texture2D,System.Single,System.Single,"
         "TalvoEngine.Color&)",
         void(Texture2D*, float, float, Color*)>::
        Set(
            [&](Texture2D*, float u, float v, Color* out)
            {
                // Checked before the stub writes its answer: the wrapper must clear all four
                // channels of the colour it hands over.
                zeroedOut = out->r == 0.0f && out->g == 0.0f && out->b == 0.0f && out->a == 0.0f;
                *out = Color(u, v, 0.0f, 1.0f);
            });
    // The stub returns u as red and v as green, so the two checks below also show that the
    // coordinates kept their order.
    Color sample = texture->GetPixelBilinear(0.25f, 0.75f);
    EXPECT_TRUE(zeroedOut);
    EXPECT_EQ(sample.r, 0.25f);
    EXPECT_EQ(sample.g, 0.75f);

    // Made outside the stub so that the test can check that EncodeToPNG returns the engine's own
    // array and not a copy.
    aot::Array<uint8_t>* png = aot::Array<uint8_t>::New(8);
    Stub<"TalvoEngine.Texture2D::EncodeToPNG()", aot::Array<uint8_t>*(Texture2D*)>::Set([&](Texture2D*)
                                                                                        { return png; });
    EXPECT_EQ(texture->EncodeToPNG(), png);
    // A static property: the stub has no parameter for an instance.
    Stub<"TalvoEngine.Texture2D::get_whiteTexture()", Texture2D*()>::Set([&] { return texture; });
    EXPECT_EQ(Texture2D::get_whiteTexture(), texture);
}

// A plain texture cannot be resized through its properties. Both setters raise a managed
// exception, and the getters, which ask the engine, still give 32 and 16.
TEST(ManagedTexture2D, SizeSettersRaiseAndChangeNothing)
{
    Texture2D* texture = BoundWrapper<Texture2D>(-2);
    g_TextureWidth = 32;
    g_TextureHeight = 16;
    Stub<"TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)", int32_t(Texture*)>::Set(
        [](Texture*) { return g_TextureWidth; });
    Stub<"TalvoEngine.Texture::Internal_GetHeight(TalvoEngine.Texture)", int32_t(Texture*)>::Set(
        [](Texture*) { return g_TextureHeight; });
    EXPECT_EQ(RaisedClass([&] { texture->set_width(8); }), "System.NotSupportedException");
    EXPECT_EQ(RaisedClass([&] { texture->set_height(8); }), "System.NotSupportedException");
    EXPECT_EQ(texture->get_width(), 32);
    EXPECT_EQ(texture->get_height(), 16);
}

// The constructor is a fixed sequence of engine calls, and each stub adds a line to one shared
// list so that the order itself can be compared.
TEST(ManagedRenderTexture, ConstructorSetsUpInOrderWithTheColourSpaceOfThePlayer)
{
    std::vector<std::string> calls;
    // Set by the create stub, which therefore has to run first; the width stub checks that it is
    // given the same wrapper.
    RenderTexture* expected = nullptr;
    int32_t colorSpace = 0;
    Stub<"TalvoEngine.RenderTexture::Internal_CreateRenderTexture(TalvoEngine.RenderTexture)", void(RenderTexture*)>::
        Set(
            [&](RenderTexture* self)
            {
                expected = self;
                calls.push_back("create");
            });
    Stub<"TalvoEngine.RenderTexture::Internal_SetWidth(TalvoEngine.RenderTexture,System.Int32)",
         void(RenderTexture*, int32_t)>::
        Set(
            [&](RenderTexture* self, int32_t width)
            {
                EXPECT_EQ(self, expected);
                calls.push_back("width " + std::to_string(width));
            });
    Stub<"TalvoEngine.RenderTexture::Internal_SetHeight(TalvoEngine.RenderTexture,System.Int32)",
         void(RenderTexture*, int32_t)>::Set([&](RenderTexture*, int32_t height)
                                             { calls.push_back("height " + std::to_string(height)); });
    Stub<"TalvoEngine.RenderTexture::set_depth(System.Int32)", void(RenderTexture*, int32_t)>::Set(
        [&](RenderTexture*, int32_t depth) { calls.push_back("depth " + std::to_string(depth)); });
    // Logs the number the engine receives. RenderTextureFormat::Default goes through unresolved as
    // 7.
    Stub<"TalvoEngine.RenderTexture::set_format(TalvoEngine.RenderTextureFormat)",
         void(RenderTexture*, RenderTextureFormat)>::
        Set([&](RenderTexture*, RenderTextureFormat format)
            { calls.push_back("format " + std::to_string(static_cast<int32_t>(format))); });
    Stub<"TalvoEngine.RenderTexture::Internal_SetSRGBReadWrite(TalvoEngine.RenderTexture,System.Boolean)",
         void(RenderTexture*, int32_t)>::Set([&](RenderTexture*, int32_t sRGB)
                                             { calls.push_back("sRGB " + std::to_string(sRGB)); });
    // The question is logged like the setters, which pins it between the format and the sRGB flag
    // that is derived from it.
    Stub<"TalvoEngine.QualitySettings::get_activeColorSpace()", int32_t()>::Set(
        [&]
        {
            calls.push_back("colour space");
            return colorSpace;
        });
    using Create =
        Stub<"TalvoEngine.RenderTexture::INTERNAL_CALL_Create(TalvoEngine.RenderTexture)", int32_t(RenderTexture*)>;
    // Only Create::Calls() matters for the constructor; the returned true is for the explicit
    // Create call at the end.
    Create::Set([](RenderTexture*) { return true; });

    // Linear rendering marks the texture for sRGB reads and writes; gamma does not.
    for (int32_t space : {1, 0})
    {
        // Each round compares a complete sequence, so the lines of the previous texture must go
        // first.
        calls.clear();
        colorSpace = space;
        RenderTexture* texture = aot::New<RenderTexture>(256, 128, 24, RenderTextureFormat::Default);
        EXPECT_EQ(texture, expected);
        std::vector<std::string> order = {"create",
                                          "width 256",
                                          "height 128",
                                          "depth 24",
                                          "format 7",
                                          "colour space",
                                          "sRGB " + std::to_string(space)};
        EXPECT_EQ(calls, order);
    }
    // The surfaces are made only when asked.
    EXPECT_EQ(Create::Calls(), 0);
    // At this point expected is the texture of the second round, and its explicit Create is the
    // first call the stub counts.
    EXPECT_TRUE(expected->Create());
    EXPECT_EQ(Create::Calls(), 1);
}

// A render texture can be resized, unlike a plain one. The setters and getters share the locals
// width and height, so a value read back must have gone through the render texture's own engine
// calls both ways.
TEST(ManagedRenderTexture, SizeWorksThroughItsOwnCalls)
{
    RenderTexture* texture = BoundWrapper<RenderTexture>(-2);
    int32_t width = 0, height = 0, antiAliasing = 0;
    Stub<"TalvoEngine.RenderTexture::Internal_SetWidth(TalvoEngine.RenderTexture,System.Int32)",
         void(RenderTexture*, int32_t)>::Set([&](RenderTexture*, int32_t value) { width = value; });
    Stub<"TalvoEngine.RenderTexture::Internal_SetHeight(TalvoEngine.RenderTexture,System.Int32)",
         void(RenderTexture*, int32_t)>::Set([&](RenderTexture*, int32_t value) { height = value; });
    Stub<"TalvoEngine.RenderTexture::Internal_GetWidth(TalvoEngine.RenderTexture)", int32_t(RenderTexture*)>::Set(
        [&](RenderTexture*) { return width; });
    Stub<"TalvoEngine.RenderTexture::Internal_GetHeight(TalvoEngine.RenderTexture)", int32_t(RenderTexture*)>::Set(
        [&](RenderTexture*) { return height; });
    Stub<"TalvoEngine.RenderTexture::set_antiAliasing(System.Int32)", void(RenderTexture*, int32_t)>::Set(
        [&](RenderTexture*, int32_t value) { antiAliasing = value; });
    // Through the base class, as any texture.
    Texture* asTexture = texture;
    // The calls are made on a Texture pointer but must reach the RenderTexture versions. If they
    // stayed in the base class, the setters would raise as they do for a Texture2D.
    asTexture->set_width(300);
    asTexture->set_height(200);
    EXPECT_EQ(asTexture->get_width(), 300);
    EXPECT_EQ(asTexture->get_height(), 200);
    texture->set_antiAliasing(4);
    EXPECT_EQ(antiAliasing, 4);
}
