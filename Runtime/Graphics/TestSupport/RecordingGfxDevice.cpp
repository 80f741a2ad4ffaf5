/*
 * Stands in for a graphics device in tests: calls are written to a log as text, and just enough
 * state is kept to answer later queries. Most overrides log first and then either forward to
 * GfxDevice, store the value, or do nothing more, so calls the base makes back into this device
 * appear after the one that caused them. Plain state queries leave no entry. Buffers and
 * whole-texture uploads keep a copy of their bytes for inspection, and public switches such as
 * makesBuffers, validState and initResult let a test choose what the device reports.
 */
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Graphics/Image/ImageReference.h"

namespace
{
// Returns the state already made for an equal descriptor, or appends a new one, so equal requests
// share one pointer. The states are held by unique_ptr, which keeps pointers handed out earlier
// valid when the vector grows.
template <class State, class Descriptor>
State* FindOrAddState(std::vector<std::unique_ptr<State>>& states, const Descriptor& descriptor)
{
    for (const std::unique_ptr<State>& state : states)
    {
        // Compares raw bytes, so the whole descriptor takes part, not just the fields that the
        // Create functions log. Two log entries that read the same can therefore belong to
        // different states.
        if (std::memcmp(&state->sourceState, &descriptor, sizeof(Descriptor)) == 0)
            return state.get();
    }
    states.push_back(std::make_unique<State>());
    states.back()->sourceState = descriptor;
    return states.back().get();
}
} // namespace

RecordingGfxDevice::RecordingGfxDevice()
{
    // Null surfaces and a count of 0 make the GetActive functions fall back to the back buffer
    // until SetRenderTargets is called. The cast tells the compiler that clearing the object's
    // bytes is intended.
    std::memset(static_cast<void*>(&m_ActiveTargets), 0, sizeof(m_ActiveTargets));
    // Has to follow the memset, which would set the face back to 0.
    m_ActiveTargets.cubeFace = -1;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Called here and not left to the base destructor, because virtual calls reach this class's
    // overrides only while this destructor is still running.
    ReleaseDeviceResources();
}

// Returns the logged calls of exactly this function, in the order they were made. Requiring an
// opening bracket right after the name keeps longer names out: "SetWorldMatrix" does not find
// "SetWorldMatrixAndType(...)".
std::vector<std::string> RecordingGfxDevice::CallsNamed(const std::string& name) const
{
    std::vector<std::string> found;
    for (const std::string& call : m_Calls)
    {
        if (call.compare(0, name.size(), name) == 0 && call.size() > name.size() && call[name.size()] == '(')
            found.push_back(call);
    }
    return found;
}

std::string RecordingGfxDevice::Format(float value)
{
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 1.0f reads "1" and 0.1f reads
    // "0.1", not the longer decimal expansion of the stored float. Tests that compare text cannot
    // see differences beyond those digits.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

// A rectangle at 0, 0 of 640 by 480 reads "[0 0 640 480]".
std::string RecordingGfxDevice::Format(const RectInt& r)
{
    return "[" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height) + "]";
}

// State -------------------------------------------------------------------------------------

void RecordingGfxDevice::InvalidateState()
{
    Record("InvalidateState");
    GfxDevice::InvalidateState();
}

void RecordingGfxDevice::BeginPluginRendering()
{
    Record("BeginPluginRendering");
    GfxDevice::BeginPluginRendering();
}

void RecordingGfxDevice::EndPluginRendering()
{
    Record("EndPluginRendering");
    GfxDevice::EndPluginRendering();
}

int32_t RecordingGfxDevice::GetDeviceLevel() const
{
    // The level given to the last Init, kept even when Init reported failure.
    return m_InitLevel;
}

void RecordingGfxDevice::SetDeviceOption(int32_t value)
{
    Record("SetDeviceOption", value);
    GfxDevice::SetDeviceOption(value);
}

void RecordingGfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Nothing is cleared; the flags and values exist only in the log entry.
    Record("Clear", clearFlags, color.r, color.g, color.b, color.a, depth, stencil);
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool invert)
{
    Record("SetInvertProjectionMatrix", invert);
    GfxDevice::SetInvertProjectionMatrix(invert);
}

void RecordingGfxDevice::BlendBarrier()
{
    Record("BlendBarrier");
}

// Logs every request, including one answered with an existing state, so the number of entries is
// the number of requests and not of distinct states. The other three Create functions for states
// work the same way.
DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    Record("CreateBlendState", state.renderTargetWriteMask, state.srcBlend, state.dstBlend, state.blendOp);
    return FindOrAddState(m_BlendStates, state);
}

DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    Record("CreateDepthState", state.depthWrite, state.depthFunc);
    return FindOrAddState(m_DepthStates, state);
}

DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    Record("CreateStencilState", state.stencilEnable, state.readMask, state.writeMask);
    return FindOrAddState(m_StencilStates, state);
}

DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    Record("CreateRasterState", state.cullMode, state.depthBias, state.slopeScaledDepthBias);
    return FindOrAddState(m_RasterStates, state);
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state)
{
    // The log holds the state's address. As equal descriptors give the same pointer, a test can
    // match this entry with the result of CreateBlendState.
    Record("SetBlendState", state);
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    Record("SetRasterState", state);
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    Record("SetDepthState", state);
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    Record("SetStencilState", state, stencilRef);
}

void RecordingGfxDevice::SetGlobalStencilRefBits(int32_t bits)
{
    Record("SetGlobalStencilRefBits", bits);
    GfxDevice::SetGlobalStencilRefBits(bits);
}

void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    Record("SetSRGBWrite", enable);
    // Kept here because the base is not called; GetSRGBWrite answers from this field.
    m_SRGBWrite = enable;
}

bool RecordingGfxDevice::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void RecordingGfxDevice::SetInvertFrontFace(bool invert)
{
    Record("SetInvertFrontFace", invert);
    m_InvertFrontFace = invert;
}

void RecordingGfxDevice::SetForcedCullMode(int32_t cullMode)
{
    Record("SetForcedCullMode", cullMode);
    m_ForcedCullMode = cullMode;
}

void RecordingGfxDevice::SetWireframe(bool wire)
{
    Record("SetWireframe", wire);
    m_Wireframe = wire;
}

bool RecordingGfxDevice::GetWireframe() const
{
    return m_Wireframe;
}

// Transforms --------------------------------------------------------------------------------

void RecordingGfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    // Only the type is logged, not the matrix. What happens to the matrix is left to the base.
    Record("SetWorldMatrixAndType", transformType);
    GfxDevice::SetWorldMatrixAndType(matrix, transformType);
}

void RecordingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Record("SetWorldMatrix");
    m_World = matrix;
    // World-view is the view matrix multiplied by the world matrix, in that order. SetViewMatrix
    // rebuilds it the same way, so the product is right whichever of the two is set last.
    m_WorldView = m_View;
    m_WorldView *= m_World;
}

void RecordingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    Record("SetViewMatrix");
    m_View = matrix;
    // The view matrix is stored twice: in m_View for GetViewMatrix and among the built-in shader
    // parameters. Both have to be updated together.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    m_WorldView = m_View;
    m_WorldView *= m_World;
}

// Keeps two versions: the matrix as given, returned by GetProjectionMatrix, and the one converted
// for the device, returned by GetDeviceProjectionMatrix.
void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Record("SetProjectionMatrix");
    m_Projection = matrix;
    // The conversion changes its argument in place, so it works on a copy and m_Projection keeps
    // the caller's values.
    Matrix4x4f device = matrix;
    CalculateDeviceProjectionMatrix(device, true, false);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, device);
}

const Matrix4x4f& RecordingGfxDevice::GetWorldViewMatrix() const
{
    return m_WorldView;
}

const Matrix4x4f& RecordingGfxDevice::GetWorldMatrix() const
{
    return m_World;
}

const Matrix4x4f& RecordingGfxDevice::GetViewMatrix() const
{
    return m_View;
}

