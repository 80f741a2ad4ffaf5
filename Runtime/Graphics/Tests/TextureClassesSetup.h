#pragma once

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"

// The object model with the texture classes registered and initialised, as the start-up
// lists register them in the player; for the texture tests and the texture fuzz entry.
inline void InitializeTextureClassesForTests()
{
    InitializeObjectModel();
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                           &Texture::CleanupClass);
    RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RenderTexture::kClassID, &RegisterRenderTextureClass, &RenderTexture::InitializeClass,
                           nullptr, &RenderTexture::CleanupClass);
    RegisterClassCallbacks(Cubemap::kClassID, &RegisterCubemapClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Texture3D::kClassID, &RegisterTexture3DClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RunClassInitCallbacks();
}
