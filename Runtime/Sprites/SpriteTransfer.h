/*
 * Streams a sprite in its stored order, with one template serving every kind of transfer. The
 * sprite's own fields come first and the render data is nested after them; a remapping transfer
 * skips the plain values and the mesh and goes straight to the texture references.
 */
#pragma once

// The stored form of Sprite; included where Sprite::Transfer is instantiated.
#include "Runtime/Sprites/Sprite.h"

template <class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    if constexpr (TransferFunction::IsRemapping())
        return;
    // A read fills the arrays in place, so a mesh still held by a renderer has to be swapped for a
    // private copy first.
    UnshareData();
    SharedSpriteRenderData* data = GetSharedData();
    transfer.Transfer(data->vertices, "vertices");
    transfer.Transfer(data->indices, "indices");
    // Three 16-bit indices take six bytes, so the list can end off a word boundary.
    transfer.Align();
    SpriteStoredRect storedRect{textureRect};
    transfer.Transfer(storedRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

template <class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_RD, "m_RD");
        return;
    }
    SpriteStoredRect storedRect{m_Rect};
    transfer.Transfer(storedRect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();

    // Runs last because the mesh check compares both arrays.
    if constexpr (TransferFunction::IsReading())
        CheckStoredValues();
}
