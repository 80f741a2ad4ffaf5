/*
 * Records rendering commands into one packed byte stream and later plays that stream back against
 * the graphics device. A recording method appends a 32-bit command kind and then its operands, and
 * Execute reads them back with the same widths, order and alignment, so the two sides must be
 * changed together. Objects are stored as IDs, built-in types or names and looked up during
 * playback, so a missing object skips its command. Textures acquired in playback belong to the
 * buffer until a release command or ReleaseTemporaryTextures hands them to the pool.
 * CommandBufferEventLists keeps reference-counted buffers per event and runs them in list order.
 */
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"

// The arguments are the failing kind, the last kind that completed, and the buffer's name. Both
// kinds are passed as signed integers, so the 0xFFFFFFFF used for a truncated kind prints as -1.
const char* const kUnknownRenderCommandError = "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s";
const char* const kTemporaryTextureNotFoundWarning =
    "CommandBuffer: temporary render texture %s not found while executing %s (%s)";
const char* const kBuiltinTextureNotFoundWarning =
    "CommandBuffer: built-in render texture type %i not found while executing %s (%s)";

namespace
{
// Shared by all buffers and consulted at the moment a plugin command is played, so setting it also
// affects streams that were recorded earlier. Null turns the redirect off.
RenderPluginCallback g_PluginCallbackRedirect = nullptr;

// These bounds follow the built-in texture slots, from the active texture (1) to the deferred
// reflections (14). A type outside them, such as 0, means the identifier is not a built-in one and
// its other fields decide.
constexpr int32_t kFirstBuiltinType = 1;
constexpr int32_t kLastBuiltinType = 14;
// Sizes the arrays on both sides and also the recorded layout of SetRenderTargets, which stores
// this many entries whatever the count is.
constexpr int32_t kMaxColorTargets = 8;

// Works for powers of two only, because it clears the low bits with a mask. With alignment 4, 6
// becomes 9 & ~3 = 8, while 8 becomes 11 & ~3 = 8 and so stays as it is.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The ID is resolved on each playback, not when recording, and callers must test the result for
// null.
Talvo::Material* LookupMaterial(int32_t instanceID)
{
    return PPtr<Talvo::Material>(instanceID);
}

// Draws the selected passes (all for -1); a pass outside the material's logs and draws nothing.
template <class Draw>
void ForEachSelectedPass(Talvo::Material& material, int32_t pass, const char* command, ShaderPassContext& context,
                         Draw draw)
{
    Shader* shader = material.GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int32_t count = material.GetPassCount();
    // -1 is let through before the range test. A material without passes therefore draws nothing
    // silently for -1, but logs for pass 0.
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        LogStringOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, command).c_str(),
                      kLogFlagsError);
        return;
    }
    // Turns the selection into a half-open range: pass 2 gives 2 to 3, and -1 on a material with
    // three passes gives 0 to 3.
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t end = pass == -1 ? count : pass + 1;
    for (int32_t j = first; j < end; ++j)
    {
        // The pass is set before the callback runs, since the callback draws with the bindings
        // that this call returns.
        const VertexChannelBindings bindings = material.SetPass(j, context, subShader);
        draw(bindings);
    }
}
} // namespace

void SetRenderPluginCallbackRedirect(RenderPluginCallback redirect)
{
    g_PluginCallbackRedirect = redirect;
}

