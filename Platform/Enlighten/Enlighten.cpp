/*
 * Prepares baked lighting data held in memory blocks and solves indirect lighting from it on the
 * CPU for lightmap systems and light probe sets. The Prepare functions check raw sections and set
 * the counts and pointers that later code relies on, so they come before any buffer, system or
 * probe set is built from those sections. Callers create and add objects through the update
 * manager, which turns most changes into commands that one update thread runs in the order they
 * were posted. A solve is such a command too, so lights, environments and parameters posted before
 * it are in place when it starts. Inside a solve, a shared worker hands systems and probe sets to
 * the thread group, or runs them in turn when there are no group threads. System results go into
 * textures and an input lighting array, while probe results wait behind a mutex until
 * TakeOutputUpdated copies them out.
 */
#include "Platform/Enlighten/Enlighten.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Enlighten
{
namespace
{
// Copies the bytes instead of casting the pointer, so the offset needs no particular alignment.
// There is no bounds check: callers compare the block's length before they read.
template <class T>
T LoadValue(const void* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(bytes) + offset, sizeof(T));
    return value;
}

// The count has to agree with the size of the owner's sections array, since each release function
// passes it as a literal. Pointers and lengths are cleared after freeing, so the sections read as
// empty from then on.
void ReleaseSections(DataSection* sections, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Geo::GeoFree(sections[i].data, "Enlighten section");
        sections[i].data = nullptr;
        sections[i].length = 0;
    }
}

// Rejects both NaN and infinity, either of which would otherwise spread through the sums of a
// solve.
bool FiniteFloats(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The cube faces' axes, in the environment's face order.
const float kFaceAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Blends the average colours of the cube faces that the normal points towards, weighting each by
// the cosine to its axis. The result is black when there is no environment or when the normal is
// zero.
void EnvironmentAlong(const EnvironmentData* environment, const float* normal, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (environment == nullptr)
        return;
    float weightSum = 0.0f;
    for (int f = 0; f < 6; ++f)
    {
        // Faces behind the normal get weight zero, so at most three faces contribute. For the
        // normal (0.6, 0.8, 0) the weights are 0.6 for +X and 0.8 for +Y.
        const float w = std::max(0.0f, Dot3(normal, kFaceAxes[f]));
        weightSum += w;
        for (int c = 0; c < 3; ++c)
            out[c] += w * environment->faceAverage[f][c];
    }
    // Dividing by the sum keeps a uniform environment at its own brightness whatever the normal
    // is. With the weights 0.6 and 0.8 the sum is 1.4, so +X supplies about 43% and +Y about 57%.
    if (weightSum > 0.0f)
    {
        for (int c = 0; c < 3; ++c)
            out[c] /= weightSum;
    }
}

// Light arriving at a point with a normal (null: no cosine term).
void LightAt(const InputLightBase& light, const float* position, const float* normal, float out[3])
{
    // Clearing the output first lets the early return for points out of range leave black behind.
    out[0] = out[1] = out[2] = 0.0f;
    float intensity = 0.0f;
    if (light.m_Type == kDirectionalLight)
    {
        // m_Direction is the way the light travels, so it is negated to point from the surface to
        // the light. Position and range play no part for this type.
        const float toLight[3] = {-light.m_Direction[0], -light.m_Direction[1], -light.m_Direction[2]};
        intensity = normal != nullptr ? std::max(0.0f, Dot3(normal, toLight)) : 1.0f;
    }
    else
    {
        float delta[3] = {light.m_Position[0] - position[0], light.m_Position[1] - position[1],
                          light.m_Position[2] - position[2]};
        const float distance = std::sqrt(Dot3(delta, delta));
        // Besides cutting the light off at its range, this keeps a zero range from reaching the
        // division below.
        if (light.m_Range <= 0.0f || distance >= light.m_Range)
            return;
        float cosine = 1.0f;
        // At the light's own position there is no direction to normalise, so delta stays as it is
        // and the cosine stays 1 instead of dividing by nearly zero.
        if (distance > 1e-6f)
        {
            for (float& d : delta)
                d /= distance;
            if (normal != nullptr)
                cosine = std::max(0.0f, Dot3(normal, delta));
        }
        intensity = cosine * EvaluateFalloff(light.m_FalloffTable, distance / light.m_Range);
        if (light.m_Type == kSpotLight)
        {
            // The angle between the spot's axis and the direction to the point.
            const float away[3] = {-delta[0], -delta[1], -delta[2]};
            // Rounding can push the dot product of two unit vectors slightly past 1, where acos
            // returns NaN, hence the clamp. The result is an angle only if m_Direction has unit
            // length.
            const float angle = std::acos(std::clamp(Dot3(away, light.m_Direction), -1.0f, 1.0f));
            // The stored angles span the whole cone, in radians, while the measured angle starts
            // at the axis, so both are halved. With full angles equal to 40 and 60 degrees, a
            // point 25 degrees off the axis gets (30 - 25) / (30 - 20) = 0.5.
            const float inner = light.m_InnerAngle * 0.5f;
            const float outer = light.m_OuterAngle * 0.5f;
            float cone = 0.0f;
            // Testing the inner cone first also covers equal inner and outer angles: the light
            // then has a hard edge, and the outer > inner test keeps the division from being by
            // zero.
            if (angle <= inner)
                cone = 1.0f;
            else if (angle < outer && outer > inner)
                cone = (outer - angle) / (outer - inner);
            intensity *= cone;
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = light.m_Colour[c] * intensity;
}
} // namespace

// ---- Blocks ---------------------------------------------------------------------------------

bool PrepareInputWorkspace(InputWorkspace& workspace)
{
    // Section 0 holds a 32-bit sample count followed directly by the samples. The count and
    // pointer are reset before any check, so a workspace that fails reports no samples to
    // GetNumInputSamples and CalcAlbedoBufferSize.
    const DataSection& samples = workspace.sections[0];
    workspace.sampleCount = 0;
    workspace.samples = nullptr;
    if (samples.data == nullptr || samples.length < 4)
        return false;
    const uint32_t count = LoadValue<uint32_t>(samples.data, 0);
    // The product is formed in 64 bits so that a huge count cannot wrap round to a matching
    // length. The length has to match exactly, and trailing bytes are refused as well as missing
    // ones.
    if (static_cast<uint64_t>(count) * sizeof(InputSample) + 4 != samples.length)
        return false;
    // Samples start 4 bytes in: kept 16-byte aligned by their section being allocated so.
    const InputSample* first = reinterpret_cast<const InputSample*>(static_cast<const uint8_t*>(samples.data) + 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each sample is copied out before use, as the other readers of this array do, so nothing
        // here depends on the alignment of the packed data.
        InputSample sample;
        std::memcpy(&sample, first + i, sizeof(sample));
        // Solve uses texelX and texelY as offsets into the output textures, so negative values
        // must be stopped here. The upper limits depend on the system's output size and are
        // checked in CreateSystem.
        if (!FiniteFloats(sample.position, 3) || !FiniteFloats(sample.normal, 3) || sample.texelX < 0 ||
            sample.texelY < 0)
            return false;
    }
    workspace.sampleCount = count;
    workspace.samples = first;
    return true;
}

// Reads the material GUIDs from section 1 and the material index of each sample from section 2.
// The results are stored only after both sections pass, so a failure leaves counts of zero and
// null pointers. The index values themselves are not compared with materialCount here;
// SampleMaterial does that at each lookup.
bool PrepareClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData& data)
{
    data.materialCount = 0;
    data.materials = nullptr;
    data.sampleCount = 0;
    data.sampleMaterials = nullptr;
    const DataSection& materials = data.sections[1];
    const DataSection& indices = data.sections[2];
    // Four bytes are enough to read each count; the exact lengths are tested once the counts are
    // known.
    if (materials.data == nullptr || materials.length < 4 || indices.data == nullptr || indices.length < 4)
        return false;
    const uint32_t materialCount = LoadValue<uint32_t>(materials.data, 0);
    // The 16 is the head in front of the GUIDs, so a section with no materials is exactly 16 bytes
    // long.
    if (static_cast<uint64_t>(materialCount) * sizeof(Geo::GeoGuid) + 16 != materials.length)
        return false;
    const uint32_t sampleCount = LoadValue<uint32_t>(indices.data, 0);
    if (static_cast<uint64_t>(sampleCount) * 4 + 4 != indices.length)
        return false;
    // The GUIDs follow a 16-byte head (count and padding), keeping them aligned.
    data.materialCount = materialCount;
    data.materials = reinterpret_cast<const Geo::GeoGuid*>(static_cast<const uint8_t*>(materials.data) + 16);
    data.sampleCount = sampleCount;
    data.sampleMaterials = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(indices.data) + 4);
    return true;
}

