#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Sprites/Sprite.h"

namespace sprite_test
{
// The texture fixture (recording device, texture classes) with the sprite class too.
class SpriteTest : public texture_test::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
    }

    static Sprite* NewSprite(const char* name = "sprite")
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->SetName(name);
        return sprite;
    }

    // An RGBA32 texture whose pixels inside [x0, x1) x [y0, y1) are opaque white and
    // transparent elsewhere (rows bottom-up, as textures store them).
    static Texture2D* NewShapeTexture(int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        Texture2D* texture = NewTexture2D("shape");
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        uint8_t* pixels = texture->GetSharedTextureData()->GetData();
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
                const bool solid = x >= x0 && x < x1 && y >= y0 && y < y1;
                p[0] = p[1] = p[2] = 255;
                p[3] = solid ? 255 : 0;
            }
        }
        return texture;
    }

    static const SharedSpriteRenderData& Mesh(Sprite& sprite) { return *sprite.GetRenderData().GetSharedData(); }
    static std::vector<uint16_t> Indices(Sprite& sprite)
    {
        const dynamic_array<uint16_t>& indices = Mesh(sprite).indices;
        return std::vector<uint16_t>(indices.begin(), indices.end());
    }
};
} // namespace sprite_test