// Reads a stream front to back; every read is checked against the bytes there are.
class RenderingCommandBuffer::Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool AtEnd() const { return m_Position >= m_Size; }
    void Align(size_t alignment) { m_Position = AlignUp(m_Position, alignment); }
    template <class T>
    bool Read(T& value)
    {
        // The first test protects the unsigned subtraction. Align can move the position beyond the
        // end: with 6 bytes and position 5 it becomes 8, and 6 - 8 would wrap to a huge value and
        // let the read through. A failed read changes neither the position nor the value.
        if (m_Position > m_Size || m_Size - m_Position < sizeof(T))
            return false;
        // Copying bytes avoids any demand on the address alignment of the stream, but it requires
        // T to be trivially copyable.
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }
    // A property block of size bytes (none below 1) at the next multiple of 4, its size
    // rounded up to 4; data null without a block.
    bool ReadBlock(int32_t size, uint8_t*& data, size_t& blockSize)
    {
        data = nullptr;
        blockSize = 0;
        if (size < 1)
            return true;
        Align(4);
        // A size of 10 takes 12 bytes from the stream, yet the caller is told 10, so the padding
        // is not handed over as property data.
        const size_t rounded = AlignUp(static_cast<size_t>(size), 4);
        if (m_Position > m_Size || m_Size - m_Position < rounded)
            return false;
        // Points straight into the stream without a copy, so the block is valid only while the
        // command storage is neither resized nor freed.
        data = const_cast<uint8_t*>(m_Data + m_Position);
        blockSize = static_cast<size_t>(size);
        m_Position += rounded;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

RenderingCommandBuffer::RenderingCommandBuffer(const char* name) : m_Name(name != nullptr ? name : "")
{
}

// Copies the recorded commands and the name but not the temporary textures: those belong to the
// buffer that acquired them, and a second owner would release them to the pool twice. The base is
// default-constructed, so the copy does not take over the source's shared state.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& source)
    : ThreadSharedObject(), m_Commands(source.m_Commands, kMemRenderer), m_Name(source.m_Name)
{
}

RenderingCommandBuffer::~RenderingCommandBuffer() = default;

// A linear search that returns the first entry with the name, or null. The list is filled only
// during playback, so a name that was merely recorded is not found here.
RenderTexture* RenderingCommandBuffer::GetTemporaryTexture(FastPropertyName name) const
{
    for (const TemporaryTexture& entry : m_TemporaryTextures)
    {
        if (entry.name == name)
            return entry.texture;
    }
    return nullptr;
}

// Hands back whatever playback acquired and did not release by command. When the pool no longer
// exists the entries are simply dropped. The list ends up empty, so a second call does nothing.
void RenderingCommandBuffer::ReleaseTemporaryTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    for (const TemporaryTexture& entry : m_TemporaryTextures)
    {
        if (pool != nullptr && entry.texture != nullptr)
            pool->ReleaseTempBuffer(entry.texture);
    }
    m_TemporaryTextures.clear_dealloc();
}

// Resolves in a fixed order: a built-in type from 1 to 14 wins, then a temporary name, and with
// neither the texture passed in by the caller is kept. Callers therefore preload the reference
// with the directly identified texture. True with a null texture is a valid answer; false means
// the lookup failed and a warning was logged.
bool RenderingCommandBuffer::ResolveTexture(int32_t builtinType, int32_t temporaryName, const char* operation,
                                            Texture*& texture)
{
    if (builtinType >= kFirstBuiltinType && builtinType <= kLastBuiltinType)
    {
        const RenderManager* manager = GetRenderManagerPtr();
        const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        // Without a current camera the answer is null as well, which then counts as the back
        // buffer for types 1 and 2 and as a failed lookup for types 3 to 14.
        texture = camera != nullptr ? camera->GetRenderLoopTexture(builtinType) : nullptr;
        // Null stands for the back buffer for the active and the camera's target.
        if (texture != nullptr || builtinType <= kRenderLoopTextureCameraTarget)
            return true;
        LogStringOnce(FormatString(kBuiltinTextureNotFoundWarning, builtinType, GetName(), operation).c_str(),
                      kLogFlagsWarning);
        return false;
    }
    // Name -1 marks an identifier without a temporary name, so the caller's preloaded texture
    // stands, even if it is null.
    if (temporaryName == -1)
        return true;
    texture = GetTemporaryTexture(FastPropertyName(temporaryName));
    if (texture != nullptr)
        return true;
    LogStringOnce(FormatString(kTemporaryTextureNotFoundWarning, FastPropertyName::GetName(FastPropertyName(temporaryName)),
                               GetName(), operation)
                      .c_str(),
                  kLogFlagsWarning);
    return false;
}

// Preloads the directly identified texture, lets ResolveTexture replace it, and narrows the result
// to a render texture. The output is written on failure too, so callers must go by the return
// value and not by a null test.
bool RenderingCommandBuffer::ResolveRenderTexture(const RenderTargetIdentifier& id, const char* operation,
                                                  RenderTexture*& texture)
{
    Texture* resolved = PPtr<RenderTexture>(id.texture);
    const bool ok = ResolveTexture(id.builtinType, id.temporaryName, operation, resolved);
    texture = ObjectCast<RenderTexture>(resolved);
    return ok;
}

