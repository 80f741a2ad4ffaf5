/*
 * Feeds arbitrary bytes to the sprite's read path, then makes the calls that depend on what was
 * read. Initialization has to run before the first input, because it registers the class and
 * builds the texture and type tree that all inputs share. Each input creates and destroys its own
 * sprite.
 */
#include "Runtime/Sprites/Tests/Fuzz/SpriteFuzzTarget.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Sprites/Sprite.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gSpriteFuzzTree = nullptr;
Texture2D* gSpriteFuzzTexture = nullptr;

Sprite* NewFuzzSprite()
{
    return static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void SpriteFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeTextureClassesForTests();
    // Static, because the device is handed over by address and has to outlive this call.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().npotSupport = 2;
    RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    gSpriteFuzzTexture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    gSpriteFuzzTexture->InitTexture(8, 4, kTexFormatRGBA32);
    // This sprite only supplies the field layout for the tree.
    Sprite* sprite = NewFuzzSprite();
    gSpriteFuzzTree = new TypeTree();
    BuildObjectTypeTree(*sprite, *gSpriteFuzzTree, 0);
    DestroyObject(sprite);
}

int SpriteFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Sprite* sprite = NewFuzzSprite();
    // Bit 1 wins over bit 0: 2 and 3 both read through the tree, 1 reads swapped, 0 plain.
    if ((reader & 2) != 0)
        ReadFieldsWithTree(*sprite, *gSpriteFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*sprite, bytes);
    else
        ReadFields<StreamReadTransfer>(*sprite, bytes);
    // Replaces whatever reference the bytes held, so that the UV update has a texture to work
    // with.
    sprite->GetRenderData().texture = gSpriteFuzzTexture;
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    sprite->GetBounds(Vector2f::zero, true, true);
    sprite->GetOuterUV();
    sprite->GetInnerUV();
    sprite->GetPadding();
    WriteFields(*sprite);
    DestroyObject(sprite);
    return 0;
}
