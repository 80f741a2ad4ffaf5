// Sprites: creation defaults, the value-type getters, the sprite renderer's colour and
// what the UI reads through the data utility.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/Sprite.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Both helpers compare exactly, so a NaN or a tiny leftover in one component gives false, while
// negative zero still counts as zero.
bool IsZeroVector4(const Vector4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f;
}
bool IsZeroRect(const Rect& r)
{
    return r.m_XMin == 0.0f && r.m_YMin == 0.0f && r.m_Width == 0.0f && r.m_Height == 0.0f;
}
} // namespace

TEST(ManagedSprite, CreatePassesItsDefaults)
{
    // The fields start at values other than the ones expected below, such as extrude 99 against 0,
    // pixelsPerUnit 0 against 100 and a border of ones against zeros. A stub that never ran
    // therefore cannot satisfy the checks.
    struct Request
    {
        Texture2D* texture = nullptr;
        Rect rect;
        Vector2 pivot;
        float pixelsPerUnit = 0.0f;
        uint32_t extrude = 99;
        SpriteMeshType meshType = SpriteMeshType::Quad;
        Vector4 border{1.0f, 1.0f, 1.0f, 1.0f};
    } request;
    Sprite* made = BoundWrapper<Sprite>(-8);
    // The key spells out the whole managed signature. Structures passed by reference arrive as
    // pointers and the mesh type as a plain int32_t, which is why the lambda casts it back.
    Stub<"TalvoEngine.Sprite::INTERNAL_CALL_Create(TalvoEngine.Texture2D,TalvoEngine.Rect&,TalvoEngine.Vector2&,System."
         "Single,System.UInt32,"
         "TalvoEngine.SpriteMeshType,TalvoEngine.Vector4&)",
         Sprite*(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*)>::
        Set(
            [&](Texture2D* texture, Rect* rect, Vector2* pivot, float pixelsPerUnit, uint32_t extrude,
                int32_t meshType, Vector4* border)
            {
                // The structures are copied while the call runs. The pointers refer to storage of
                // the calling side, and the checks read request only after Create has returned.
                request = Request{texture, *rect, *pivot, pixelsPerUnit, extrude, static_cast<SpriteMeshType>(meshType),
                                  *border};
                // A null texture gets a null answer, which the last expectation compares with. The
                // non-null branch returns one known wrapper, so the first expectation can test
                // identity.
                return texture != nullptr ? made : nullptr;
            });
    Texture2D* texture = BoundWrapper<Texture2D>(-2);
    // Only texture, rect and pivot are given here. The 100 pixels per unit, extrude 0, mesh type 1
    // and zero border checked below must come from Create's defaults.
    EXPECT_EQ(Sprite::Create(texture, Rect(0.0f, 0.0f, 64.0f, 32.0f), Vector2(0.5f, 0.25f)), made);
    EXPECT_EQ(request.texture, texture);
    EXPECT_EQ(request.rect.get_width(), 64.0f);
    EXPECT_EQ(request.rect.get_height(), 32.0f);
    EXPECT_EQ(request.pivot.y, 0.25f);
    EXPECT_EQ(request.pixelsPerUnit, 100.0f);
    EXPECT_EQ(request.extrude, 0u);
    EXPECT_EQ(static_cast<uint32_t>(request.meshType), 1u);
    EXPECT_TRUE(IsZeroVector4(request.border));
    EXPECT_EQ(Sprite::Create(nullptr, Rect(0.0f, 0.0f, 1.0f, 1.0f), Vector2()), nullptr);
}