// Plays the stream from front to back, then puts back the render targets, one remembered shadow
// map's sampling state and the context flag. After the set-up there is no early return: a broken
// stream leaves the loop by break, so this restoring still runs. Values written to the context's
// properties stay there after playback.
void RenderingCommandBuffer::Execute(ShaderPassContext& context)
{
    if (m_Commands.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Constructed before the first command and kept until the function returns. The draw commands
    // replace the device's world matrix, and no other statement here deals with putting it back.
    DeviceMVPMatricesState savedMatrices(device);
    RenderSurfaceBase* savedColors[kMaxColorTargets] = {};
    RenderTexture* savedTextures[kMaxColorTargets] = {};
    // The clamp keeps the two arrays of eight within bounds whatever count the device reports.
    const int32_t savedCount = std::clamp(device.GetActiveRenderTargetCount(), 0, kMaxColorTargets);
    for (int32_t i = 0; i < savedCount; ++i)
    {
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        // The owning textures are remembered beside the surfaces because SetActiveSurfaces takes
        // both when the targets are bound again.
        savedTextures[i] = RenderTexture::FindBySurface(savedColors[i]);
    }
    RenderSurfaceBase* savedDepth = device.GetActiveRenderDepthSurface();
    const int32_t savedFace = RenderTexture::GetActiveCubeFace();
    const uint8_t savedStencilFlag = context.flag;
    context.flag = 1;

    bool targetsChanged = false;
    RenderTexture* shadowMap = nullptr;
    int32_t shadowMapFilter = 0;
    // A value that is no command kind, so an error in the very first command shows that nothing
    // ran before it.
    uint32_t previous = kRenderCommandKindCount;
    Reader reader(m_Commands.data(), m_Commands.size());
    auto unknown = [&](uint32_t kind)
    {
        LogStringOnce(FormatString(kUnknownRenderCommandError, static_cast<int32_t>(kind), static_cast<int32_t>(previous),
                                   GetName())
                          .c_str(),
                      kLogFlagsError);
    };

    while (!reader.AtEnd())
    {
        // Mirrors BeginCommand, which pads to 4 before each kind. The aligned position may land at
        // or beyond the end, and the second end test then finishes normally instead of reporting a
        // truncated command.
        reader.Align(4);
        if (reader.AtEnd())
            break;
        uint32_t kind = 0;
        if (!reader.Read(kind))
        {
            // Fewer than four bytes left: no whole command.
            unknown(0xFFFFFFFFu);
            break;
        }
        // Separates the two ways out of a case. A command whose objects are missing breaks with
        // this still true and playback goes on; one with too few bytes sets it to false and
        // playback stops. For that to work, a case must read all its operands before it looks
        // anything up, so that the reader already stands at the next command.
        bool complete = true;
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
        {
            int32_t rendererID = 0, materialID = 0;
            int16_t subMesh = 0, pass = 0;
            complete = reader.Read(rendererID) && reader.Read(materialID) && reader.Read(subMesh) && reader.Read(pass);
            if (!complete)
                break;
            // The lookup may load the object. The cast gives null for an object that is not a
            // renderer, and the command is then skipped like one whose object is gone.
            BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(LookupObjectByInstanceID(rendererID, kLookupMayLoad));
            Talvo::Material* material = LookupMaterial(materialID);
            if (renderer == nullptr || material == nullptr)
                break;
            Matrix4x4f world;
            AABB worldBounds, localBounds;
            int32_t transformType = 0;
            renderer->GetTransformInfo(world, worldBounds, localBounds, transformType);
            device.SetWorldMatrixAndType(world, transformType);
            const int32_t subset = renderer->GetSubsetIndex(subMesh);
            ForEachSelectedPass(*material, pass, "DrawRenderer", context,
                                [&](const VertexChannelBindings& bindings)
                                {
                                    // A pass that yields no channel bindings is skipped, while the
                                    // remaining selected passes still draw.
                                    if (HasChannelBindings(bindings))
                                        renderer->Render(subset, bindings);
                                });
            break;
        }
        case kRenderCommandDrawMesh:
        {
            Matrix4x4f matrix;
            int32_t meshID = 0, materialID = 0, blockSize = 0;
            int16_t subMesh = 0, pass = 0;
            uint8_t* block = nullptr;
            size_t blockBytes = 0;
            // The reads are chained so that the first short one stops the rest. Their order must
            // match DrawMesh and WriteProperties; matrix, IDs and the 16-bit pair come before the
            // block.
            complete = reader.Read(matrix) && reader.Read(meshID) && reader.Read(materialID) && reader.Read(subMesh) &&
                       reader.Read(pass) && reader.Read(blockSize) && reader.ReadBlock(blockSize, block, blockBytes);
            if (!complete)
                break;
            Mesh* mesh = FindMeshObject(meshID);
            Talvo::Material* material = LookupMaterial(materialID);
            if (mesh == nullptr || material == nullptr)
                break;
            ShaderPropertySheet properties(kMemTempAlloc);
            // A block that is absent or cannot be parsed does not cancel the draw. The mesh is
            // then drawn without extra properties.
            const bool hasProperties = block != nullptr && properties.ReadFlat(block, blockBytes);
            device.SetWorldMatrixAndType(matrix, 1);
            ForEachSelectedPass(*material, pass, "DrawMesh", context,
                                [&](const VertexChannelBindings& bindings)
                                {
                                    if (!HasChannelBindings(bindings))
                                        return;
                                    // Applied after SetPass and again for each drawn pass, so
                                    // every pass of the mesh gets the recorded properties.
                                    if (hasProperties)
                                        device.ApplyShaderProperties(properties);
                                    ::DrawMesh(bindings, *mesh, subMesh);
                                });
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            Matrix4x4f matrix;
            int32_t materialID = 0, pass = 0, topology = 0, first = 0, second = 0, blockSize = 0;
            uint8_t* block = nullptr;
            size_t blockBytes = 0;
            // Both procedural kinds share this layout. The two operands before the block are
            // vertex count and instance count for the direct draw, and arguments buffer and offset
            // for the indirect one.
            complete = reader.Read(matrix) && reader.Read(materialID) && reader.Read(pass) && reader.Read(topology) &&
                       reader.Read(first) && reader.Read(second) && reader.Read(blockSize) &&
                       reader.ReadBlock(blockSize, block, blockBytes);
            if (!complete)
                break;
            Talvo::Material* material = LookupMaterial(materialID);
            if (material == nullptr)
                break;
            ShaderPropertySheet properties(kMemTempAlloc);
            const bool hasProperties = block != nullptr && properties.ReadFlat(block, blockBytes);
            device.SetWorldMatrixAndType(matrix, 1);
            const bool indirect = kind == kRenderCommandDrawProceduralIndirect;
            // Unlike the mesh draw, this ignores the channel bindings, because a procedural draw
            // takes no vertex streams from a mesh. A pass without bindings is therefore drawn too.
            ForEachSelectedPass(*material, pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural", context,
                                [&](const VertexChannelBindings&)
                                {
                                    if (hasProperties)
                                        device.ApplyShaderProperties(properties);
                                    const auto primitive = static_cast<PrimitiveTopology>(topology);
                                    if (indirect)
                                        ::DrawProceduralIndirect(primitive, first, static_cast<uint32_t>(second));
                                    else
                                        ::DrawProcedural(primitive, first, second);
                                });
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            RenderTargetIdentifier target;
            int32_t mip = 0, face = 0;
            complete = reader.Read(target) && reader.Read(mip) && reader.Read(face);
            if (!complete)
                break;
            RenderTexture* texture = nullptr;
            // An identifier that cannot be resolved leaves the current target bound, so the
            // commands after it go on drawing there.
            if (ResolveRenderTexture(target, "SetRenderTarget", texture))
            {
                RenderTexture::SetActive(texture, mip, face);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargets:
        {
            int32_t count = 0;
            int32_t textures[kMaxColorTargets], types[kMaxColorTargets], names[kMaxColorTargets];
            RenderTargetIdentifier depth;
            int32_t mip = 0, face = 0;
            // The three arrays are read whole, eight entries each, whatever the count. This keeps
            // the command at a fixed length and the reader in step with the stream.
            complete = reader.Read(count) && reader.Read(textures) && reader.Read(types) && reader.Read(names) &&
                       reader.Read(depth) && reader.Read(mip) && reader.Read(face);
            if (!complete)
                break;
            // Clamped on playback as well as on recording, since the count from the stream indexes
            // arrays of eight.
            count = std::clamp(count, 0, kMaxColorTargets);
            RenderSurfaceBase* colors[kMaxColorTargets] = {};
            RenderTexture* owners[kMaxColorTargets] = {};
            bool resolved = true;
            for (int32_t i = 0; i < count; ++i)
            {
                RenderTargetIdentifier id;
                id.texture = textures[i];
                id.builtinType = types[i];
                id.temporaryName = names[i];
                RenderTexture* texture = nullptr;
                // The call stands to the left of && so that it runs for each target even after an
                // earlier failure, and every missing target gets its own warning.
                resolved = ResolveRenderTexture(id, "SetRenderTarget color buffer", texture) && resolved;
                texture = RenderTexture::EnsureCreated(texture);
                owners[i] = texture;
                // A null texture selects the back buffer's colour surface. EnsureCreated comes
                // first because the surface is taken from the texture it returns.
                colors[i] = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
            }
            RenderTexture* depthTexture = nullptr;
            resolved = ResolveRenderTexture(depth, "SetRenderTarget depth buffer", depthTexture) && resolved;
            depthTexture = RenderTexture::EnsureCreated(depthTexture);
            RenderSurfaceBase* depthSurface =
                depthTexture != nullptr ? depthTexture->GetDepthSurface() : device.GetBackBufferDepthSurface();
            // All or nothing: if one colour or depth identifier failed, none is bound and the
            // previous targets stay.
            if (resolved)
            {
                RenderTexture::SetActiveSurfaces(count, colors, depthSurface, owners, mip, face, 0);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandBlit:
        {
            RenderTargetIdentifier source, destination;
            int32_t materialID = 0;
            int16_t pass = 0, unused = 0;
            // The second 16-bit value is filler that completes a four-byte word together with the
            // pass. It has to be consumed although nothing uses it.
            complete = reader.Read(source) && reader.Read(destination) && reader.Read(materialID) &&
                       reader.Read(pass) && reader.Read(unused);
            if (!complete)
                break;
            // The source may be any texture, so it goes through ResolveTexture directly, whereas
            // the destination has to be a render texture.
            Texture* sourceTexture = PPtr<Texture>(source.texture);
            RenderTexture* destinationTexture = nullptr;
            const bool sourceOk = ResolveTexture(source.builtinType, source.temporaryName, "Blit source", sourceTexture);
            const bool destinationOk = ResolveRenderTexture(destination, "Blit destination", destinationTexture);
            // Tested only after both were resolved, so a blit with two missing textures logs both
            // warnings.
            if (!sourceOk || !destinationOk)
                break;
            // A material that cannot be found does not cancel the blit: it falls back to a plain
            // copy and the pass is ignored.
            if (Talvo::Material* material = LookupMaterial(materialID))
                Graphics::Blit(sourceTexture, destinationTexture, material, pass, true, -1, Vector2f(1.0f, 1.0f),
                               Vector2f(0.0f, 0.0f));
            else
                Graphics::BlitCopy(sourceTexture, destinationTexture);
            // A blit counts as a change of targets, so the caller's targets are bound again at the
            // end of playback.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearTarget:
        {
            ColorRGBAf color;
            uint32_t flags = 0;
            float depth = 1.0f;
            int32_t stencil = 0;
            complete = reader.Read(color) && reader.Read(flags) && reader.Read(depth) && reader.Read(stencil);
            // Acts on whatever target is bound at this point in the stream. The stencil value is
            // recorded signed and cast here, so -1 arrives as 0xFFFFFFFF.
            if (complete)
                device.Clear(flags, color, depth, static_cast<uint32_t>(stencil));
            break;
        }
        case kRenderCommandAcquireTemporaryTexture:
        {
            int32_t name = -1, width = 0, height = 0, format = 0, depthFormat = 0, filter = 0, readWrite = 0,
                    antiAliasing = 1;
            complete = reader.Read(name) && reader.Read(width) && reader.Read(height) && reader.Read(format) &&
                       reader.Read(depthFormat) && reader.Read(filter) && reader.Read(readWrite) &&
                       reader.Read(antiAliasing);
            if (!complete)
                break;
            TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
            // The pool takes the depth format before the colour format, the reverse of the
            // recorded order.
            RenderTexture* texture =
                pool != nullptr
                    ? pool->GetTempBuffer(width, height, depthFormat, format, 0u, readWrite, antiAliasing)
                    : nullptr;
            // Without a texture no entry is made, so later commands that use this name log a
            // not-found warning and are skipped.
            if (texture == nullptr)
                break;
            texture->SetFilterMode(filter);
            // The texture is published twice: as a shader property under its name, and in the list
            // below, where ResolveTexture finds it for later commands.
            context.properties.SetTexture(FastPropertyName(name), texture);
            m_TemporaryTextures.push_back(TemporaryTexture{FastPropertyName(name), texture});
            break;
        }
        case kRenderCommandReleaseTemporaryTexture:
        {
            int32_t name = -1;
            complete = reader.Read(name);
            if (!complete)
                break;
            // Releases the first entry with the name and does nothing for an unknown one. The last
            // entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
            for (size_t i = 0; i < m_TemporaryTextures.size(); ++i)
            {
                if (m_TemporaryTextures[i].name.index != name)
                    continue;
                if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
                    pool->ReleaseTempBuffer(m_TemporaryTextures[i].texture);
                m_TemporaryTextures[i] = m_TemporaryTextures.back();
                m_TemporaryTextures.pop_back();
                break;
            }
            break;
        }
        case kRenderCommandSetGlobalFloat:
        {
            int32_t name = -1;
            float value = 0.0f;
            complete = reader.Read(name) && reader.Read(value);
            // Written to the caller's context, where later commands and later buffers that share
            // the context see it too.
            if (complete)
                context.properties.SetFloat(FastPropertyName(name), value);
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            int32_t name = -1;
            Vector4f value;
            complete = reader.Read(name) && reader.Read(value);
            if (complete)
                context.properties.SetVector(FastPropertyName(name), value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            int32_t name = -1;
            Matrix4x4f value;
            complete = reader.Read(name) && reader.Read(value);
            if (complete)
                context.properties.SetMatrix(FastPropertyName(name), value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            int32_t name = -1;
            RenderTargetIdentifier id;
            complete = reader.Read(name) && reader.Read(id);
            if (!complete)
                break;
            RenderTexture* texture = nullptr;
            // A null texture that resolved is stored as null, while a failed lookup leaves the
            // property's earlier value in place.
            if (ResolveRenderTexture(id, "SetGlobalTexture", texture))
                context.properties.SetTexture(FastPropertyName(name), texture);
            break;
        }
        case kRenderCommandSetShadowSampling:
        {
            RenderTargetIdentifier id;
            int32_t mode = 0;
            complete = reader.Read(id) && reader.Read(mode);
            if (!complete)
                break;
            RenderTexture* texture = nullptr;
            // The back buffer resolves successfully but as null, so it needs its own test before
            // the format is read. A texture in another format than the shadow map one is skipped
            // silently.
            if (!ResolveRenderTexture(id, "Shadowmap", texture) || texture == nullptr ||
                texture->GetColorFormat() != kRTFormatShadowmap)
                break;
            // Taken before mode 1 sets the filter to 0. The code after the loop gives this value
            // back to the map.
            const int32_t filter = texture->GetFilterMode();
            texture->SetShadowSamplingMode(mode);
            if (mode == 1)
                texture->SetFilterMode(0);
            // A later command's map takes the place of the remembered one.
            shadowMap = texture;
            shadowMapFilter = filter;
            break;
        }
        case kRenderCommandRunPluginCallback:
        {
            // The padding between the kind and the pointer depends on the offset in the stream. A
            // kind at offset 8 ends at 12 and needs four bytes of padding, while one at offset 12
            // ends at 16 and needs none.
            reader.Align(8);
            uint64_t pointer = 0;
            int32_t eventID = 0, unused = 0;
            complete = reader.Read(pointer) && reader.Read(eventID) && reader.Read(unused);
            if (!complete)
                break;
            RenderPluginCallback callback = nullptr;
            static_assert(sizeof(callback) <= sizeof(pointer), "a callback fits its eight bytes");
            std::memcpy(&callback, &pointer, sizeof(callback));
            // The redirect replaces the recorded callback and receives only the event ID. A
            // recorded null stays null, so it is not turned into a call.
            if (g_PluginCallbackRedirect != nullptr && callback != nullptr)
                callback = g_PluginCallbackRedirect;
            if (callback != nullptr)
                device.RunPluginRenderCallback(callback, eventID);
            break;
        }
        default:
            // The length of an unknown command is not known, so the next one cannot be located and
            // playback has to stop here.
            complete = false;
            break;
        }
        if (!complete)
        {
            unknown(kind);
            break;
        }
        previous = kind;
    }

    if (shadowMap != nullptr)
    {
        shadowMap->SetShadowSamplingMode(0);
        shadowMap->SetFilterMode(shadowMapFilter);
    }
    // Skipped when no command touched the targets, which avoids binding them again for nothing.
    if (targetsChanged)
        RenderTexture::SetActiveSurfaces(savedCount, savedColors, savedDepth, savedTextures, 0, savedFace, 0);
    context.flag = savedStencilFlag;
}

// Recording -----------------------------------------------------------------------------------

void RenderingCommandBuffer::BeginCommand(RenderCommandKind kind)
{
    // Pads in front of the command and not behind it, so a command need not end on a multiple of
    // four itself. The padding bytes are zero.
    m_Commands.resize(AlignUp(m_Commands.size(), 4), 0);
    Write(static_cast<uint32_t>(kind));
}

// The operand's static type decides how many bytes are written, which is why constants are cast at
// the call. An array argument is deduced as an array, so eight 32-bit integers are written as 32
// bytes in one go.
template <class T>
void RenderingCommandBuffer::Write(const T& value)
{
    AppendRaw(&value, sizeof(T));
}

void RenderingCommandBuffer::AppendRaw(const void* bytes, size_t size)
{
    // The offset is kept instead of a pointer because the resize may move the storage. For the
    // same reason the source bytes must not lie inside the stream.
    const size_t at = m_Commands.size();
    m_Commands.resize(at + size, 0);
    if (size != 0)
        std::memcpy(m_Commands.data() + at, bytes, size);
}

void RenderingCommandBuffer::WriteProperties(const ShaderPropertySheet* properties)
{
    const size_t size = properties != nullptr ? properties->GetFlatSize() : 0;
    // Stores the exact size, and ReadBlock does the rounding itself. A null sheet and an empty one
    // both record 0 with no block behind it.
    Write(static_cast<int32_t>(size));
    if (size == 0)
        return;
    m_Commands.resize(AlignUp(m_Commands.size(), 4), 0);
    const size_t at = m_Commands.size();
    m_Commands.resize(at + AlignUp(size, 4), 0);
    properties->WriteFlat(m_Commands.data() + at);
}

// Stores IDs and takes no hold on the objects, so a renderer destroyed before playback just makes
// the command do nothing. The two 16-bit values together fill one four-byte word.
void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int16_t subMeshIndex,
                                          int16_t shaderPass)
{
    BeginCommand(kRenderCommandDrawRenderer);
    Write(rendererID);
    Write(materialID);
    Write(subMeshIndex);
    Write(shaderPass);
}

// The properties are flattened into the stream at this moment, so later changes to the caller's
// sheet do not reach the recorded draw.
void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID,
                                      int16_t subMeshIndex, int16_t shaderPass, const ShaderPropertySheet* properties)
{
    BeginCommand(kRenderCommandDrawMesh);
    Write(matrix);
    Write(meshID);
    Write(materialID);
    Write(subMeshIndex);
    Write(shaderPass);
    WriteProperties(properties);
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass,
                                            int32_t topology, int32_t vertexCount, int32_t instanceCount,
                                            const ShaderPropertySheet* properties)
{
    BeginCommand(kRenderCommandDrawProcedural);
    Write(matrix);
    Write(materialID);
    Write(shaderPass);
    Write(topology);
    Write(vertexCount);
    Write(instanceCount);
    WriteProperties(properties);
}

// Must write the same layout as DrawProcedural, since both kinds are read by one case.
void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass,
                                                    int32_t topology, int32_t argumentsBuffer,
                                                    int32_t argumentsOffset, const ShaderPropertySheet* properties)
{
    BeginCommand(kRenderCommandDrawProceduralIndirect);
    Write(matrix);
    Write(materialID);
    Write(shaderPass);
    Write(topology);
    Write(argumentsBuffer);
    Write(argumentsOffset);
    WriteProperties(properties);
}

// Nothing is checked while recording. A temporary name may be used here before its texture exists,
// provided an earlier command acquires it during playback.
void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace)
{
    BeginCommand(kRenderCommandSetRenderTarget);
    Write(target);
    Write(mipLevel);
    Write(cubeFace);
}

void RenderingCommandBuffer::SetRenderTargets(int32_t colorCount, const RenderTargetIdentifier* colors,
                                              const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubeFace)
{
    // Entries beyond the eighth are dropped: a count of 10 is recorded as 8. A negative count
    // becomes 0, and the colour array is then not read.
    colorCount = std::clamp(colorCount, 0, kMaxColorTargets);
    int32_t textures[kMaxColorTargets] = {}, types[kMaxColorTargets] = {}, names[kMaxColorTargets];
    // Unused slots need name -1 because 0 would count as a temporary name. With a count of 2,
    // slots 2 to 7 hold texture 0, type 0 and name -1.
    std::fill(names, names + kMaxColorTargets, -1);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        textures[i] = colors[i].texture;
        types[i] = colors[i].builtinType;
        names[i] = colors[i].temporaryName;
    }
    BeginCommand(kRenderCommandSetRenderTargets);
    Write(colorCount);
    Write(textures);
    Write(types);
    Write(names);
    Write(depth);
    Write(mipLevel);
    Write(cubeFace);
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                  int32_t materialID, int16_t shaderPass)
{
    BeginCommand(kRenderCommandBlit);
    Write(source);
    Write(destination);
    Write(materialID);
    Write(shaderPass);
    Write(static_cast<int16_t>(0));
}

void RenderingCommandBuffer::ClearTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    BeginCommand(kRenderCommandClearTarget);
    // The colour goes in front of the flags, unlike in the parameter list, because playback reads
    // it first.
    Write(color);
    Write(clearFlags);
    Write(depth);
    Write(stencil);
}

void RenderingCommandBuffer::AcquireTemporaryTexture(FastPropertyName name, int32_t width, int32_t height,
                                                     int32_t format, int32_t depthFormat, int32_t filterMode,
                                                     int32_t readWrite, int32_t antiAliasing)
{
    BeginCommand(kRenderCommandAcquireTemporaryTexture);
    // Eight 32-bit integers in the order in which Execute reads them. The list's order is the
    // format, so the two must change together.
    for (int32_t value : {name.index, width, height, format, depthFormat, filterMode, readWrite, antiAliasing})
        Write(value);
}

void RenderingCommandBuffer::ReleaseTemporaryTexture(FastPropertyName name)
{
    BeginCommand(kRenderCommandReleaseTemporaryTexture);
    Write(name.index);
}

void RenderingCommandBuffer::SetGlobalFloat(FastPropertyName name, float value)
{
    BeginCommand(kRenderCommandSetGlobalFloat);
    Write(name.index);
    Write(value);
}

void RenderingCommandBuffer::SetGlobalVector(FastPropertyName name, const Vector4f& value)
{
    BeginCommand(kRenderCommandSetGlobalVector);
    Write(name.index);
    Write(value);
}

void RenderingCommandBuffer::SetGlobalMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    BeginCommand(kRenderCommandSetGlobalMatrix);
    Write(name.index);
    Write(value);
}

