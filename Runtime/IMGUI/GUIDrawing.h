#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

class Object;
class Texture;
class Texture2D;
namespace Talvo
{
class Material;
}
namespace TextRendering
{
class Font;
class TextMeshGenerator;
}

namespace IMGUI
{
// The GUI materials, made on first request from the built-in shaders (null without them);
// the first one made also makes the clip texture.
Talvo::Material* GetGUIBlitMaterial();
Talvo::Material* GetGUIClipMaterial();
Talvo::Material* GetGUIClipTextMaterial();
// 16 x 16 alpha, opaque inside a one-pixel transparent border; null before the first material.
Texture2D* GetGUIClipTexture();

// The matrix that maps a rectangle onto the opaque part of the clip texture.
Matrix4x4f CalcGUIClipTextureMatrix(const Rectf& rect);
// Drawing from now on is confined to rect (GUI coordinates of the device's current view).
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();

// A texture over rect with unstretched borders, tinted, through the clip material.
void DrawGUIClippedTexture(const Rectf& rect, Texture* texture, int32_t left, int32_t right, int32_t top,
                           int32_t bottom, const ColorRGBAf& color);
// A laid-out text with its origin at the given point, through the clip-text material.
void DrawGUIText(TextRendering::TextMeshGenerator& generator, TextRendering::Font* font, float originX,
                 float originY, const ColorRGBAf& color);

// The device set up to draw GUI coordinates of a screen of that size (viewport, y-down
// projection, identity view).
void LoadGUIPixelMatrix(float width, float height);

// The skin scripts get when they set none: the built-in skin asset, or 0 when the
// built-in resources hold none.
int32_t GetDefaultGUISkinInstanceID();

// Installs the repaint set-up of clip entries; removes it with false.
void InstallGUIClipDeviceSetup(bool install);

// Tests watch every textured rectangle drawn (before the material is needed); null stops.
using GUITextureDrawWatcher = void (*)(const Rectf& rect, Texture* texture, const ColorRGBAf& color, void* user);
void SetGUITextureDrawWatcherForTesting(GUITextureDrawWatcher watcher, void* user);

// Tests hand in the three shaders (baked) instead of the built-in resources.
void SetGUIShadersForTesting(Object* blit, Object* clip, Object* clipText);
// Drops the materials and the clip texture (module shutdown).
void ReleaseGUIDrawingResources();
} // namespace IMGUI
