#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/TextureID.h"

class FunctionTableGLES;

// A render surface of the OpenGL ES back end: the shared fields, then its GL storage. A
// surface with a texture identifier whose record has a GL texture renders into that
// texture; otherwise into its renderbuffer. The shared action bytes are the load hint
// (loadAction: 0 load, 1 clear, 2 don't care) and the discard request (storeAction: 1 the
// contents may be dropped when rendering to the surface ends).
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t renderbuffer;        // 0 none; the depth renderbuffer of a depth surface
    uint32_t formatIndex;         // GL format record, 0 none recorded
    uint32_t stencilRenderbuffer; // depth surfaces without packed depth-stencil, 0 none
};
static_assert(sizeof(RenderSurfaceGLES) == 44, "the device reports 44-byte render surfaces");

inline RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
inline const RenderSurfaceGLES* AsGLES(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}

// What the back end keeps per TextureID in TextureIdMap. The GL name is made lazily.
struct TextureRecordGLES
{
    uint32_t name = 0;           // GL texture, 0 not made yet
    uint64_t lastRandomWrite = 0; // barrier clock of the last random-write binding
    int32_t target = 2;          // TextureDimension used as GL target (2D, 3D, cube)
    int32_t renderTextureFormat = -1; // of a render texture's colour storage; -1 for other textures
};

// The record of an identifier, null when it has none (or the map is not initialised).
TextureRecordGLES* FindTextureRecordGLES(TextureID id);
// The record, inserted as {0, 0, 2D} when missing. The map must be initialised.
TextureRecordGLES& GetOrCreateTextureRecordGLES(TextureID id);
// Makes the record's GL texture (for target) when its name is 0; answers the name.
uint32_t GetOrCreateTextureNameGLES(FunctionTableGLES& gl, TextureRecordGLES& record, int32_t target);
// Removes the identifier's record and frees it; the GL texture is left alone.
void EraseTextureRecordGLES(TextureID id);
// Every record made through GetOrCreateTextureRecordGLES goes (the device is going; its
// GL textures go with the context).
void EraseAllTextureRecordsGLES();

// What the framebuffer code needs of the OpenGL ES device besides the blit's needs: the
// abstract device gives texture binding (SetTextures), texture deletion, identifiers and
// surface allocation; these are the device's own parts.
class FramebufferDeviceGLES : public BlitDeviceGLES
{
public:
    // Clears the bound target, honouring the device's colour and depth write masks.
    // flags: 1 colour, 2 depth, 4 stencil.
    virtual void ClearMasked(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil) = 0;
    // The list of surfaces whose mipmaps are regenerated once rendering into them ends.
    virtual void AddPendingMipmap(RenderSurfaceBase* surface) = 0;
    virtual void RemovePendingMipmap(RenderSurfaceBase* surface) = 0;
    virtual void GenerateMipsForPendingSurfaces() = 0;
    // Issues a memory barrier of the kind (the memory-barrier table's index) when a random
    // write to the texture (0: any) is still unsynchronised.
    virtual void IssuePendingBarrier(int32_t kind, TextureID texture) = 0;
};

// Memory-barrier kinds the framebuffer code issues.
enum FramebufferBarrierGLES : int32_t
{
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierFramebuffer = 9,
};