const Matrix4x4f& RecordingGfxDevice::GetProjectionMatrix() const
{
    return m_Projection;
}

const Matrix4x4f& RecordingGfxDevice::GetDeviceProjectionMatrix() const
{
    // Reads the converted matrix that SetProjectionMatrix stored among the built-in parameters;
    // there is no separate field for it.
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void RecordingGfxDevice::SetLODFade(float fade)
{
    Record("SetLODFade", fade);
    GfxDevice::SetLODFade(fade);
}

void RecordingGfxDevice::SetOddNegativeScale(bool negative)
{
    Record("SetOddNegativeScale", negative);
}

void RecordingGfxDevice::SetViewport(const RectInt& rect)
{
    Record("SetViewport", rect);
    m_Viewport = rect;
}

RectInt RecordingGfxDevice::GetViewport() const
{
    return m_Viewport;
}

void RecordingGfxDevice::SetScissorRect(const RectInt& rect)
{
    Record("SetScissorRect", rect);
    m_Scissor = rect;
    // Setting a rectangle also switches the scissor on; there is no separate call to enable it.
    m_ScissorEnabled = true;
}

void RecordingGfxDevice::DisableScissor()
{
    Record("DisableScissor");
    // The rectangle itself stays, so GetScissorRect still returns the last one set. Check
    // IsScissorEnabled to know whether it applies.
    m_ScissorEnabled = false;
}

bool RecordingGfxDevice::IsScissorEnabled() const
{
    return m_ScissorEnabled;
}

RectInt RecordingGfxDevice::GetScissorRect() const
{
    return m_Scissor;
}

// Textures, programs and properties ---------------------------------------------------------

void RecordingGfxDevice::SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings)
{
    // Builds one "unit:texture" pair for each binding, separated by spaces: texture 12 on unit 0
    // and texture 15 on unit 1 read "0:12 1:15". A count of 0 gives an empty text and bindings is
    // not read.
    std::string units;
    for (int32_t i = 0; i < count; ++i)
        units += (i > 0 ? " " : "") + std::to_string(bindings[i].unit) + ":" + std::to_string(bindings[i].textureID);
    Record("SetTextures", shaderType, count, units);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter,
                                          int32_t wrap, int32_t anisoLevel, float mipBias, bool hasMipMap,
                                          int32_t colorSpace, int32_t shadowSamplingMode)
{
    Record("SetTextureParams", texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace,
           shadowSamplingMode);
}

void RecordingGfxDevice::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    // Logs the address of the sheet, not its contents, and applies nothing. A sheet changed
    // afterwards leaves no trace in this entry.
    Record("ApplyShaderProperties", &properties);
}

void RecordingGfxDevice::ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties)
{
    Record("ApplyShaderPropertiesCopy", &properties);
    GfxDevice::ApplyShaderPropertiesCopy(properties);
}

GpuProgram* RecordingGfxDevice::CreateGpuProgram(int32_t programType, const char* source,
                                                GpuProgramCreateOutput& output)
{
    Record("CreateGpuProgram", programType, source);
    return GfxDevice::CreateGpuProgram(programType, source, output);
}

bool RecordingGfxDevice::IsShaderActive(ShaderType) const
{
    // No shader type ever counts as active, whatever programs were set before.
    return false;
}

void RecordingGfxDevice::DestroySubProgram(ShaderSubProgram subProgram)
{
    Record("DestroySubProgram", subProgram);
}

void RecordingGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    Record("DestroyGpuProgram", program);
    GfxDevice::DestroyGpuProgram(program);
}

void RecordingGfxDevice::SetConstantBufferInfo(int32_t nameID, int32_t size)
{
    Record("SetConstantBufferInfo", nameID, size);
}

// Buffers and draws -------------------------------------------------------------------------