TEST(ManagedSprite, GettersHandOverZeroedLocals)
{
    Sprite* sprite = BoundWrapper<Sprite>(-2);
    // Counts the stubs that found their out structure already zeroed. An engine function may leave
    // the result untouched, so a getter handing over an uninitialised local would return garbage;
    // here it would leave the count below 3.
    int zeroedCount = 0;
    Stub<"TalvoEngine.Sprite::INTERNAL_get_rect(TalvoEngine.Rect&)", void(Sprite*, Rect*)>::Set(
        [&](Sprite* self, Rect* out)
        {
            EXPECT_EQ(self, sprite);
            // The check has to come before the write, since the next statement overwrites the same
            // storage. The bool adds 0 or 1.
            zeroedCount += IsZeroRect(*out);
            *out = Rect(1.0f, 2.0f, 3.0f, 4.0f);
        });
    Stub<"TalvoEngine.Sprite::INTERNAL_get_textureRect(TalvoEngine.Rect&)", void(Sprite*, Rect*)>::Set(
        [&](Sprite*, Rect* out)
        {
            zeroedCount += IsZeroRect(*out);
            *out = Rect(5.0f, 6.0f, 7.0f, 8.0f);
        });
    Stub<"TalvoEngine.Sprite::INTERNAL_get_border(TalvoEngine.Vector4&)", void(Sprite*, Vector4*)>::Set(
        [&](Sprite*, Vector4* out)
        {
            zeroedCount += IsZeroVector4(*out);
            *out = Vector4(1.0f, 2.0f, 3.0f, 4.0f);
        });
    Stub<"TalvoEngine.Sprite::get_pixelsPerUnit()", float(Sprite*)>::Set([](Sprite*) { return 100.0f; });
    Texture2D* texture = BoundWrapper<Texture2D>(-4);
    Stub<"TalvoEngine.Sprite::get_texture()", Texture2D*(Sprite*)>::Set([&](Sprite*) { return texture; });

    // Each expected number picks one component of what the stub wrote: Rect(1, 2, 3, 4) is x, y,
    // width, height, so the height is 4.
    EXPECT_EQ(sprite->get_rect().get_height(), 4.0f);
    EXPECT_EQ(sprite->get_textureRect().get_x(), 5.0f);
    EXPECT_EQ(sprite->get_border().z, 3.0f);
    // Three getters return through an out structure and each has run once by now. Another call to
    // one of them above this line would raise the count.
    EXPECT_EQ(zeroedCount, 3);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 100.0f);
    EXPECT_EQ(sprite->get_texture(), texture);

    // The engine's refusal reaches the caller.
    Stub<"TalvoEngine.Sprite::INTERNAL_get_textureRect(TalvoEngine.Rect&)", void(Sprite*, Rect*)>::Set(
        [](Sprite*, Rect*) {
            // The exception starts inside the engine call and has to unwind through
            // get_textureRect without being swallowed or replaced.
            aot::RaiseByName("System", "ArgumentException", "Sprite is not rectangle-packed. TextureRect is invalid.");
        });
    // RaisedClass returns "nothing" when the body completes normally, so a getter that hid the
    // failure would show up as a string mismatch.
    EXPECT_EQ(RaisedClass([&] { sprite->get_textureRect(); }), "System.ArgumentException");
}

TEST(ManagedSprite, DataUtilityPassesTheSpriteAndAZeroedResult)
{
    Sprite* sprite = BoundWrapper<Sprite>(-2);
    int zeroedCount = 0;
    using Uv = void(Sprite*, Vector4*);
    // The utility methods are static on the managed side, so the sprite arrives as an ordinary
    // first argument.
    Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)", Uv>::Set(
        [&](Sprite* s, Vector4* out)
        {
            EXPECT_EQ(s, sprite);
            zeroedCount += IsZeroVector4(*out);
            *out = Vector4(0.1f, 0.1f, 0.9f, 0.9f);
        });
    Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)", Uv>::Set(
        [&](Sprite*, Vector4* out)
        {
            zeroedCount += IsZeroVector4(*out);
            *out = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
        });
    // This stub leaves the result alone. The zero padding expected below is then the caller's own
    // zeroed local coming back unchanged.
    Stub<"TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(TalvoEngine.Sprite,TalvoEngine.Vector4&)", Uv>::Set(
        [&](Sprite*, Vector4* out) { zeroedCount += IsZeroVector4(*out); });
    Stub<"TalvoEngine.Sprites.DataUtility::Internal_GetMinSize(TalvoEngine.Sprite,TalvoEngine.Vector2&)",
         void(Sprite*, Vector2*)>::
        Set(
            [&](Sprite*, Vector2* out)
            {
                // && binds tighter than +=, so one is added only when both components are zero.
                zeroedCount += out->x == 0.0f && out->y == 0.0f;
                *out = Vector2(12.0f, 8.0f);
            });
    EXPECT_EQ(Sprites::DataUtility::GetInnerUV(sprite).z, 0.9f);
    EXPECT_EQ(Sprites::DataUtility::GetOuterUV(sprite).w, 1.0f);
    EXPECT_TRUE(IsZeroVector4(Sprites::DataUtility::GetPadding(sprite)));
    EXPECT_EQ(Sprites::DataUtility::GetMinSize(sprite).x, 12.0f);
    EXPECT_EQ(zeroedCount, 4);
    // Looking the class up by image, namespace and name must give the same class object as
    // StaticClass, which also covers its registration in the nested namespace.
    EXPECT_EQ(aot::ClassFromName(aot::FindImage("TalvoEngine.dll"), "TalvoEngine.Sprites", "DataUtility"),
              Sprites::DataUtility::StaticClass());
}

TEST(ManagedSprite, RendererColourIsACopy)
{
    SpriteRenderer* renderer = BoundWrapper<SpriteRenderer>(-2);
    Color stored;
    Stub<"TalvoEngine.SpriteRenderer::INTERNAL_set_color(TalvoEngine.Color&)", void(SpriteRenderer*, Color*)>::Set(
        [&](SpriteRenderer* self, Color* value)
        {
            EXPECT_EQ(self, renderer);
            stored = *value;
            // Writing through the pointer after the copy exposes aliasing. If set_color passed on
            // the address of the caller's colour, tint.a would read 0 below instead of 0.8.
            value->a = 0.0f;
        });
    Color tint(0.2f, 0.4f, 0.6f, 0.8f);
    renderer->set_color(tint);
    EXPECT_EQ(stored.b, 0.6f);
    EXPECT_EQ(tint.a, 0.8f);
}