// Unpacks the fixed header: the GUID at offset 0, then width, height and output count at offsets
// 16, 20 and 24. The fields are filled even when the checks fail, so the return value decides
// whether the core can be used.
bool PrepareRadSystemCore(RadSystemCore& core)
{
    std::memcpy(&core.systemGuid, core.header, sizeof(Geo::GeoGuid));
    core.outputWidth = LoadValue<int32_t>(core.header, 16);
    core.outputHeight = LoadValue<int32_t>(core.header, 20);
    core.outputCount = LoadValue<int32_t>(core.header, 24);
    // An output count of 1 or 2 fits Solve, which writes irradiance to output 0 and direction to
    // output 1. The width and height accepted here are the limits that CreateSystem holds the
    // sample texels to.
    return core.systemGuid.IsValid() && core.outputWidth >= 1 && core.outputWidth <= kMaxOutputSize &&
           core.outputHeight >= 1 && core.outputHeight <= kMaxOutputSize && core.outputCount >= 1 &&
           core.outputCount <= 2;
}

bool PrepareRadProbeSetCore(RadProbeSetCore& core)
{
    std::memcpy(&core.probeSetGuid, core.header, sizeof(Geo::GeoGuid));
    core.probeCount = LoadValue<uint32_t>(core.header, 16);
    // An empty probe set is accepted. CreateProbeSet later insists that the caller's position
    // count equals this probeCount.
    return core.probeSetGuid.IsValid() && core.probeCount <= kMaxProbesPerSet;
}

// The block is a 32-bit byte count followed by that many visibility bytes, and it may be longer
// than the count says. The CpuSystem constructor reads the same layout without being given a
// length, so this check has to come before it.
bool PrepareVisibilityData(const void* block, uint64_t length)
{
    if (block == nullptr || length < 4)
        return false;
    // The subtraction cannot wrap because lengths below 4 have already returned.
    return LoadValue<uint32_t>(block, 0) <= length - 4;
}

// Frees the section memory before the object that points to it. Systems keep the workspace pointer
// and read its samples in every solve, so they have to be gone before it is released.
void ReleaseInputWorkspace(InputWorkspace* workspace)
{
    if (workspace == nullptr)
        return;
    ReleaseSections(workspace->sections, 5);
    Geo::GeoDelete(workspace, "InputWorkspace");
}

void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data)
{
    if (data == nullptr)
        return;
    ReleaseSections(data->sections, 3);
    Geo::GeoDelete(data, "ClusterAlbedoWorkspaceMaterialData");
}

// A CpuSystem keeps a pointer to its core, so the core is released after the systems built on it.
void ReleaseRadSystemCore(RadSystemCore* core)
{
    if (core == nullptr)
        return;
    ReleaseSections(core->sections, 4);
    Geo::GeoDelete(core, "RadSystemCore");
}

void ReleaseRadProbeSetCore(RadProbeSetCore* core)
{
    if (core == nullptr)
        return;
    ReleaseSections(core->sections, 6);
    Geo::GeoDelete(core, "RadProbeSetCore");
}

int32_t GetNumInputSamples(const InputWorkspace* workspace)
{
    return workspace != nullptr ? static_cast<int32_t>(workspace->sampleCount) : 0;
}

// Gives the output size after halving it shift times, never below 1. A width of 100 with shift 3
// gives 12, and a width of 5 with shift 3 gives 1 instead of 0. When it returns false, width and
// height are left untouched.
bool GetTextureSize(const RadSystemCore* core, int32_t shift, int32_t* width, int32_t* height)
{
    if (core == nullptr || core->outputWidth <= 0 || core->outputHeight <= 0 || shift < 0 || shift > 16)
        return false;
    *width = std::max(1, core->outputWidth >> shift);
    *height = std::max(1, core->outputHeight >> shift);
    return true;
}

// The object comes from the Geo allocator, so it is given back through Release and not through a
// plain delete.
RgbxTexture* RgbxTexture::Create()
{
    return Geo::GeoNew<RgbxTexture>("RgbxTexture");
}

RgbxTexture::~RgbxTexture()
{
    Geo::GeoFree(m_Pixels, "RgbxTexture pixels");
}

void RgbxTexture::Release()
{
    Geo::GeoDelete(this, "RgbxTexture this");
}

// Reads two 32-bit sizes and then four bytes per pixel. The texture's members change only after
// everything has been read, so a failed load leaves the earlier image in place.
bool RgbxTexture::Load(Geo::IGeoStream& stream)
{
    uint32_t size[2] = {0, 0};
    if (stream.Read(size, 4, 2) != 2)
        return false;
    // Both sizes are limited before they are multiplied, which bounds the allocation that stream
    // data can ask for.
    if (size[0] > static_cast<uint32_t>(kMaxOutputSize) || size[1] > static_cast<uint32_t>(kMaxOutputSize))
        return false;
    void* pixels = nullptr;
    if (!Geo::ReadStreamBlock(stream, static_cast<uint64_t>(size[0]) * size[1] * 4, pixels, "RgbxTexture pixels"))
        return false;
    // The old pixels are freed only now that the new block has arrived.
    Geo::GeoFree(m_Pixels, "RgbxTexture pixels");
    m_Pixels = static_cast<uint8_t*>(pixels);
    m_Width = static_cast<int32_t>(size[0]);
    m_Height = static_cast<int32_t>(size[1]);
    return true;
}