IndexBuffer* RecordingGfxDevice::CreateIndexBuffer()
{
    Record("CreateIndexBuffer");
    // With makesBuffers off, the request is still logged but the caller gets null, which lets a
    // test exercise the path where buffer creation fails.
    if (!makesBuffers)
        return nullptr;
    IndexBuffer* buffer = new RecordingIndexBuffer();
    // Pairs with UnregisterBuffer in DeleteBuffer, so buffers made here should be deleted through
    // the device.
    RegisterBuffer(buffer);
    return buffer;
}

VertexBuffer* RecordingGfxDevice::CreateVertexBuffer()
{
    Record("CreateVertexBuffer");
    if (!makesBuffers)
        return nullptr;
    VertexBuffer* buffer = new RecordingVertexBuffer();
    RegisterBuffer(buffer);
    return buffer;
}

// Replaces the buffer's whole contents and notes the usage, the mode and one more update. The
// pointers below are aimed at the fields of the concrete buffer type, so the copying is written
// once for both kinds.
void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size,
                                      const void* data, uint32_t flags)
{
    Record("UpdateBuffer", buffer, usage, mode, size, data, flags);
    std::vector<uint8_t>* bytes = nullptr;
    int32_t* storedUsage = nullptr;
    int32_t* storedMode = nullptr;
    int32_t* updates = nullptr;
    if (buffer != nullptr && buffer->GetKind() == kGfxBufferKindVertex)
    {
        RecordingVertexBuffer* vb = static_cast<RecordingVertexBuffer*>(buffer);
        bytes = &vb->bytes, storedUsage = &vb->usage, storedMode = &vb->mode, updates = &vb->updates;
    }
    else if (buffer != nullptr)
    {
        // Whatever is not a vertex buffer is taken to be an index buffer. The cast is unchecked,
        // so only buffers made by this device may be passed.
        RecordingIndexBuffer* ib = static_cast<RecordingIndexBuffer*>(buffer);
        bytes = &ib->bytes, storedUsage = &ib->usage, storedMode = &ib->mode, updates = &ib->updates;
    }
    // Still null only when the buffer was null; such a call is logged and has no other effect.
    if (bytes == nullptr)
        return;
    // Sizes the store to exactly this update and zeroes it, so no old bytes survive. A size of 16
    // with null data leaves 16 zero bytes.
    bytes->assign(size, 0);
    if (data != nullptr && size > 0)
        std::memcpy(bytes->data(), data, size);
    *storedUsage = usage;
    *storedMode = mode;
    // Counts updates even when data is null. Writes through BeginBufferWrite do not add to this
    // count.
    ++*updates;
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Record("BeginBufferWrite", buffer, offset, size);
    if (buffer == nullptr)
        return nullptr;
    // Writes land in the buffer's kept bytes, so tests can read what was written.
    std::vector<uint8_t>& bytes = buffer->GetKind() == kGfxBufferKindVertex
                                      ? static_cast<RecordingVertexBuffer*>(buffer)->bytes
                                      : static_cast<RecordingIndexBuffer*>(buffer)->bytes;
    // Grows the store when needed and never shrinks it: with 64 bytes kept, an offset of 48 and a
    // size of 32 give 80 bytes. Bytes outside the written range keep their values.
    if (bytes.size() < offset + size)
        bytes.resize(offset + size);
    // Points into the vector itself, so it is valid only until something resizes that buffer
    // again, such as UpdateBuffer or a larger write.
    return bytes.data() + offset;
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    // The data is already in place, as the caller wrote straight into the kept bytes. bytesWritten
    // is only logged; it does not trim the buffer.
    Record("EndBufferWrite", buffer, bytesWritten);
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    Record("DeleteBuffer", buffer);
    if (buffer == nullptr)
        return;
    // Unregistered while the object still exists, then deleted. Addresses in earlier log entries
    // stay as plain text, and a later buffer may get the same address.
    UnregisterBuffer(buffer);
    delete buffer;
}

VertexDeclaration* RecordingGfxDevice::GetVertexDeclaration(const ChannelInfo* channels)
{
    Record("GetVertexDeclaration", channels);
    // Declarations are never made, so callers always get null and have to cope with it.
    return nullptr;
}

void RecordingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                     const DrawBuffersRange* ranges, int32_t rangeCount,
                                     VertexDeclaration* declaration, const VertexChannelBindings& bindings)
{
    std::string rangeText;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& r = ranges[i];
        // Each range becomes topology, first index byte, index count, base vertex, first vertex
        // and vertex count. Six indices from byte 12 over four vertices, with the other values 0,
        // read "0:12:6:0:0:4"; ranges are separated by spaces.
        rangeText += (i > 0 ? " " : "") + std::to_string(r.topology) + ":" + std::to_string(r.firstIndexByte) + ":" +
                     std::to_string(r.indexCount) + ":" + std::to_string(r.baseVertex) + ":" +
                     std::to_string(r.firstVertex) + ":" + std::to_string(r.vertexCount);
    }
    // Only the stride of the first stream is logged. Without streams it is given as 0, so the
    // array is not read.
    Record("DrawBuffers", indexBuffer, streamCount, streamCount > 0 ? streams[0].stride : 0, rangeCount, rangeText,
           declaration, bindings.usedChannels);
}

void RecordingGfxDevice::SyncAsyncJob(uint32_t handle)
{
    Record("SyncAsyncJob", handle);
    GfxDevice::SyncAsyncJob(handle);
}

void RecordingGfxDevice::SyncAllAsyncJobs()
{
    Record("SyncAllAsyncJobs");
    GfxDevice::SyncAllAsyncJobs();
}

void RecordingGfxDevice::AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes)
{
    Record("AddBatchStats", primitives, vertices, subMeshes);
    GfxDevice::AddBatchStats(primitives, vertices, subMeshes);
}

void RecordingGfxDevice::AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes)
{
    Record("AddBatchingStats", primitives, vertices, meshes);
    GfxDevice::AddBatchingStats(primitives, vertices, meshes);
}

void RecordingGfxDevice::CountSetPassCall()
{
    Record("CountSetPassCall");
    GfxDevice::CountSetPassCall();
}

void RecordingGfxDevice::ReleaseSharedVertexData(ThreadSharedObject* data)
{
    Record("ReleaseSharedVertexData", data);
    GfxDevice::ReleaseSharedVertexData(data);
}

void RecordingGfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    Record("ReleaseSharedTextureData", data);
    GfxDevice::ReleaseSharedTextureData(data);
}

void RecordingGfxDevice::ReleaseAsyncCommandHeader(ThreadSharedObject* header)
{
    Record("ReleaseAsyncCommandHeader", header);
    GfxDevice::ReleaseAsyncCommandHeader(header);
}

// Render targets ------------------------------------------------------------------------------

void RecordingGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The entry names just the first colour surface; the others can be checked through
    // GetActiveRenderColorSurface.
    Record("SetRenderTargets", setup.colorCount, setup.color[0], setup.depth, setup.mipLevel, setup.cubeFace);
    // Copies the whole set-up, which the GetActive functions below answer from. The surface
    // pointers in it are not owned.
    m_ActiveTargets = setup;
}

RenderSurfaceBase* RecordingGfxDevice::CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height,
                                                                int32_t samples, int32_t depth,
                                                                TextureDimension dimension, int32_t format,
                                                                int32_t createFlags)
{
    Record("CreateRenderColorSurface", textureID, width, height, samples, depth, dimension, format, createFlags);
    return GfxDevice::CreateRenderColorSurface(textureID, width, height, samples, depth, dimension, format,
                                               createFlags);
}

RenderSurfaceBase* RecordingGfxDevice::CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height,
                                                                int32_t samples, TextureDimension dimension,
                                                                int32_t depthFormat, int32_t createFlags)
{
    Record("CreateRenderDepthSurface", textureID, width, height, samples, dimension, depthFormat, createFlags);
    return GfxDevice::CreateRenderDepthSurface(textureID, width, height, samples, dimension, depthFormat,
                                               createFlags);
}

void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    Record("DestroyRenderSurface", surface);
    GfxDevice::DestroyRenderSurface(surface);
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    Record("ResolveColorSurface", source, destination);
}

void RecordingGfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Record("ResolveDepthIntoTexture", color, depth);
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceBase*& surface)
{
    Record("DiscardContents", surface);
}

RenderSurfaceBase* RecordingGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    if (index < 0 || index >= RenderTargetSetup::kMaxColorSurfaces)
        return nullptr;
    RenderSurfaceBase* surface = m_ActiveTargets.color[index];
    // Only index 0 falls back to the back buffer. With nothing bound, index 0 gives the back
    // buffer's colour surface and index 2 gives null.
    return surface != nullptr || index != 0 ? surface : GetBackBufferColorSurface();
}

RenderSurfaceBase* RecordingGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveTargets.depth != nullptr ? m_ActiveTargets.depth : GetBackBufferDepthSurface();
}

int32_t RecordingGfxDevice::GetActiveRenderTargetCount()
{
    // Never below 1, because with no colour target set the back buffer still counts as the one at
    // index 0.
    return m_ActiveTargets.colorCount > 0 ? m_ActiveTargets.colorCount : 1;
}

void RecordingGfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Record("SetBackBufferColorDepthSurface", color, depth);
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

size_t RecordingGfxDevice::GetRenderSurfaceSize(bool) const
{
    // Colour and depth surfaces have the same size here. It has to cover Surface, since the two
    // platform functions below cast the base pointer to that type and write to it.
    return sizeof(Surface);
}

bool RecordingGfxDevice::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    Record("CreateColorSurfacePlatform", surface, format);
    // Colour and depth surfaces draw from the same counter, so each gets a value of its own. The
    // value is written even when the result set by the test reports failure.
    reinterpret_cast<Surface*>(surface)->platformValue = m_NextSurfaceValue++;
    return colorSurfaceCreationResult;
}

bool RecordingGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    Record("CreateDepthSurfacePlatform", surface, depthFormat);
    reinterpret_cast<Surface*>(surface)->platformValue = m_NextSurfaceValue++;
    return depthSurfaceCreationResult;
}

void RecordingGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Record("DestroyRenderSurfacePlatform", surface);
}

bool RecordingGfxDevice::IsRenderTargetSizeSupported(int32_t width, int32_t height) const
{
    return GfxDevice::IsRenderTargetSizeSupported(width, height);
}

void RecordingGfxDevice::ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value)
{
    Record("ConfigureRenderSurface", surface, mode, value);
}

// Textures ------------------------------------------------------------------------------------

TextureID RecordingGfxDevice::CreateTextureID()
{
    // The base is called first, unlike in the other functions, because the ID it returns is what
    // gets logged.
    const TextureID id = GfxDevice::CreateTextureID();
    Record("CreateTextureID", id);
    return id;
}

void RecordingGfxDevice::FreeTextureID(TextureID texture)
{
    // Only logged. What was uploaded under this ID stays in m_Textures until DeleteTexture.
    Record("FreeTextureID", texture);
}

void RecordingGfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    Record("RegisterNativeTexture", texture, nativeTexture, dimension);
    GfxDevice::RegisterNativeTexture(texture, nativeTexture, dimension);
}

void RecordingGfxDevice::UnregisterNativeTexture(TextureID texture)
{
    Record("UnregisterNativeTexture", texture);
    GfxDevice::UnregisterNativeTexture(texture);
}

