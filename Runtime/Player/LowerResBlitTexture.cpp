/*
 * Takes this texture's ID off the device before the base teardown, which returns the ID to its
 * pool.
 */
#include "Runtime/Player/LowerResBlitTexture.h"

#include "Runtime/Graphics/GfxDevice.h"

LowerResBlitTexture::LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

void LowerResBlitTexture::PrepareForDestroy()
{
    if (GfxDevice* device = GetTextureDevice())
        device->UnregisterNativeTexture(GetTextureID());
    Texture::PrepareForDestroy();
}
