/*
 * Draws sprites, alone or in batches, and keeps each renderer's texture properties in step with
 * its sprite. Render draws one sprite in local space through DrawSpriteAlone, while RenderMultiple
 * splits a batch into groups of SpriteBatchJob jobs that write world-space vertices into one
 * dynamic chunk per group. Sprite mesh data is reference counted: whoever hands it to a job or to
 * the lone draw adds the reference, and the receiver releases it. InitializeClass sets up the
 * property names, default material callback and animation binding that the rest relies on.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"

const char* const kSpriteRendererExtraMaterialWarning =
    "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
    "material list.";

namespace
{
constexpr const char* kExternalAlphaKeyword = "ETC1_EXTERNAL_ALPHA";
constexpr int32_t kSpriteBindingType = 23;

// An instance ID rather than a pointer: the built-in resources may go before the class.
PPtr<Material> g_DefaultMaterial;
// Filled by InitializeClass, which therefore has to run before UpdateExternalAlpha uses them as
// keys.
FastPropertyName g_MainTexName;
FastPropertyName g_AlphaTexName;
FastPropertyName g_MainTexTexelSizeName;

// Curves on "m_Sprite" swap the sprite; nothing else of the renderer is animated here.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override
    {
        // Goes through SetSprite, so an animated change also refreshes the property block, and a
        // curve that repeats the current sprite costs only an ID comparison.
        static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(instanceID);
    }
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override
    {
        return static_cast<SpriteRenderer*>(bound.targetObject)->GetSpriteInstanceID();
    }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override
    {
        // The null test has to precede strcmp. Refusing other attributes is what lets the rest of
        // this class ignore which attribute is bound.
        if (!isObjectReference || attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0)
            return false;
        binding.attribute = 0;
        return true;
    }
    // Answers with the Sprite class for any curve, since m_Sprite is the one attribute
    // GenerateBinding accepts.
    int32_t BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return Sprite::kClassID; }
};
// One instance serves all sprite renderers, because the target object arrives with each
// BoundCurve. InitializeClass creates it and CleanupClass deletes it.
SpriteRendererAnimationBinding* g_AnimationBinding = nullptr;

// A rectangle transform added beside a sprite renderer takes the sprite's size and pivot.
bool SpriteRendererSize(Component& renderer, Vector2f& size, Vector2f& pivot)
{
    const Sprite* sprite = static_cast<SpriteRenderer&>(renderer).GetSprite();
    // On false, size and pivot keep the caller's values.
    if (sprite == nullptr)
        return false;
    sprite->GetRectTransformSizeAndPivot(size, pivot);
    return true;
}

uint32_t ColorWord(const ColorRGBAf& color)
{
    return ColorRGBA32::FromColorRGBAf(color).AsUInt32();
}

// Flips mirror the sprite's own vertices, in its local space.
Matrix4x4f FlipMatrix(bool flipX, bool flipY)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (flipX)
        matrix.Get(0, 0) = -1.0f;
    if (flipY)
        matrix.Get(1, 1) = -1.0f;
    return matrix;
}

// Takes the write positions by address: SpriteBatchJob passes the same two pointers for each
// sprite and relies on their being moved past the data just written. baseVertex is the number of
// vertices already in the chunk ahead of this sprite.
void AppendSprite(uint8_t** vertexOut, uint16_t** indexOut, const SharedSpriteRenderData& data, uint32_t mask,
                  const Matrix4x4f& matrix, uint32_t colour, int32_t baseVertex)
{
    AppendSpriteToBatch(vertexOut, indexOut, mask, matrix, reinterpret_cast<const uint8_t*>(data.vertices.data()),
                        static_cast<int32_t>(data.vertices.size()), data.indices.data(),
                        static_cast<int32_t>(data.indices.size()), colour, baseVertex);
}

// What a draw needs to know about its vertices. Stride and declaration derive from the same mask
// that the vertices are written with, so the values have to be used together and not mixed between
// layouts.
struct SpriteDrawLayout
{
    uint32_t mask;
    uint32_t stride;
    uint32_t availableChannels;
    VertexDeclaration* declaration;
};

SpriteDrawLayout MakeDrawLayout(const VertexChannelBindings& channels)
{
    SpriteDrawLayout layout;
    layout.mask = SpriteRenderer::SpriteChannelMask(channels);
    layout.stride = GetChannelsStride(layout.mask, kDefaultChannelFormats);
    // Without a mesh format the mask itself stands in for the available channels and the
    // declaration is null.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout.mask);
    layout.availableChannels = format != nullptr ? format->GetAvailableChannels() : layout.mask;
    layout.declaration = format != nullptr ? format->GetVertexDeclaration(channels.usedChannels, nullptr) : nullptr;
    return layout;
}
} // namespace

// Batch job ----------------------------------------------------------------------------------------

void SpriteBatchJob(void* jobData)
{
    // The job owns its data block and the references in it, so both are given up here whether or
    // not anything could be drawn.
    SpriteBatchJobData* job = static_cast<SpriteBatchJobData*>(jobData);
    uint8_t* vertices = static_cast<uint8_t*>(job->output.vertexData);
    uint16_t* indices = static_cast<uint16_t*>(job->output.indexData);
    // Without mapped memory the loop still runs, because the sprite references have to be released
    // all the same.
    const bool canWrite = vertices != nullptr && indices != nullptr;
    // Indices count from the start of the group's chunk, not from this job's part. A job starting
    // at 8 with sprites of 4 vertices each uses bases 8, 12 and 16.
    uint32_t baseVertex = job->baseVertex;
    const uint32_t count = job->spriteCount <= SpriteBatchJobData::kMaxSprites ? job->spriteCount
                                                                               : SpriteBatchJobData::kMaxSprites;
    for (uint32_t k = 0; k < count; ++k)
    {
        SharedSpriteRenderData* data = job->sprites[k];
        if (canWrite)
        {
            AppendSprite(&vertices, &indices, *data, job->channelMasks[k], job->matrices[k], ColorWord(job->colors[k]),
                         static_cast<int32_t>(baseVertex));
            baseVertex += static_cast<uint32_t>(data->vertices.size());
        }
        // One reference per run of slots naming the same sprite data.
        if (k + 1 == count || job->sprites[k + 1] != data)
            data->Release();
    }
    // RenderMultiple must not touch the job once it is scheduled, as it may already be gone.
    TALVO_DELETE(job, kMemTempJobAlloc);
}

// SpriteRenderer -----------------------------------------------------------------------------------

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererType)
{
    // Sprites are flat and unlit by default.
    m_CastShadows = kShadowCastingOff;
    m_ReceiveShadows = 0;
    m_ReflectionProbeUsage = 0;
    m_LightProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer() = default;

// Fills the property names and hooks the class into the UI, the engine callbacks and, when that
// module is present, animation. The default material is not loaded here but by the registered
// callback.
void SpriteRenderer::InitializeClass()
{
    g_MainTexName = FastPropertyName();
    g_AlphaTexName = FastPropertyName();
    g_MainTexTexelSizeName = FastPropertyName();
    FastPropertyName::Init(g_MainTexName, "_MainTex");
    FastPropertyName::Init(g_AlphaTexName, "_AlphaTex");
    FastPropertyName::Init(g_MainTexTexelSizeName, "_MainTex_TexelSize");
    UI::SetSpriteRendererSizeFunction(&SpriteRendererSize);
    CallbackArray& graphicsInitialized = GetEngineEventCallbacks().event12;
    // Checked so that a repeated initialization does not register the callback twice.
    if (!graphicsInitialized.IsRegistered(&SpriteRenderer::LoadDefaultMaterial))
        graphicsInitialized.Register(&SpriteRenderer::LoadDefaultMaterial);
    if (IAnimation* animation = GetIAnimation())
    {
        if (g_AnimationBinding == nullptr)
            g_AnimationBinding = TALVO_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
        animation->RegisterAnimationBinding(kClassID, kSpriteBindingType, g_AnimationBinding);
    }
}

void SpriteRenderer::CleanupClass()
{
    GetEngineEventCallbacks().event12.Unregister(&SpriteRenderer::LoadDefaultMaterial);
    // Cleared only while it is still this file's function, so that a replacement set by other code
    // survives.
    if (UI::GetSpriteRendererSizeFunction() == &SpriteRendererSize)
        UI::SetSpriteRendererSizeFunction(nullptr);
    TALVO_DELETE(g_AnimationBinding, kMemAnimation);
    g_AnimationBinding = nullptr;
    g_DefaultMaterial = PPtr<Material>();
}

// Looks up the built-in sprite material and keeps its instance ID. If the built-in resources are
// not initialized or lack the material, the ID becomes 0.
void SpriteRenderer::LoadDefaultMaterial()
{
    Material* material = nullptr;
    if (AreBuiltinResourcesInitialized())
        material = GetBuiltinResourceManager().GetResource<Material>("Sprites-Default.mat");
    g_DefaultMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

// Resolves the stored ID on each call, so the result can be null and callers have to check it.
Material* SpriteRenderer::GetDefaultMaterial()
{
    return g_DefaultMaterial;
}

// The texture properties are derived from the sprite, so they are rebuilt here once the base class
// has handled the load.
void SpriteRenderer::AwakeAfterLoad(int32_t mode)
{
    Renderer::AwakeAfterLoad(mode);
    SetDirty();
    UpdateExternalAlpha();
}

// Gives a new renderer exactly one material slot, the only subset Render accepts. Without a
// default material the slot holds ID 0.
void SpriteRenderer::ResetAfterCreation()
{
    Renderer::ResetAfterCreation();
    SetMaterialCount(1);
    Material* material = GetDefaultMaterial();
    SetMaterial(0, PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0));
}

// The base class runs first because its m_TransformType is what gets adjusted. Only the low three
// bits are replaced: 13 becomes 8 + 2 = 10.
void SpriteRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    // Mirrored transforms keep the front face: the flips mirror the vertices instead.
    m_TransformType = (m_TransformType & ~7) | 2;
}

// The flips are passed along so that the box encloses the mirrored vertices. Without a sprite the
// box is empty and sits at the origin.
void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Sprite;
    m_LocalAABB = sprite != nullptr ? sprite->GetBounds(Vector2f::zero, m_FlipX, m_FlipY)
                                    : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// Compares instance IDs, so no sprite has to be resolved to detect an unchanged one. The new ID
// must be stored before UpdateExternalAlpha, which reads the sprite back from m_Sprite.
void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (m_Sprite.GetInstanceID() == spriteInstanceID)
        return;
    m_Sprite = PPtr<Sprite>(spriteInstanceID);
    SetDirty();
    UpdateExternalAlpha();
}

// Copies the sprite's textures into the renderer's property block and switches the external alpha
// keyword on its materials to match. Without a sprite it returns early and leaves both as they
// were.
void SpriteRenderer::UpdateExternalAlpha()
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    const SpriteRenderData& renderData = sprite->GetRenderData();
    ShaderPropertySheet* sheet = GetWritablePropertyBlock();
    // Room for the three properties set below: main texture, its texel size and the optional alpha
    // texture.
    sheet->ReserveProperties(3);
    const Texture2D* texture = renderData.texture;
    sheet->SetTextureID(g_MainTexName, texture != nullptr ? texture->GetTextureID() : TextureID(), kTexDim2D);
    // Packed as texel size in x and y, and data width and height in z and w; all zero when the
    // sprite has no texture.
    const Vector4f texelSize = texture != nullptr
                                   ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                              static_cast<float>(texture->GetDataWidth()),
                                              static_cast<float>(texture->GetDataHeight()))
                                   : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    sheet->SetVector(g_MainTexTexelSizeName, texelSize);
    const Texture2D* alphaTexture = renderData.alphaTexture;
    if (alphaTexture != nullptr)
        sheet->SetTextureID(g_AlphaTexName, alphaTexture->GetTextureID(), kTexDim2D);
    // Has to follow the last property set, so that the hash covers the final contents.
    sheet->ComputeHash();

    // The keyword is set on the materials, not in the property block, so each slot is visited.
    // Empty slots are skipped.
    for (int32_t i = 0; i < GetMaterialCount(); ++i)
    {
        Material* material = static_cast<Material*>(GetMaterial(i));
        if (material == nullptr)
            continue;
        if (alphaTexture != nullptr)
            material->EnableKeyword(kExternalAlphaKeyword);
        else
            material->DisableKeyword(kExternalAlphaKeyword);
    }
}

namespace
{
// The drawable mesh of a sprite (null without one), no reference added.
SharedSpriteRenderData* DrawableSpriteData(const Sprite* sprite)
{
    if (sprite == nullptr)
        return nullptr;
    const SharedSpriteRenderData* data = sprite->GetRenderData().PeekSharedData();
    // Data without vertices or indices counts as no sprite, so the draw paths do not ask for a
    // chunk of size zero.
    if (data == nullptr || data->vertices.empty() || data->indices.empty())
        return nullptr;
    // The const is cast away because callers change the reference count through this pointer.
    return const_cast<SharedSpriteRenderData*>(data);
}

ColorRGBAf ColorForSpace(const ColorRGBAf& gammaColor, bool linear)
{
    ColorRGBAf color = gammaColor;
    // Only red, green and blue are converted; alpha is not gamma encoded and passes through
    // unchanged.
    if (linear)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    return color;
}
} // namespace

// Returns the data with one reference added, which the caller must release or hand on, as Render
// does to DrawSpriteAlone. Returns null, with no reference taken, when there is nothing to draw.
SharedSpriteRenderData* SpriteRenderer::AcquireSpriteRenderData() const
{
    SharedSpriteRenderData* data = DrawableSpriteData(m_Sprite);
    if (data != nullptr)
        data->AddRef();
    return data;
}

// A color space value of 1 selects linear, the same test RenderMultiple makes once for its whole
// batch.
ColorRGBAf SpriteRenderer::GetColorForActiveSpace() const
{
    return ColorForSpace(m_Color, GetActiveColorSpace() == 1);
}

// Turns the channels a shader uses into the channels written per vertex. A tangent brings the
// normal with it even if the shader does not ask for one, so stride and vertex writing must both
// start from this mask.
uint32_t SpriteRenderer::SpriteChannelMask(const VertexChannelBindings& channels)
{
    uint32_t mask = GetSpriteVertexChannels(channels.usedChannels);
    if ((mask & kVertexChannelMaskTangent) != 0)
        mask |= kVertexChannelMaskNormal;
    return mask;
}

void SpriteRenderer::Render(int32_t subsetIndex, const VertexChannelBindings& channels)
{
    // A sprite has a single subset. Further materials would only draw it again, so they produce a
    // warning instead.
    if (subsetIndex >= 1)
    {
        WarningStringObject(FormatString(kSpriteRendererExtraMaterialWarning, GetName()), GetInstanceID());
        return;
    }
    SharedSpriteRenderData* data = AcquireSpriteRenderData();
    if (data == nullptr)
        return;
    DrawSpriteAlone(data, channels);
}

// Draws one sprite through the dynamic buffer and consumes the caller's reference on each path
// out. The vertices get only the flips applied and stay in local space, so the sprite's world
// matrix must already be set on the device.
void SpriteRenderer::DrawSpriteAlone(SharedSpriteRenderData* data, const VertexChannelBindings& channels)
{
    const SpriteDrawLayout layout = MakeDrawLayout(channels);
    const uint32_t vertexCount = static_cast<uint32_t>(data->vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(data->indices.size());
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr || !vbo->GetChunk(layout.stride, vertexCount, indexCount, kPrimitiveTriangles, &chunk))
    {
        // The reference is owned here, so a failed chunk request has to release it before leaving.
        data->Release();
        return;
    }
    // Local copies, so that appending moves these pointers and not the ones inside the chunk
    // handle.
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indexData);
    AppendSprite(&vertices, &indices, *data, layout.mask, FlipMatrix(m_FlipX, m_FlipY),
                 ColorWord(GetColorForActiveSpace()), 0);
    // The chunk must be released, with the counts actually written, before it can be drawn.
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    if (m_CustomProperties != nullptr)
        device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(m_CustomProperties));
    vbo->DrawChunk(chunk, channels, layout.availableChannels, layout.declaration, nullptr, 0);
    data->Release();
}

void SpriteRenderer::RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels)
{
    if (batch.instances == nullptr || batch.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The jobs transform the vertices to world space themselves, so the device must not apply a
    // second transform.
    device.SetWorldMatrix(Matrix4x4f::identity);
    const SpriteDrawLayout layout = MakeDrawLayout(channels);
    dynamic_array<GeometryJobRequest> requests(kMemTempAlloc);
    // Sized once to the largest group and reused; closeJob resets each entry before filling it.
    requests.resize(kMaxJobsPerGroup);
    // The first renderer's custom properties are applied to each group, so the renderers of a
    // batch have to agree on them.
    const SpriteRenderer* first = static_cast<const SpriteRenderer*>(batch.instances[0].renderer);
    const bool linear = GetActiveColorSpace() == 1;
    // Instances of a batch mostly draw one sprite: it is resolved (a locked look-up in the
    // object map) once per run of instances naming it. Nothing can load, destroy or
    // rewrite a sprite while the batch is drawn.
    int32_t resolvedSprite = 0;
    SharedSpriteRenderData* resolvedData = nullptr;

    uint32_t next = 0;
    // Each pass builds, schedules and draws one group, then goes on from the instance where it
    // stopped. A pass always advances: in an empty group a sprite either fits or is drawn alone.
    while (next < batch.count)
    {
        const uint32_t handle = device.CreateAsyncJobHandle();
        SpriteBatchJobData* job = nullptr;
        int32_t requestCount = 0;
        uint32_t groupVertices = 0;
        uint32_t jobVertices = 0, jobIndices = 0;
        // Turns the open job into a request carrying its vertex and index totals. The request
        // points at the job's own output field, through which the job receives its mapped memory.
        // Clearing job makes the next sprite open a new one.
        const auto closeJob = [&]
        {
            GeometryJobRequest& request = requests[static_cast<size_t>(requestCount++)];
            request = GeometryJobRequest{};
            request.handle = handle;
            request.output = &job->output;
            request.vertexStride = static_cast<int32_t>(layout.stride);
            request.vertexCount = static_cast<int32_t>(jobVertices);
            request.indexCount = static_cast<int32_t>(jobIndices);
            job = nullptr;
            jobVertices = jobIndices = 0;
        };

        // Ends when the batch or the request array is used up. The breaks below leave next
        // unchanged, so the same instance is met again by the next group.
        for (; next < batch.count && requestCount < kMaxJobsPerGroup; ++next)
        {
            const BatchInstanceData& entry = batch.instances[next];
            // Prefetching stops near the end of the batch, where the look-ahead would read past
            // the instance array.
            if (next + kRendererPrefetchDistance < batch.count)
            {
                const SpriteRenderer* ahead =
                    static_cast<const SpriteRenderer*>(batch.instances[next + kRendererPrefetchDistance].renderer);
                // The sprite, colour and flips are read: both ends of them, which may lie on two lines.
                __builtin_prefetch(&ahead->m_Sprite);
                __builtin_prefetch(&ahead->m_FlipY);
            }
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(entry.renderer);
            const int32_t spriteID = renderer->m_Sprite.GetInstanceID();
            // ID 0 is looked up each time, so the initial value of resolvedSprite is not mistaken
            // for a sprite already resolved.
            if (spriteID != resolvedSprite || spriteID == 0)
            {
                resolvedSprite = spriteID;
                resolvedData = DrawableSpriteData(renderer->m_Sprite);
            }
            SharedSpriteRenderData* data = resolvedData;
            if (data == nullptr)
                continue;
            const uint32_t vertexCount = static_cast<uint32_t>(data->vertices.size());
            const uint32_t indexCount = static_cast<uint32_t>(data->indices.size());
            if (vertexCount > kMaxGroupVertices)
            {
                // Never fits a group: drawn on its own once the group before it is out.
                if (groupVertices != 0)
                    break;
                data->AddRef(); // the lone draw lets go of it
                // DrawSpriteAlone writes local-space vertices, so the instance's own matrix is
                // needed for this draw. Identity is restored afterwards for the groups.
                device.SetWorldMatrixAndType(entry.worldMatrix, static_cast<int32_t>(entry.transformType));
                renderer->DrawSpriteAlone(data, channels);
                device.SetWorldMatrix(Matrix4x4f::identity);
                continue;
            }
            if (groupVertices + vertexCount > kMaxGroupVertices)
                break;
            if (job == nullptr)
            {
                job = TALVO_NEW(SpriteBatchJobData, kMemTempJobAlloc);
                job->output = GeometryJobData{};
                // Jobs of a group share one chunk, so each starts where the earlier ones end:
                // after a first job of 1200 vertices the second gets base 1200.
                job->baseVertex = groupVertices;
                job->spriteCount = 0;
            }
            const uint32_t slot = job->spriteCount++;
            // A job holds one reference per run of slots naming the same data: the count is
            // shared with every thread drawing that sprite, so each change of it is costly.
            if (slot == 0 || job->sprites[slot - 1] != data)
                data->AddRef();
            // For slots A, A, B, A three references are held, and SpriteBatchJob releases three,
            // at the end of each run. The two rules have to stay matched.
            job->sprites[slot] = data;
            job->colors[slot] = ColorForSpace(renderer->m_Color, linear);
            job->channelMasks[slot] = layout.mask;
            Matrix4x4f matrix = entry.worldMatrix;
            // The job has one matrix per sprite, so the flips are folded into the world matrix
            // here, whereas DrawSpriteAlone passes them as a matrix of their own.
            if (renderer->m_FlipX || renderer->m_FlipY)
                matrix.Scale(Vector3f(renderer->m_FlipX ? -1.0f : 1.0f, renderer->m_FlipY ? -1.0f : 1.0f, 1.0f));
            job->matrices[slot] = matrix;
            jobVertices += vertexCount;
            jobIndices += indexCount;
            groupVertices += vertexCount;
            // Closed as soon as it is full, because the next sprite would be written past the slot
            // arrays.
            if (job->spriteCount == SpriteBatchJobData::kMaxSprites)
                closeJob();
        }
        // Closes a partly filled job. There is room for its request, since a job is opened only
        // while requestCount is below the limit.
        if (job != nullptr)
            closeJob();

        if (requestCount > 0)
        {
            DynamicVBOChunkHandle chunk;
            device.ScheduleDynamicVBOGeometryJobs(&SpriteBatchJob, requests.data(), requestCount, kPrimitiveTriangles,
                                                  &chunk);
            // Waits for the jobs to finish writing before the chunk is drawn.
            device.SyncAsyncJob(handle);
            if (first->m_CustomProperties != nullptr)
                device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(first->m_CustomProperties));
            DynamicVBO* vbo = device.GetDynamicVBO();
            // Scheduling may leave no usable chunk, in which case this group is not drawn and the
            // loop goes on.
            if (vbo != nullptr && chunk.chunkID != DynamicVBOChunkHandle::kInvalidChunk)
                vbo->DrawChunk(chunk, channels, layout.availableChannels, layout.declaration, nullptr, 0);
        }
        else
        {
            // Reached when the pass had only empty sprites or ones drawn alone. The handle was
            // created regardless, so it is still synced.
            device.SyncAsyncJob(handle);
        }
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

void RegisterSpriteRendererClass()
{
    RegisterClass<SpriteRenderer>();
}
