// The device's ES 3.1 side: random-write targets of pixel shaders. Without compute shaders
// every operation here does nothing.
#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// False (and the warning) for an index no slot has; the unsigned compare also refuses
// negative ones.
bool IsRandomWriteIndex(int32_t index)
{
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(GLESDeviceState::kRandomWriteTargets))
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}
} // namespace

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (!GetGraphicsCaps().hasComputeShaders || !IsRandomWriteIndex(index))
        return;
    m_State.randomWriteHighest = std::max(m_State.randomWriteHighest, index);
    m_State.randomWriteTextures[index] = texture;
    m_State.randomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    if (!GetGraphicsCaps().hasComputeShaders || !IsRandomWriteIndex(index))
        return;
    m_State.randomWriteHighest = std::max(m_State.randomWriteHighest, index);
    m_State.randomWriteBuffers[index] = buffer;
    m_State.randomWriteTextures[index] = TextureID();
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t i = 0; i <= m_State.randomWriteHighest && i < GLESDeviceState::kRandomWriteTargets; ++i)
    {
        m_State.randomWriteTextures[i] = TextureID();
        m_State.randomWriteBuffers[i] = 0;
    }
    m_State.randomWriteHighest = -1;
}

bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_State.randomWriteHighest != -1;
}