void RenderingCommandBuffer::SetGlobalTexture(FastPropertyName name, const RenderTargetIdentifier& texture)
{
    BeginCommand(kRenderCommandSetGlobalTexture);
    Write(name.index);
    Write(texture);
}

void RenderingCommandBuffer::SetShadowSampling(const RenderTargetIdentifier& shadowMap, int32_t mode)
{
    BeginCommand(kRenderCommandSetShadowSampling);
    Write(shadowMap);
    Write(mode);
}

void RenderingCommandBuffer::RunPluginCallback(RenderPluginCallback callback, int32_t eventID)
{
    BeginCommand(kRenderCommandRunPluginCallback);
    // Aligns the pointer itself and therefore comes after the kind was written. Execute repeats
    // this step at the same place.
    m_Commands.resize(AlignUp(m_Commands.size(), 8), 0);
    // Zeroed first so that the upper bytes are defined on platforms whose pointers are shorter
    // than eight bytes.
    uint64_t pointer = 0;
    std::memcpy(&pointer, &callback, sizeof(callback));
    Write(pointer);
    Write(eventID);
    Write(static_cast<int32_t>(0));
}

// Event lists -----------------------------------------------------------------------------------

CommandBufferEventLists::~CommandBufferEventLists()
{
    Clear();
}