// ---- Albedo and emission ------------------------------------------------------------------

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
{
    if (data == nullptr || data->materials == nullptr)
        return 0;
    return static_cast<uint32_t>(sizeof(DynamicMaterialWorkspace) + data->materialCount * sizeof(DynamicMaterial));
}

// Builds the workspace inside the caller's block, which must hold at least
// CalcDynamicMaterialWorkspaceSize bytes. The returned pointer is the block itself, so the caller
// still owns the memory.
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* block)
{
    if (data == nullptr || block == nullptr)
        return nullptr;
    DynamicMaterialWorkspace* workspace = static_cast<DynamicMaterialWorkspace*>(block);
    // Zeroing makes every material start as not dynamic and with a black colour, so none adds
    // emission until it is marked and given a colour.
    std::memset(workspace, 0, CalcDynamicMaterialWorkspaceSize(data));
    workspace->materialCount = data->materialCount;
    for (uint32_t i = 0; i < data->materialCount; ++i)
        std::memcpy(&workspace->Materials()[i].guid, &data->materials[i], sizeof(Geo::GeoGuid));
    return workspace;
}

uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    if (workspace == nullptr || workspace->samples == nullptr)
        return 0;
    // Each sample takes 16 bytes: four floats, of which SampleTexture fills three with colour and
    // sets the fourth to 1.
    return static_cast<uint32_t>(sizeof(AlbedoBuffer) + workspace->sampleCount * 16u);
}

// Places the buffer in the caller's block, sized by CalcAlbedoBufferSize. The stored sampleCount
// is what SampleTexture later compares with the workspace before it writes.
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* block)
{
    if (workspace == nullptr || block == nullptr)
        return nullptr;
    AlbedoBuffer* buffer = static_cast<AlbedoBuffer*>(block);
    std::memset(buffer, 0, CalcAlbedoBufferSize(workspace));
    buffer->sampleCount = workspace->sampleCount;
    return buffer;
}

// Emission uses the same layout as albedo, which is why both functions forward to the albedo
// versions.
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return CalcAlbedoBufferSize(workspace);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* block)
{
    return CreateAlbedoBuffer(workspace, block);
}

uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
{
    return data != nullptr ? 16u + data->materialCount * 4u : 0u;
}

namespace
{
// Fills the buffer with the texel found under each sample. It refuses a buffer made for a
// different sample count, since the loop writes one entry for every sample in the workspace.
bool SampleTexture(const InputWorkspace* workspace, const InputTextureSamplePars& texture, AlbedoBuffer* out,
                   float scale)
{
    if (workspace == nullptr || out == nullptr || out->sampleCount != workspace->sampleCount ||
        texture.texels == nullptr || texture.width <= 0 || texture.height <= 0 || texture.rowBytes < texture.width * 4)
        return false;
    float* colours = out->Colours();
    for (uint32_t i = 0; i < workspace->sampleCount; ++i)
    {
        InputSample sample;
        std::memcpy(&sample, workspace->samples + i, sizeof(sample));
        // Sample coordinates are halved to reach the input texture and then held inside it. With a
        // texture 3 texels wide, texelX 7 becomes 3 and is limited to 2. There is no lower clamp
        // because PrepareInputWorkspace refuses negative coordinates.
        const int32_t x = std::min(sample.texelX >> 1, texture.width - 1);
        const int32_t y = std::min(sample.texelY >> 1, texture.height - 1);
        // Rows are stepped by rowBytes, which may exceed width * 4 when rows are padded.
        const uint8_t* texel = texture.texels + static_cast<size_t>(y) * texture.rowBytes + static_cast<size_t>(x) * 4;
        for (int c = 0; c < 3; ++c)
            colours[i * 4 + c] = texel[c] / 255.0f * scale;
        colours[i * 4 + 3] = 1.0f;
    }
    return true;
}

// Finds the material of one sample, or null when the sample or its index is out of range. Callers
// take null to mean that there is no dynamic emission.
const DynamicMaterial* SampleMaterial(const DynamicMaterialWorkspace* materials,
                                      const ClusterAlbedoWorkspaceMaterialData* data, uint32_t sample)
{
    if (materials == nullptr || data == nullptr || data->sampleMaterials == nullptr || sample >= data->sampleCount)
        return nullptr;
    const uint32_t index = data->sampleMaterials[sample];
    if (index >= materials->materialCount)
        return nullptr;
    return &materials->Materials()[index];
}

// Compares the A words under maskA.A and the B words under maskB.B. Only bits set in a mask count,
// so one call can select a single material or a whole group that shares some bits.
bool Matches(const Geo::GeoGuid& a, const Geo::GeoGuid& b, const Geo::GeoGuid& maskA, const Geo::GeoGuid& maskB)
{
    return (a.A & maskA.A) == (b.A & maskA.A) && (a.B & maskB.B) == (b.B & maskB.B);
}
} // namespace

bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, DynamicMaterialWorkspace*,
                                       const ClusterAlbedoWorkspaceMaterialData*,
                                       const InputTextureSamplePars& texture, int32_t, AlbedoBuffer* out)
{
    return SampleTexture(workspace, texture, out, 1.0f);
}

// Emission is the texture colour plus the colour of the sample's material if that material is
// dynamic. The material colours are read now and baked into the buffer, so after
// SetMaterialEmissiveColour the buffer has to be built again for a change to show.
bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, DynamicMaterialWorkspace* materials,
                                         const ClusterAlbedoWorkspaceMaterialData* data,
                                         const InputTextureSamplePars& texture, int32_t, EmissiveBuffer* out,
                                         float maxValue)
{
    if (!SampleTexture(workspace, texture, out, 1.0f))
        return false;
    float* colours = out->Colours();
    for (uint32_t i = 0; i < workspace->sampleCount; ++i)
    {
        const DynamicMaterial* material = SampleMaterial(materials, data, i);
        for (int c = 0; c < 3; ++c)
        {
            float value = colours[i * 4 + c];
            if (material != nullptr && material->isDynamic != 0)
                value += material->colour[c];
            // Clamping follows the addition, so the limit holds for texture and material together.
            // A texture value of 0.8 plus a material value of 0.5 with maxValue 1 gives 1.
            // maxValue must not be negative, because std::clamp needs ordered bounds.
            colours[i * 4 + c] = std::clamp(value, 0.0f, maxValue);
        }
    }
    return true;
}

// Marks every matching material as dynamic and returns false if none matched. This has to happen
// before SetMaterialEmissiveColour, which skips materials that are not marked.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* materials,
                                         const ClusterAlbedoWorkspaceMaterialData* data, Geo::GeoGuid guid,
                                         Geo::GeoGuid maskA, Geo::GeoGuid maskB, void* lookupWorkspace)
{
    if (materials == nullptr || data == nullptr || lookupWorkspace == nullptr)
        return false;
    bool found = false;
    for (uint32_t i = 0; i < materials->materialCount; ++i)
    {
        DynamicMaterial& material = materials->Materials()[i];
        if (Matches(material.guid, guid, maskA, maskB))
        {
            material.isDynamic = 1;
            found = true;
        }
    }
    return found;
}