// Logs the upload and keeps its description and bytes under the texture's ID, replacing those of
// an earlier upload. The usage mode and colour space go into the log only.
void RecordingGfxDevice::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                         size_t dataSize, int32_t width, int32_t height, int32_t format,
                                         int32_t mipCount, uint32_t uploadFlags, int32_t usageMode,
                                         int32_t colorSpace)
{
    Record("UploadTexture2D", texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
           usageMode, colorSpace);
    UploadedTexture& t = m_Textures[texture.m_ID];
    // The old upload count is read before the entry is overwritten, so it carries over: an entry
    // that stood at 2 stands at 3 afterwards. The 1 is the depth of a flat texture.
    t = UploadedTexture{dimension, width, height, 1, format, mipCount, uploadFlags, {}, t.uploads + 1};
    // With null data the entry keeps its size and format but holds no bytes.
    if (data != nullptr)
        t.bytes.assign(data, data + dataSize);
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize,
                                                int32_t mipLevel, int32_t x, int32_t y, int32_t width,
                                                int32_t height, int32_t format, int32_t colorSpace)
{
    // A partial upload is only logged; the bytes kept by UploadTexture2D are not patched and still
    // show the last whole upload.
    Record("UploadTextureSubData2D", texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize,
                                           size_t faceDataSize, int32_t size, int32_t format, int32_t mipCount,
                                           uint32_t uploadFlags, int32_t colorSpace)
{
    Record("UploadTextureCube", texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
           colorSpace);
    UploadedTexture& t = m_Textures[texture.m_ID];
    // A cube is stored as square, with its six faces as the depth. All dataSize bytes are kept in
    // one run, and faceDataSize is only logged.
    t = UploadedTexture{kTexDimCube, size, size, 6, format, mipCount, uploadFlags, {}, t.uploads + 1};
    if (data != nullptr)
        t.bytes.assign(data, data + dataSize);
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width,
                                         int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                         uint32_t uploadFlags)
{
    Record("UploadTexture3D", texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    UploadedTexture& t = m_Textures[texture.m_ID];
    t = UploadedTexture{kTexDim3D, width, height, depth, format, mipCount, uploadFlags, {}, t.uploads + 1};
    if (data != nullptr)
        t.bytes.assign(data, data + dataSize);
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    Record("DeleteTexture", texture);
    // The upload count goes with the entry, so another upload under the same ID starts counting
    // anew. An ID that was never uploaded is simply ignored.
    m_Textures.erase(texture.m_ID);
}

// Frames --------------------------------------------------------------------------------------

bool RecordingGfxDevice::IsReadyForNextFrame()
{
    // There is no GPU to wait for, so the next frame can always begin.
    return true;
}

void RecordingGfxDevice::BeginFrame()
{
    Record("BeginFrame");
    // Only these two functions track whether a frame is open; the base is not told of it.
    m_InsideFrame = true;
}

void RecordingGfxDevice::EndFrame()
{
    Record("EndFrame");
    m_InsideFrame = false;
}

void RecordingGfxDevice::PresentFrame()
{
    // Only logged, whereas Present also runs the base's version.
    Record("PresentFrame");
}

void RecordingGfxDevice::Present()
{
    Record("Present");
    GfxDevice::Present();
}

void RecordingGfxDevice::AdvanceDynamicVBOFrame(uint32_t frameNumber)
{
    Record("AdvanceDynamicVBOFrame", frameNumber);
    GfxDevice::AdvanceDynamicVBOFrame(frameNumber);
}

bool RecordingGfxDevice::IsValidState()
{
    // Chosen by the test, which can pretend that the device was lost. The query is not logged, but
    // the HandleInvalidState call is.
    return validState;
}

bool RecordingGfxDevice::HandleInvalidState()
{
    Record("HandleInvalidState");
    return GfxDevice::HandleInvalidState();
}

void RecordingGfxDevice::FinishRendering()
{
    Record("FinishRendering");
}

void RecordingGfxDevice::AcquireDeviceThreadOwnership()
{
    Record("AcquireDeviceThreadOwnership");
}

void RecordingGfxDevice::ReleaseDeviceThreadOwnership()
{
    Record("ReleaseDeviceThreadOwnership");
}

bool RecordingGfxDevice::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height,
                                           uint8_t* rgba32)
{
    Record("CaptureScreenshot", left, bottom, width, height, rgba32);
    // A test can supply the pixels through screenshotReader. Without one the capture reports
    // failure and rgba32 is left untouched.
    return screenshotReader ? screenshotReader(left, bottom, width, height, rgba32) : false;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width,
                                       int32_t height, int32_t destX, int32_t destY)
{
    Record("ReadbackImage", image.GetFormat(), left, bottom, width, height, destX, destY);
    // Always reports failure and leaves the image as it was; only the image's format and the
    // rectangles reach the log.
    return false;
}

void RecordingGfxDevice::CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y,
                                                     int32_t width, int32_t height)
{
    Record("CopyTargetIntoRenderTexture", surface, x, y, width, height);
}