// Drops the references held so far before it builds the new empty lists. A negative count gives no
// lists, and the range checks of the other methods then reject every event.
void CommandBufferEventLists::Init(int32_t eventCount)
{
    Clear();
    m_Lists.clear_dealloc();
    m_Lists.resize(static_cast<size_t>(std::max(eventCount, 0)));
}

void CommandBufferEventLists::CopyFrom(const CommandBufferEventLists& source)
{
    // Init empties this object first, so copying from itself would destroy the source before it
    // was read.
    if (&source == this)
        return;
    Init(source.GetEventCount());
    for (size_t event = 0; event < m_Lists.size(); ++event)
    {
        const dynamic_array<RenderingCommandBuffer*>& from = source.m_Lists[event];
        dynamic_array<RenderingCommandBuffer*>& to = m_Lists[event];
        to.resize(from.size(), nullptr);
        for (size_t i = 0; i < from.size(); ++i)
        {
            // Makes independent copies, so recording into the source later does not affect them.
            // There is no AddRef as in Add: the reference a new buffer starts with is the one
            // Clear gives up. Null entries stay null, which keeps the positions equal.
            if (from[i] != nullptr)
                to[i] = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)(*from[i]);
        }
    }
}

// Gives up one reference per entry and empties each list, but keeps the number of events, so
// buffers can be added again without another Init.
void CommandBufferEventLists::Clear()
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
    {
        for (RenderingCommandBuffer* buffer : list)
        {
            if (buffer != nullptr)
                buffer->Release();
        }
        list.clear_dealloc();
    }
}