// Sets the colour of all matching dynamic materials. A colour with a NaN or infinite component is
// refused before any material is touched, and false is also returned when nothing dynamic matched.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* materials, const ClusterAlbedoWorkspaceMaterialData* data,
                               Geo::GeoGuid guid, Geo::GeoGuid maskA, Geo::GeoGuid maskB, const float colour[4],
                               void* lookupWorkspace)
{
    if (materials == nullptr || data == nullptr || lookupWorkspace == nullptr || !FiniteFloats(colour, 4))
        return false;
    bool found = false;
    for (uint32_t i = 0; i < materials->materialCount; ++i)
    {
        DynamicMaterial& material = materials->Materials()[i];
        if (material.isDynamic != 0 && Matches(material.guid, guid, maskA, maskB))
        {
            std::memcpy(material.colour, colour, sizeof(material.colour));
            found = true;
        }
    }
    return found;
}

// ---- Falloff and encoding --------------------------------------------------------------------

void InitialiseFalloffTable(float table[kFalloffTableSize])
{
    for (int k = 0; k < kFalloffTableSize; ++k)
        table[k] = k < 2 ? 0.0f : static_cast<float>(k - 1) / (kFalloffTableSize - 2);
}

// Looks up the attenuation for a distance given as a fraction of the range, clamped to 0..1.
// Without a table it falls back to a straight line from 1 at the light to 0 at full range.
float EvaluateFalloff(const float* table, float normalisedDistance)
{
    const float t = std::clamp(normalisedDistance, 0.0f, 1.0f);
    if (table == nullptr)
        return 1.0f - t;
    // Entry k holds the attenuation at the squared normalised distance (15 - k) / (14 k).
    const float k = 15.0f / (14.0f * t * t + 1.0f);
    const int lower = std::clamp(static_cast<int>(k), 0, kFalloffTableSize - 1);
    const int upper = std::min(lower + 1, kFalloffTableSize - 1);
    const float fraction = std::clamp(k - static_cast<float>(lower), 0.0f, 1.0f);
    return table[lower] + (table[upper] - table[lower]) * fraction;
}

// Stores a colour as three bytes relative to a shared multiplier kept in the fourth byte. Values
// up to 5 can be represented; brighter channels are clipped and negative ones become 0.
void EncodeRgbm(const float colour[3], uint8_t out[4])
{
    const float range = 5.0f;
    float m = std::max({colour[0], colour[1], colour[2], 0.0f}) / range;
    m = std::clamp(m, 0.0f, 1.0f);
    // Rounding the multiplier up keeps it at or above the brightest channel, so the ratios below
    // stay within 1. For (0.5, 0.25, 0), m is 0.1 and 25.5 becomes 26. The multiplier is then
    // about 0.51 and the stored bytes are 250, 125, 0 and 26.
    const float stored = std::ceil(m * 255.0f);
    // Black has a multiplier of zero, which must not reach the division below.
    if (stored <= 0.0f)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const float multiplier = stored / 255.0f * range;
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(std::clamp(colour[c] / multiplier, 0.0f, 1.0f) * 255.0f + 0.5f);
    out[3] = static_cast<uint8_t>(stored);
}

// ---- Systems ------------------------------------------------------------------------------

void BaseSystem::Destroy()
{
    this->~BaseSystem();
    Geo::GeoFree(this, "BaseSystem this");
}

// The changed flag is raised only for a different GUID and stays up until the next Solve clears
// it; setting the same GUID again leaves it alone.
void BaseSystem::SetEnvironment(Geo::GeoGuid environment)
{
    if (environment != m_Environment)
        m_EnvironmentChanged = true;
    m_Environment = environment;
}

// Copies the colours, so the caller's buffers need not outlive the call. A null albedo or emissive
// pointer keeps the values set earlier, which lets one be updated without the other.
void BaseSystem::SetAlbedo(SystemAlbedoData albedo)
{
    if (albedo.albedo != nullptr)
        m_Albedo.assign(albedo.albedo->Colours(), albedo.albedo->Colours() + albedo.albedo->sampleCount * 4);
    if (albedo.emissive != nullptr)
        m_Emissive.assign(albedo.emissive->Colours(), albedo.emissive->Colours() + albedo.emissive->sampleCount * 4);
}

// Keeps the core, workspace and visibility pointers without copying what they point to, so all
// three must outlive the system. Core must not be null, since its GUID is read at once;
// CreateSystem checks that.
CpuSystem::CpuSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void* visibility, int32_t)
    : CpuSystemCommon(core->systemGuid)
    , m_Core(core)
    , m_Workspace(workspace)
    , m_Visibility(nullptr)
    , m_VisibilitySize(0)
{
    if (visibility != nullptr)
    {
        // Skips past the 32-bit byte count to the visibility bytes. A null block leaves the size
        // at 0, and Solve then treats every sample as fully visible.
        m_VisibilitySize = LoadValue<uint32_t>(visibility, 0);
        m_Visibility = static_cast<const uint8_t*>(visibility) + 4;
    }
}

CpuSystem::~CpuSystem()
{
    for (int i = 0; i < kMaxSystemOutputs; ++i)
    {
        if (m_OutputTextures[i] != nullptr)
            m_OutputTextures[i]->Release();
        m_OutputTextures[i] = nullptr;
    }
}

// This class makes no textures. Solve copes with null outputs, and such a system still produces
// its input lighting.
IGpuTexture* CpuSystem::CreateOutputTexture(int32_t, int32_t)
{
    return nullptr;
}

void CpuSystem::OnOutputsUpdated()
{
    for (auto& updated : m_OutputUpdated)
        updated.store(false);
}

