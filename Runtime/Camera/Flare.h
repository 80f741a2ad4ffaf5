#pragma once

// A lens flare: the quads a light's flare draws, cut from one atlas texture. The flare
// manager reads exactly these fields. Stored form, after the name:
//   "m_Elements"       array of elements: "imageIndex" (int), "position", "size" (float),
//                      "color" (ColorRGBA), "useLightColor", "rotate", "zoom", "fade"
//                      (UInt8 each)
//   "m_Texture"        PPtr<Texture>, the atlas
//   "m_TextureLayout"  int, how the atlas is divided (0 to 5)
//   "m_UseFog"         UInt8, padded to 4
// An element that names no cell of its layout (any element under a layout outside 0 to 5)
// or whose size or colour is not finite is dropped when the flare is loaded, with one
// warning naming the flare.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// One quad of a lens flare, laid out on the line from the flare through the view centre
// (position 0 at the flare, 1 at the centre).
struct FlareElement
{
    static const char* GetTypeName() { return "FlareElement"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 32;

    int32_t imageIndex = 0;
    float position = 0.0f;
    float size = 0.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t useLightColor = 0;
    uint8_t rotate = 0;
    uint8_t zoom = 0;
    uint8_t fade = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(imageIndex, "imageIndex");
        transfer.Transfer(position, "position");
        transfer.Transfer(size, "size");
        transfer.Transfer(color, "color");
        transfer.Transfer(useLightColor, "useLightColor");
        transfer.Transfer(rotate, "rotate");
        transfer.Transfer(zoom, "zoom");
        transfer.Transfer(fade, "fade");
        transfer.Align();
    }
};

class Flare : public NamedObject
{
    TALVO_OBJECT_CLASS(Flare, NamedObject, 305, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Flare(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;

    // Drops the elements the manager must not draw; answers how many went.
    int32_t DropUnusableElements();

    dynamic_array<FlareElement> elements;
    PPtr<Texture> texture;
    int32_t textureLayout = 0;
    uint8_t useFog = 0;
};

// The atlas cells of a layout: 0 two strips over a grid, 1 a large image, two strips and a
// grid, 2 to 5 square grids of 1, 4, 9 and 16 cells; 0 for any other layout.
int32_t GetFlareLayoutCellCount(int32_t textureLayout);