void CommandBufferEventLists::Execute(int32_t event, ShaderPassContext& context) const
{
    // An event outside the range is ignored, so callers need not know whether Init has been run.
    if (event < 0 || event >= GetEventCount())
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[static_cast<size_t>(event)])
    {
        if (buffer != nullptr)
            buffer->Execute(context);
    }
}

// Covers every event, since a texture acquired during one event can be left in its buffer after
// that event has run. The buffers themselves stay in their lists.
void CommandBufferEventLists::ReleaseTemporaryTextures()
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
    {
        for (RenderingCommandBuffer* buffer : list)
        {
            if (buffer != nullptr)
                buffer->ReleaseTemporaryTextures();
        }
    }
}

// Duplicates are allowed: a buffer added twice to an event runs twice and holds two references,
// one per entry.
void CommandBufferEventLists::Add(int32_t event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= GetEventCount() || buffer == nullptr)
        return;
    buffer->AddRef();
    m_Lists[static_cast<size_t>(event)].push_back(buffer);
}

// Removes every entry of the buffer for the event and gives up one reference for each, matching
// the AddRef calls in Add.
void CommandBufferEventLists::Remove(int32_t event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= GetEventCount())
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[static_cast<size_t>(event)];
    // Walks backwards so that erasing does not shift entries still to be visited. Removing A from
    // A, B, A erases index 2, then index 0, and leaves B.
    for (size_t i = list.size(); i-- > 0;)
    {
        if (list[i] != buffer)
            continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        buffer->Release();
    }
}

size_t CommandBufferEventLists::GetBufferCount(int32_t event) const
{
    return event >= 0 && event < GetEventCount() ? m_Lists[static_cast<size_t>(event)].size() : 0;
}

// Returns a borrowed pointer without adding a reference. A caller that keeps it beyond a Remove,
// Clear or Init needs a reference of its own.
RenderingCommandBuffer* CommandBufferEventLists::GetBuffer(int32_t event, size_t index) const
{
    // The event has to be tested before the index, because the index test already reads that
    // event's list.
    if (event < 0 || event >= GetEventCount() || index >= m_Lists[static_cast<size_t>(event)].size())
        return nullptr;
    return m_Lists[static_cast<size_t>(event)][index];
}