// Works in two passes. The first finds the light leaving each sample and its mean over the system;
// the second needs that finished mean to add bounce light to each sample's environment light.
// Direct light reaches the irradiance output only through the mean, not as a term of its own.
void CpuSystem::Solve(const MultithreadCpuUpdateManager& manager)
{
    const UpdateManagerParameters& parameters = manager.GetParameters();
    const uint32_t count = m_Workspace->sampleCount;
    // Null when no environment is registered under this GUID; EnvironmentAlong then gives black.
    const EnvironmentData* environment = manager.FindEnvironment(m_Environment);
    std::vector<float> environmentLight(count * 3u, 0.0f);
    std::vector<float> radiance(count * 3u, 0.0f);
    float dominant[3] = {0.0f, 0.0f, 0.0f};
    float meanRadiance[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i)
    {
        InputSample sample;
        std::memcpy(&sample, m_Workspace->samples + i, sizeof(sample));
        float direct[3] = {0.0f, 0.0f, 0.0f};
        for (const auto& entry : manager.GetLights())
        {
            float light[3];
            LightAt(entry.second, sample.position, sample.normal, light);
            for (int c = 0; c < 3; ++c)
                direct[c] += light[c];
            // All samples see the same directional lights, so their directions are summed once,
            // during the first sample. Subtracting makes the sum point towards the lights.
            if (i == 0 && entry.second.m_Type == kDirectionalLight)
            {
                for (int c = 0; c < 3; ++c)
                    dominant[c] -= entry.second.m_Direction[c];
            }
        }
        EnvironmentAlong(environment, sample.normal, &environmentLight[i * 3u]);
        for (int c = 0; c < 3; ++c)
        {
            // An albedo array is used only if it has exactly four floats for each sample.
            // Otherwise every sample counts as mid-grey, and in the same way emission counts as
            // zero, so a system can be solved before SetAlbedo is called.
            const float albedo = m_Albedo.size() == count * 4u ? m_Albedo[i * 4u + c] : 0.5f;
            const float emissive = m_Emissive.size() == count * 4u ? m_Emissive[i * 4u + c] : 0.0f;
            radiance[i * 3u + c] = albedo * (direct[c] + environmentLight[i * 3u + c]) + emissive;
            meanRadiance[c] += radiance[i * 3u + c];
        }
    }
    // A workspace without samples would otherwise divide by zero.
    if (count > 0)
    {
        for (float& value : meanRadiance)
            value /= static_cast<float>(count);
    }
    // Keeps the light leaving each sample in groups of four floats, the fourth being 0.
    // CopyInputLightingBuffer hands this array out.
    m_InputLighting.assign(count * 4u, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        for (int c = 0; c < 3; ++c)
            m_InputLighting[i * 4u + c] = radiance[i * 3u + c];
    }

    IGpuTextureUpdater* irradiance = m_OutputTextures[0] != nullptr ? m_OutputTextures[0]->GetUpdater() : nullptr;
    IGpuTextureUpdater* direction = m_OutputTextures[1] != nullptr ? m_OutputTextures[1]->GetUpdater() : nullptr;
    uint8_t* irradianceTexels = irradiance != nullptr ? static_cast<uint8_t*>(irradiance->GetTextureData()) : nullptr;
    uint8_t* directionTexels = direction != nullptr ? static_cast<uint8_t*>(direction->GetTextureData()) : nullptr;
    const float length = std::sqrt(Dot3(dominant, dominant));
    // The neutral texel stands for no direction: 128 is what a component of 0 encodes to. It
    // remains when there are no directional lights or when they cancel out.
    uint8_t directionTexel[4] = {128, 128, 128, 255};
    if (length > 1e-6f)
    {
        // Maps -1..1 to 0..255 with rounding. A light shining straight down has direction (0, -1,
        // 0), so the sum is (0, 1, 0) and the texel becomes 128, 255, 128, 255.
        for (int c = 0; c < 3; ++c)
            directionTexel[c] = static_cast<uint8_t>((dominant[c] / length * 0.5f + 0.5f) * 255.0f + 0.5f);
    }
    if (irradiance != nullptr)
        irradiance->BeginUpdate();
    for (uint32_t i = 0; i < count; ++i)
    {
        InputSample sample;
        std::memcpy(&sample, m_Workspace->samples + i, sizeof(sample));
        // A visibility byte of 255 lets the whole bounce through and 0 blocks it. Samples past the
        // end of the data count as fully visible.
        const float visibility = i < m_VisibilitySize ? m_Visibility[i] / 255.0f : 1.0f;
        float output[3];
        for (int c = 0; c < 3; ++c)
        {
            const float bounce = parameters.m_BounceScale * visibility * meanRadiance[c];
            // Visibility dims only the bounce, while the output scale applies to environment and
            // bounce together.
            output[c] = (environmentLight[i * 3u + c] + bounce) * parameters.m_IndirectOutputScale;
        }
        // Writes just the texels that have a sample; the others keep their contents. The
        // coordinates are not tested here because PrepareInputWorkspace and CreateSystem have
        // already confined them to the output size.
        if (irradianceTexels != nullptr)
            EncodeRgbm(output, irradianceTexels + static_cast<size_t>(sample.texelY) * irradiance->GetRowPitch() +
                                   static_cast<size_t>(sample.texelX) * 4);
        if (directionTexels != nullptr)
            std::memcpy(directionTexels + static_cast<size_t>(sample.texelY) * direction->GetRowPitch() +
                            static_cast<size_t>(sample.texelX) * 4,
                        directionTexel, 4);
    }
    for (int i = 0; i < kMaxSystemOutputs; ++i)
    {
        // Only a texture whose memory was obtained is marked as updated, and indices above 1 are
        // never marked here.
        if (m_OutputTextures[i] != nullptr && (i == 0 ? irradianceTexels : i == 1 ? directionTexels : nullptr))
            m_OutputUpdated[i].store(true);
    }
    m_EnvironmentChanged = false;
}

// ---- Probe sets -------------------------------------------------------------------------------

BaseProbeSet::BaseProbeSet(const RadProbeSetCore* core, const float* positions, uint32_t count, int32_t coefficients,
                           float* output)
    : m_Guid(core->probeSetGuid)
    , m_Positions(positions, positions + static_cast<size_t>(count) * 4)
    , m_Coefficients(coefficients)
    , m_Output(output)
{
}

// Writes coefficients per probe in three runs, red, green and blue, each m_Coefficients long. Runs
// on a solving thread and touches only m_Solving until the swap at the end, so a reader can copy
// the previous result meanwhile.
void BaseProbeSet::Solve(const MultithreadCpuUpdateManager& manager)
{
    const UpdateManagerParameters& parameters = manager.GetParameters();
    const EnvironmentData* environment = manager.FindEnvironment(m_Environment);
    const size_t probes = m_Positions.size() / 4;
    const int32_t stride = m_Coefficients * 3;
    // After a swap this vector holds an older result, so its size is set again and each probe's
    // values are cleared below. Coefficients beyond the fourth stay at that zero.
    m_Solving.resize(probes * static_cast<size_t>(stride));
    for (size_t p = 0; p < probes; ++p)
    {
        float* out = m_Solving.data() + p * static_cast<size_t>(stride);
        std::fill(out, out + stride, 0.0f);
        float ambient[3] = {0.0f, 0.0f, 0.0f};
        float gradient[3][3] = {}; // [axis][channel]
        if (environment != nullptr)
        {
            for (int f = 0; f < 6; ++f)
            {
                for (int c = 0; c < 3; ++c)
                    ambient[c] += environment->faceAverage[f][c] / 6.0f;
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                // Half the difference between opposite faces gives the slope along an axis, which
                // relies on the faces being stored as +X, -X, +Y, -Y, +Z, -Z. With 3 on +X and 1
                // on -X the slope along x is 1.
                for (int c = 0; c < 3; ++c)
                    gradient[axis][c] =
                        (environment->faceAverage[axis * 2][c] - environment->faceAverage[axis * 2 + 1][c]) * 0.5f;
            }
        }
        for (const auto& entry : manager.GetLights())
        {
            float light[3];
            // A probe has no surface, so a null normal is passed and no cosine is applied.
            // Positions take four floats per probe, and the first three are used.
            LightAt(entry.second, &m_Positions[p * 4], nullptr, light);
            // The light as it comes back from mid-grey surroundings.
            for (int c = 0; c < 3; ++c)
                ambient[c] += light[c] * 0.5f * parameters.m_BounceScale;
        }
        for (int c = 0; c < 3; ++c)
        {
            float* channel = out + c * m_Coefficients;
            // 0.282095 and 0.488603 are the constants of the first two bands of real spherical
            // harmonics. With one to three coefficients only this first one is written, because
            // the linear band needs all three of its values.
            channel[0] = 0.282095f * ambient[c] * parameters.m_IndirectOutputScale;
            if (m_Coefficients >= 4)
            {
                // L1 in y, z, x order.
                channel[1] = 0.488603f * gradient[1][c] * parameters.m_IndirectOutputScale;
                channel[2] = 0.488603f * gradient[2][c] * parameters.m_IndirectOutputScale;
                channel[3] = 0.488603f * gradient[0][c] * parameters.m_IndirectOutputScale;
            }
        }
    }
    {
        // Only the swap and the flag are done under the lock, so a reader is held up briefly
        // however long the solve took. Raising the flag inside the lock ties it to the result just
        // swapped in.
        std::lock_guard<std::mutex> lock(m_FinishedMutex);
        m_Finished.swap(m_Solving);
        m_OutputUpdated.store(true);
    }
}

