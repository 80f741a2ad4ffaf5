/*
 * Loads a lens flare and removes the elements that cannot be drawn. After the fields are read,
 * AwakeAfterLoad filters the element array against the cell count of the flare's layout and warns
 * if elements went.
 */
#include "Runtime/Camera/Flare.h"

#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace
{
bool IsFiniteColour(const ColorRGBAf& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
} // namespace

// The counts must agree with GetAtlasCell in FlareManager.cpp, which does not limit an image index
// from above. Layout 1 has 1 + 2 + 8 = 11 cells.
int32_t GetFlareLayoutCellCount(int32_t textureLayout)
{
    switch (textureLayout)
    {
    case 0: return 5;  // one wide image over a 2 x 2 grid
    case 1: return 11; // one large image, two strips, a 2 x 4 grid
    case 2: return 1;
    case 3: return 4;
    case 4: return 9;
    case 5: return 16;
    default: return 0;
    }
}

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), elements(kMemRenderer) {}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(elements, "m_Elements");
    transfer.Transfer(texture, "m_Texture");
    transfer.Transfer(textureLayout, "m_TextureLayout");
    transfer.Transfer(useFog, "m_UseFog");
    transfer.Align();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Flare)

void Flare::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (const int32_t dropped = DropUnusableElements())
        WarningString(FormatString("The lens flare '%s' has %d elements it cannot draw; they are left out.",
                                   GetName(), dropped));
}

int32_t Flare::DropUnusableElements()
{
    const int32_t cells = GetFlareLayoutCellCount(textureLayout);
    size_t kept = 0;
    // Compacts in place and keeps the order: kept never passes i, so no unread element is
    // overwritten. With layout 3 (4 cells) and images 0, 7 and 3, the 7 goes, two elements stay
    // and the answer is 1.
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const FlareElement& element = elements[i];
        const bool usable = element.imageIndex >= 0 && element.imageIndex < cells && std::isfinite(element.size) &&
                            std::isfinite(element.position) && IsFiniteColour(element.color);
        if (usable)
            elements[kept++] = element;
    }
    const int32_t dropped = static_cast<int32_t>(elements.size() - kept);
    elements.resize(kept);
    return dropped;
}