void RecordingGfxDevice::PrepareDrawConstants()
{
    Record("PrepareDrawConstants");
}

void RecordingGfxDevice::SetActiveContext(void* nativeContext)
{
    Record("SetActiveContext", nativeContext);
}

// Statistics ----------------------------------------------------------------------------------

void RecordingGfxDevice::ResetFrameStats()
{
    Record("ResetFrameStats");
    GfxDevice::ResetFrameStats();
}

void RecordingGfxDevice::BeginFrameStats()
{
    Record("BeginFrameStats");
    GfxDevice::BeginFrameStats();
}

void RecordingGfxDevice::EndFrameStats()
{
    Record("EndFrameStats");
    GfxDevice::EndFrameStats();
}

void RecordingGfxDevice::SaveStats()
{
    Record("SaveStats");
    GfxDevice::SaveStats();
}

void RecordingGfxDevice::RestoreStats()
{
    Record("RestoreStats");
    GfxDevice::RestoreStats();
}

void RecordingGfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    Record("SetGlobalDepthBias", bias, slopeBias);
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
}

void RecordingGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    Record("SetTextureName", texture, name);
}

void RecordingGfxDevice::RecreateAfterContextLoss()
{
    Record("RecreateAfterContextLoss");
}

void RecordingGfxDevice::RunPluginRenderEvent(int32_t eventId)
{
    Record("RunPluginRenderEvent", eventId);
    GfxDevice::RunPluginRenderEvent(eventId);
}

void RecordingGfxDevice::DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount)
{
    Record("DrawProcedural", topology, vertexCount, instanceCount);
}

void RecordingGfxDevice::AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB)
{
    Record("AsyncResourceUpload", timeSliceMs, bufferSizeMB);
    GfxDevice::AsyncResourceUpload(timeSliceMs, bufferSizeMB);
}

void RecordingGfxDevice::CopyBuiltinParamValues(const GfxDevice& source)
{
    Record("CopyBuiltinParamValues");
    GfxDevice::CopyBuiltinParamValues(source);
}

DynamicVBO* RecordingGfxDevice::CreateDynamicVBO()
{
    Record("CreateDynamicVBO");
    // No dynamic vertex buffer exists on this device, so code that asks for one gets null.
    return nullptr;
}

// Threadable device ---------------------------------------------------------------------------

void RecordingGfxDevice::SetShadersMainThread(GpuProgram* const* programs,
                                              const ShaderPropertySheet* const* properties)
{
    Record("SetShadersMainThread");
    // Forwards to GfxThreadableDevice and not straight to GfxDevice, so that class's handling of
    // shaders stays in effect.
    GfxThreadableDevice::SetShadersMainThread(programs, properties);
}

void RecordingGfxDevice::OnDeviceCreated(bool callingFromRenderThread)
{
    Record("OnDeviceCreated", callingFromRenderThread);
}

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*,
                                              const uint8_t* const*)
{
    // Only the address of the program array is logged; the parameters and their data are ignored.
    Record("SetShadersThreadable", programs);
}

// Picks the reported renderer from the level and returns the result chosen by the test. The level
// and renderer are set even when that result is failure.
bool RecordingGfxDevice::Init(int32_t level)
{
    Record("Init", level);
    m_InitLevel = level;
    // Level 1 selects ES 2.0, levels 2 to 4 select ES 3.x, and 6 or more selects desktop core GL.
    // Any other level, such as 0 or 5, leaves m_Renderer as it was.
    if (level == 1)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (level >= 2 && level <= 4)
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (level >= 6)
        m_Renderer = kGfxRendererOpenGLCore;
    m_DeviceInitialized = initResult;
    return initResult;
}