// Copies the newest finished result to the caller's output array and returns true, or returns
// false if nothing new has arrived. If several solves finish between two calls, only the last one
// is seen.
bool BaseProbeSet::TakeOutputUpdated()
{
    // A cheap test without the lock for the usual case of no new result.
    if (!m_OutputUpdated.load())
        return false;
    std::lock_guard<std::mutex> lock(m_FinishedMutex);
    // Tested again under the lock, since another caller may have taken the result in between. The
    // exchange lets just one of them copy it.
    if (!m_OutputUpdated.exchange(false))
        return false;
    if (m_Output != nullptr)
        std::copy(m_Finished.begin(), m_Finished.end(), m_Output);
    return true;
}

// ---- Update manager -----------------------------------------------------------------------------

namespace
{
// Shares one solve among any number of threads. It keeps references to the vectors, which are
// locals of DoSolve, so no thread may still use the worker once DoSolve returns.
class SolveWorker : public ThreadTaskWorker
{
public:
    SolveWorker(const MultithreadCpuUpdateManager& manager, std::vector<CpuSystem*>& systems,
                std::vector<BaseProbeSet*>& probeSets)
        : m_Manager(manager), m_Systems(systems), m_ProbeSets(probeSets)
    {
    }
    bool ExecuteNextTask(int32_t) override
    {
        // The atomic counter gives each index to one caller only, so no system or probe set is
        // solved twice in an update. With 3 systems and 2 probe sets, tasks 0 to 2 are systems, 3
        // and 4 are probe sets, and 5 onwards return false.
        const size_t task = m_Next.fetch_add(1);
        if (task < m_Systems.size())
        {
            m_Systems[task]->Solve(m_Manager);
            return true;
        }
        if (task < m_Systems.size() + m_ProbeSets.size())
        {
            m_ProbeSets[task - m_Systems.size()]->Solve(m_Manager);
            return true;
        }
        return false;
    }

private:
    const MultithreadCpuUpdateManager& m_Manager;
    std::vector<CpuSystem*>& m_Systems;
    std::vector<BaseProbeSet*>& m_ProbeSets;
    std::atomic<size_t> m_Next{0};
};

// Stores the callable by value, because it runs on another thread after the posting function has
// returned. Lambdas passed to it should therefore capture by value.
template <class Function>
class FunctionCommand : public Command
{
public:
    explicit FunctionCommand(Function function) : m_Function(function) {}
    void Execute(MultithreadCpuUpdateManager& manager) override { m_Function(manager); }

private:
    Function m_Function;
};

// Allocates with plain new, matching the delete in Post and UpdateThreadMain. Ownership passes to
// Post.
template <class Function>
Command* MakeCommand(Function function)
{
    return new FunctionCommand<Function>(function);
}
} // namespace

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties)
{
    // The thread can start running before the constructor returns, so everything UpdateThreadMain
    // uses has to be initialised before this line.
    m_Thread = platform::SizedThread(128 * 1024, [this] { UpdateThreadMain(); }); // 20 KiB deep
}

// Stopping the thread comes first: queued commands still run to the end, and afterwards nothing
// else works on the maps while they are emptied. Systems that were created but never added are
// destroyed as well, whereas probe sets become the manager's only once they are added.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Stop();
    for (auto& entry : m_Systems)
        DestroySystem(entry.second);
    m_Systems.clear();
    for (auto& entry : m_CreatedSystems)
        DestroySystem(entry.second);
    m_CreatedSystems.clear();
    for (auto& entry : m_ProbeSets)
        DestroyProbeSet(entry.second);
    m_ProbeSets.clear();
    // Released last, because the update thread starts and stops the group's threads and must have
    // ended by now.
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

void MultithreadCpuUpdateManager::Release()
{
    delete this;
}

CpuSystem* MultithreadCpuUpdateManager::CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                                                        const void* visibility, int32_t value)
{
    return Geo::GeoNew<CpuSystem>("CpuSystem", core, workspace, visibility, value);
}

// A limit for the caller to respect: Update posts a solve whatever the current count is.
int32_t MultithreadCpuUpdateManager::GetMaxUpdatesInFlight() const
{
    return 2;
}

void MultithreadCpuUpdateManager::DestroySystem(BaseSystem* system)
{
    if (system != nullptr)
        system->Destroy();
}

// Validates the data, builds the system and records it as created; it takes part in solves only
// after AddSystem. Returns null if the data does not fit or if a system with this GUID is already
// waiting to be added.
CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                                                     const void* visibility, int32_t value)
{
    if (core == nullptr || workspace == nullptr || workspace->samples == nullptr || !core->systemGuid.IsValid())
        return nullptr;
    for (uint32_t i = 0; i < workspace->sampleCount; ++i)
    {
        InputSample sample;
        std::memcpy(&sample, workspace->samples + i, sizeof(sample));
        // Solve writes to these coordinates unchecked, so a single sample outside the output size
        // refuses the whole system. Valid values run from 0 to width - 1 and height - 1.
        if (sample.texelX >= core->outputWidth || sample.texelY >= core->outputHeight)
            return nullptr;
    }
    if (m_CreatedSystems.count(core->systemGuid) != 0)
        return nullptr;
    CpuSystem* system = CreateCpuSystem(core, workspace, visibility, value);
    if (system == nullptr)
        return nullptr;
    // The irradiance format applies to output 0 only; a second output gets format 0.
    for (int32_t output = 0; output < core->outputCount; ++output)
        system->CreateOutputTexture(output, output == 0 ? m_Properties.m_IrradianceOutputFormat : 0);
    m_CreatedSystems[system->GetGuid()] = system;
    return system;
}

