#pragma once

// The few calls the game makes on the UI framework's graphics (image sprite, raw image
// texture, graphic colour and material), made through the components' own managed methods
// by name, so the game's scripts hold plain component references.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Sprite.h"
#include "Managed/TalvoEngine/Texture.h"

namespace Game::ui
{
// Each raises System.NullReferenceException for a missing component and
// System.MissingMethodException when the component has no such member.
void SetSprite(TalvoEngine::Component* image, TalvoEngine::Sprite* sprite);
void SetTexture(TalvoEngine::Component* rawImage, TalvoEngine::Texture* texture);
TalvoEngine::Color GetColor(TalvoEngine::Component* graphic);
void SetColor(TalvoEngine::Component* graphic, TalvoEngine::Color color);
void MarkMaterialDirty(TalvoEngine::Component* graphic);
} // namespace Game::ui