// Moves a system from the created map to the caller's record of added ones and posts the real
// insertion. The caller's record changes at once, while m_Systems follows when the command runs.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || m_AddedSystemsMain.count(system->GetGuid()) != 0)
        return false;
    auto created = m_CreatedSystems.find(system->GetGuid());
    // Only the very object that CreateSystem registered is accepted, not another one with the same
    // GUID.
    if (created == m_CreatedSystems.end() || created->second != system)
        return false;
    m_CreatedSystems.erase(created);
    m_AddedSystemsMain[system->GetGuid()] = system;
    Post(MakeCommand([system](MultithreadCpuUpdateManager& manager) { manager.DoAddSystem(system); }));
    return true;
}

// A system that was never added is unknown to the update thread and is destroyed at once. One that
// was added is destroyed by a command, after any solve already queued, so no solve loses it
// midway. The created map is searched first, so to replace a running system, remove the old one
// before creating its successor.
void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid)
{
    auto created = m_CreatedSystems.find(guid);
    if (created != m_CreatedSystems.end())
    {
        DestroySystem(created->second);
        m_CreatedSystems.erase(created);
        return;
    }
    if (m_AddedSystemsMain.erase(guid) == 0)
        return;
    Post(MakeCommand([guid](MultithreadCpuUpdateManager& manager) { manager.DoRemoveSystem(guid); }));
}

// The output array is kept by pointer and must have room for positionCount * coefficients * 3
// floats for as long as the set exists. Positions are copied, four floats per probe. The new set
// belongs to the caller until AddProbeSet.
BaseProbeSet* MultithreadCpuUpdateManager::CreateProbeSet(const RadProbeSetCore* core, const float* positions,
                                                          uint32_t positionCount, int32_t coefficients, float* output)
{
    if (core == nullptr || output == nullptr || coefficients < 1 || coefficients > 9 ||
        positionCount != core->probeCount || (positionCount > 0 && positions == nullptr))
        return nullptr;
    return Geo::GeoNew<BaseProbeSet>("BaseProbeSet", core, positions, positionCount, coefficients, output);
}

// From here the update thread uses the set, so it must be removed through RemoveProbeSet and not
// destroyed directly. A second set with the same GUID is refused.
bool MultithreadCpuUpdateManager::AddProbeSet(BaseProbeSet* probeSet)
{
    if (probeSet == nullptr || m_AddedProbeSetsMain.count(probeSet->GetGuid()) != 0)
        return false;
    m_AddedProbeSetsMain[probeSet->GetGuid()] = probeSet;
    Post(MakeCommand([probeSet](MultithreadCpuUpdateManager& manager) { manager.DoAddProbeSet(probeSet); }));
    return true;
}

// The set is destroyed on the update thread at its turn in the queue, so the caller must drop its
// pointer now.
void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    if (m_AddedProbeSetsMain.erase(guid) == 0)
        return;
    Post(MakeCommand([guid](MultithreadCpuUpdateManager& manager) { manager.DoRemoveProbeSet(guid); }));
}

void MultithreadCpuUpdateManager::DestroyProbeSet(BaseProbeSet* probeSet)
{
    Geo::GeoDelete(probeSet, "BaseProbeSet this");
}

// Searches the caller's own record, which may already list a set whose add command has yet to run.
// FindProbeSet looks at the update thread's map instead.
BaseProbeSet* MultithreadCpuUpdateManager::FindProbeSetMain(const Geo::GeoGuid& guid) const
{
    auto found = m_AddedProbeSetsMain.find(guid);
    return found != m_AddedProbeSetsMain.end() ? found->second : nullptr;
}

// Copies the texels of six faces, four floats each, and averages every face on the calling thread
// so that solves read only six colours. A resolution outside 1..256 or a null pointer is ignored.
void MultithreadCpuUpdateManager::SetEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels)
{
    if (resolution <= 0 || resolution > 256 || texels == nullptr)
        return;
    EnvironmentData data;
    data.resolution = resolution;
    const size_t perFace = static_cast<size_t>(resolution) * resolution;
    data.texels.assign(texels, texels + perFace * 6 * 4);
    for (int f = 0; f < 6; ++f)
    {
        for (size_t t = 0; t < perFace; ++t)
        {
            // Faces lie one after another. At resolution 2 a face has 4 texels, so face 1 begins
            // at texel 4, which is float 16. The fourth component is left out of the average.
            for (int c = 0; c < 3; ++c)
                data.faceAverage[f][c] += data.texels[(f * perFace + t) * 4 + c];
        }
        for (int c = 0; c < 3; ++c)
            data.faceAverage[f][c] /= static_cast<float>(perFace);
    }
    // The lambda is copied on its way into the command, and sharing the data keeps the texels from
    // being copied with it. Moving them out is fine because a command runs once.
    auto shared = std::make_shared<EnvironmentData>(std::move(data));
    Post(MakeCommand([guid, shared](MultithreadCpuUpdateManager& manager)
                     { manager.DoSetEnvironment(guid, std::move(*shared)); }));
}

// Systems and probe sets may go on naming this GUID; later solves find nothing under it and treat
// the environment as black.
void MultithreadCpuUpdateManager::RemoveEnvironment(const Geo::GeoGuid& guid)
{
    Post(MakeCommand([guid](MultithreadCpuUpdateManager& manager) { manager.DoRemoveEnvironment(guid); }));
}

void MultithreadCpuUpdateManager::ApplyEnvironmentChanges()
{
    // Environments take effect with the next solve; nothing is staged.
}

void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& guid)
{
    Post(MakeCommand([guid](MultithreadCpuUpdateManager& manager) { manager.DoRemoveLight(guid); }));
}

// The parameters travel by value and take effect in queue order, so solves posted earlier still
// use the old ones.
void MultithreadCpuUpdateManager::SetUpdateParameters(const UpdateManagerParameters& parameters)
{
    Post(MakeCommand([parameters](MultithreadCpuUpdateManager& manager) { manager.DoSetParameters(parameters); }));
}

void MultithreadCpuUpdateManager::SetSystemsToUpdate(int32_t)
{
    // Every added system is solved by every update.
}

void MultithreadCpuUpdateManager::Update()
{
    // Counted before posting, since the update thread may finish the solve and subtract 1 before
    // Post even returns.
    m_UpdatesInFlight.fetch_add(1);
    Post(MakeCommand([](MultithreadCpuUpdateManager& manager) { manager.DoSolve(); }));
}

// Takes ownership of the command. While the thread runs, commands execute in the order they were
// queued; after Stop they execute here, before Post returns.
void MultithreadCpuUpdateManager::Post(Command* command)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Quit)
        {
            m_Commands.push_back(command);
            m_Wake.notify_one();
            return;
        }
    }
    // The update thread has ended: run here so that nothing is lost.
    command->Execute(*this);
    delete command;
}

// Blocks until the queue is empty and no command is running. It must not be called from inside a
// command, because m_Executing is true there and the wait would never end.
void MultithreadCpuUpdateManager::FlushCommands()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Commands.empty() && !m_Executing; });
}

// Lets the thread finish the commands already queued and then joins it. A second call does no
// harm, because the thread is no longer joinable.
void MultithreadCpuUpdateManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
        m_Wake.notify_one();
    }
    if (m_Thread.joinable())
        m_Thread.join();
    m_Threaded = false;
}

void MultithreadCpuUpdateManager::UpdateThreadMain()
{
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->StartThreads();
    for (;;)
    {
        Command* command = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait(lock, [this] { return !m_Commands.empty() || m_Quit; });
            // Quitting is considered only once the queue is empty, so commands posted before Stop
            // are still carried out.
            if (m_Commands.empty())
                break;
            command = m_Commands.front();
            m_Commands.pop_front();
            // Set under the same lock as the removal, so FlushCommands never sees an empty queue
            // while a command has been taken but not yet run.
            m_Executing = true;
        }
        // Runs without the lock, so other threads can keep posting during a long solve and a
        // command may itself post another.
        command->Execute(*this);
        delete command;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Executing = false;
            if (m_Commands.empty())
                m_Idle.notify_all();
        }
    }
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->StopThreads();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Idle.notify_all();
}

// Reads the update thread's map without a lock, so call it from that thread, or after
// FlushCommands with nothing posted since.
BaseSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& guid) const
{
    auto found = m_Systems.find(guid);
    return found != m_Systems.end() ? found->second : nullptr;
}

BaseProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& guid) const
{
    auto found = m_ProbeSets.find(guid);
    return found != m_ProbeSets.end() ? found->second : nullptr;
}

// The pointer leads into the map and holds until that environment is replaced or removed. Solves
// can keep it throughout, since those changes are separate commands.
const EnvironmentData* MultithreadCpuUpdateManager::FindEnvironment(const Geo::GeoGuid& guid) const
{
    auto found = m_Environments.find(guid);
    return found != m_Environments.end() ? &found->second : nullptr;
}

// Adds or replaces the light under this GUID by copying it. Unknown types and non-finite colours
// are ignored, leaving any earlier light in place. It writes the map solves iterate over directly,
// without posting, so it must not overlap a solve.
void MultithreadCpuUpdateManager::UpdateLight(const Geo::GeoGuid& guid, const InputLightBase* light, int32_t,
                                              int32_t, bool, bool)
{
    if (light == nullptr || light->m_Type < kSpotLight || light->m_Type > kDirectionalLight ||
        !FiniteFloats(light->m_Colour, 4))
        return;
    m_Lights[guid] = *light;
}

void MultithreadCpuUpdateManager::DoAddSystem(CpuSystem* system)
{
    m_Systems[system->GetGuid()] = system;
}

// Runs between solves, as each command finishes before the next begins, so no solving thread holds
// the system when it is destroyed.
void MultithreadCpuUpdateManager::DoRemoveSystem(const Geo::GeoGuid& guid)
{
    auto found = m_Systems.find(guid);
    if (found == m_Systems.end())
        return;
    DestroySystem(found->second);
    m_Systems.erase(found);
}

void MultithreadCpuUpdateManager::DoAddProbeSet(BaseProbeSet* probeSet)
{
    m_ProbeSets[probeSet->GetGuid()] = probeSet;
}

void MultithreadCpuUpdateManager::DoRemoveProbeSet(const Geo::GeoGuid& guid)
{
    auto found = m_ProbeSets.find(guid);
    if (found == m_ProbeSets.end())
        return;
    DestroyProbeSet(found->second);
    m_ProbeSets.erase(found);
}

void MultithreadCpuUpdateManager::DoSetEnvironment(const Geo::GeoGuid& guid, EnvironmentData&& data)
{
    m_Environments[guid] = std::move(data);
}

void MultithreadCpuUpdateManager::DoRemoveEnvironment(const Geo::GeoGuid& guid)
{
    m_Environments.erase(guid);
}

void MultithreadCpuUpdateManager::DoRemoveLight(const Geo::GeoGuid& guid)
{
    m_Lights.erase(guid);
}

// Reserves four floats per sample, the layout CopyInputLightingBuffer writes. A count of 0 gives
// null, which FreeInputLightingBuffer accepts.
float* AllocateInputLightingBuffer(uint32_t sampleCount)
{
    if (sampleCount == 0)
        return nullptr;
    return static_cast<float*>(Geo::GeoAlloc(static_cast<size_t>(sampleCount) * 4 * sizeof(float),
                                             "InputLightingBuffer"));
}

void FreeInputLightingBuffer(float* buffer)
{
    if (buffer != nullptr)
        Geo::GeoFree(buffer, "InputLightingBuffer");
}

// Copies the light leaving each sample as the last solve left it. Nothing is written if the system
// is not found or if sampleCount differs from the solved size, which is 0 before the first solve.
void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info)
{
    CpuSystem* system = dynamic_cast<CpuSystem*>(manager.FindSystem(info.systemGuid));
    if (system == nullptr || info.buffer == nullptr)
        return;
    const std::vector<float>& lighting = system->GetInputLighting();
    if (lighting.size() != static_cast<size_t>(info.sampleCount) * 4)
        return;
    std::memcpy(info.buffer, lighting.data(), lighting.size() * sizeof(float));
}

// Runs as a command on the update thread, so the maps stay unchanged while it reads them. Systems
// and probe sets are listed in vectors so that the worker can reach each one by index.
void MultithreadCpuUpdateManager::DoSolve()
{
    std::vector<CpuSystem*> systems;
    systems.reserve(m_Systems.size());
    for (auto& entry : m_Systems)
        systems.push_back(entry.second);
    std::vector<BaseProbeSet*> probeSets;
    probeSets.reserve(m_ProbeSets.size());
    for (auto& entry : m_ProbeSets)
        probeSets.push_back(entry.second);
    SolveWorker worker(*this, systems, probeSets);
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    if (group != nullptr && group->GetNumThreads() > 0)
    {
        // One descriptor per thread, all pointing to the same worker. With 4 threads there are 4
        // descriptors, and the worker's counter divides the solves among them.
        std::vector<ThreadTaskDescriptor> tasks(static_cast<size_t>(group->GetNumThreads()));
        for (size_t i = 0; i < tasks.size(); ++i)
            tasks[i] = ThreadTaskDescriptor{&worker, nullptr, static_cast<int32_t>(i)};
        group->Execute(tasks.data(), "Enlighten Solvers");
    }
    else
    {
        while (worker.ExecuteNextTask(0))
        {
        }
    }
    // Called on the update thread after the solves, once for each system in this update.
    for (CpuSystem* system : systems)
        system->OnOutputsUpdated();
    // The solve count rises before the number in flight falls, so a caller that sees the update
    // finished also sees it counted.
    m_SolveCount.fetch_add(1);
    m_UpdatesInFlight.fetch_sub(1);
}
} // namespace Enlighten
