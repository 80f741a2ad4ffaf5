/*
 * Deforms mesh vertices on the CPU. DeformSkinnedMeshJob picks the output buffer and calls
 * DeformSkinnedMesh, which waits for the record's fence, applies blend shapes to a scratch copy of
 * the input and then skins that copy, or the input itself, into the output. SkinMeshOptimized is
 * tried first and SkinMeshGeneric runs when it returns false. All of them work from one
 * SkinMeshInfo, whose matrices and weights share its memory block, so Release must come after the
 * last use of either.
 */
#include "Runtime/Meshes/Skinning.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Simd/VertexKernels.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTypes.h"

namespace
{
constexpr size_t kMatrixAlignment = 64;

// Rounds the record size up to a multiple of 64, so that the matrices placed right behind it keep
// the alignment of the block. A record of 200 bytes would take (200 + 63) / 64 = 4 units, so 256
// bytes.
size_t RecordBytes()
{
    return (sizeof(SkinMeshInfo) + kMatrixAlignment - 1) / kMatrixAlignment * kMatrixAlignment;
}

float* FloatAt(uint8_t* vertex, int32_t offset)
{
    return reinterpret_cast<float*>(vertex + offset);
}

void AddScaled(float* target, const Vector3f& value, float factor)
{
    target[0] += value.x * factor;
    target[1] += value.y * factor;
    target[2] += value.z * factor;
}

// Adds one frame's stored deltas, scaled by factor, to the vertices the frame lists. The deltas
// accumulate, so several channels can move the same vertex. Normals and tangents are not
// renormalised here.
void ApplyFrame(const BlendShapeData& data, uint32_t frame, float factor, uint8_t* vertices, uint32_t vertexCount,
                uint32_t stride, int32_t normalOffset, int32_t tangentOffset, bool hasNormals, bool hasTangents)
{
    if (factor <= kBlendShapeEpsilon)
        return;
    // A channel with a single frame may pass a ratio above one: weight 150 against a full weight
    // of 100 gives 1.5, which is applied as 1.
    factor = std::min(factor, 1.0f);
    const MeshBlendShape& shape = data.shapes[frame];
    // The frame's records must lie inside the shared vertex array.
    if (uint64_t(shape.firstVertex) + shape.vertexCount > data.vertices.size())
        return;
    // An offset of -1 is how DeformSkinnedMesh marks a missing channel. Tangent deltas also need
    // normals to be active, so a shape that has only tangents moves positions alone.
    const bool normals = hasNormals && shape.hasNormals && normalOffset >= 0;
    const bool tangents = normals && hasTangents && shape.hasTangents && tangentOffset >= 0;
    for (uint32_t i = 0; i < shape.vertexCount; ++i)
    {
        const BlendShapeVertex& record = data.vertices[shape.firstVertex + i];
        // Records are sparse and name their target vertex. One that points past the mesh is
        // skipped, since the write would land outside the buffer.
        if (record.index >= vertexCount)
            continue;
        uint8_t* vertex = vertices + size_t(record.index) * stride;
        AddScaled(FloatAt(vertex, 0), record.vertex, factor);
        if (normals)
            AddScaled(FloatAt(vertex, normalOffset), record.normal, factor);
        if (tangents)
            AddScaled(FloatAt(vertex, tangentOffset), record.tangent, factor);
    }
}

struct BlendedMatrix
{
    float m[16];
};

// Sums the vertex's bone matrices, each scaled by its weight, so the vertex is transformed once
// rather than once per bone. The weights are used as stored, without normalising, and each bone
// index must lie inside skinMatrices.
BlendedMatrix VertexMatrix(const SkinMeshInfo& info, uint32_t vertex)
{
    BlendedMatrix out{};
    const Matrix4x4f* bones = info.skinMatrices;
    const auto add = [&](int32_t index, float weight)
    {
        const float* b = bones[index].GetPtr();
        for (int k = 0; k < 16; ++k)
            out.m[k] += b[k] * weight;
    };
    switch (info.bonesPerVertex)
    {
    case 1:
        // With one bone the influence is a bare 4-byte index without a weight, so the bone counts
        // fully.
        add(static_cast<const int32_t*>(info.influences)[vertex], 1.0f);
        break;
    case 2:
    {
        const BoneInfluence2& in = static_cast<const BoneInfluence2*>(info.influences)[vertex];
        add(in.boneIndex[0], in.weight[0]);
        add(in.boneIndex[1], in.weight[1]);
        break;
    }
    // Stands for four bones: SkinMeshGeneric lets only 1, 2 and 4 through.
    default:
    {
        const BoneInfluence& in = static_cast<const BoneInfluence*>(info.influences)[vertex];
        for (int k = 0; k < 4; ++k)
            add(in.boneIndex[k], in.weight[k]);
        break;
    }
    }
    return out;
}

// Multiplies by a column-major matrix: out[0] is m[0]*x + m[4]*y + m[8]*z, plus the translation
// m[12] for points only. Directions must not pick up the translation. Three floats are written, so
// the fourth component of a tangent keeps the value copied beforehand.
void TransformInto(const BlendedMatrix& m, const float* in, float* out, bool point)
{
    // The inputs are read before anything is written, so in and out may be the same address.
    const float x = in[0], y = in[1], z = in[2];
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + (point ? m.m[12 + r] : 0.0f);
}
} // namespace

// SkinMeshInfo -------------------------------------------------------------------------------------

SkinMeshInfo* SkinMeshInfo::Create(int32_t boneCount, int32_t blendShapeCount)
{
    // Negative counts are treated as zero, which keeps the size_t arithmetic below from wrapping
    // to a huge size.
    const size_t bones = static_cast<size_t>(std::max(boneCount, 0));
    const size_t shapes = static_cast<size_t>(std::max(blendShapeCount, 0));
    // With neither bones nor shapes one matrix is still reserved, for the boneless path of
    // DeformSkinnedMesh. It starts as zeros, not identity, so it has to be filled, or skinMatrices
    // set to null, before the job runs.
    const size_t matrices = bones == 0 && shapes == 0 ? 1 : bones;
    const size_t bytes = RecordBytes() + matrices * sizeof(Matrix4x4f) + shapes * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, kMatrixAlignment));
    std::memset(block, 0, bytes);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    // Clears whatever the member constructors set, so it has to stay ahead of the assignments
    // below.
    std::memset(static_cast<void*>(info), 0, sizeof(SkinMeshInfo));
    info->freeAfterSkinning = true;
    info->skinMatrices = reinterpret_cast<Matrix4x4f*>(block + RecordBytes());
    info->blendWeights = reinterpret_cast<float*>(block + RecordBytes() + matrices * sizeof(Matrix4x4f));
    return info;
}

void SkinMeshInfo::Release(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // The wait comes first because work behind the fence may still be using the matrices in this
    // block.
    if (!info->waitFence.IsEmpty())
        SyncFence(info->waitFence);
    if (info->meshData != nullptr)
        info->meshData->Release(kMemVertexData);
    info->~SkinMeshInfo();
    // The record sits at the very start of the block, so its address frees the matrices and
    // weights as well.
    TALVO_FREE(kMemTempJobAlloc, info);
}

// Blend shapes --------------------------------------------------------------------------------------

int32_t CalculateActiveBlendShapeCount(const float* weights, size_t weightCount, size_t channelCount)
{
    const size_t count = std::min(weightCount, channelCount);
    // Scans from the end, so weights {0, 30, 0, 0.00005} give 2. Zeros before the last active
    // weight are counted too, and ApplyBlendShapes skips them one by one.
    for (size_t i = count; i > 0; --i)
    {
        if (weights[i - 1] > kBlendShapeEpsilon)
            return static_cast<int32_t>(i);
    }
    return 0;
}

void ApplyBlendShapes(const BlendShapeData& data, const float* weights, int32_t activeCount, uint8_t* vertices,
                      uint32_t vertexCount, uint32_t stride, int32_t normalOffset, int32_t tangentOffset,
                      bool hasNormals, bool hasTangents)
{
    const uint32_t channels = static_cast<uint32_t>(std::min<int64_t>(activeCount, int64_t(data.channels.size())));
    const auto apply = [&](uint32_t frame, float factor)
    {
        ApplyFrame(data, frame, factor, vertices, vertexCount, stride, normalOffset, tangentOffset, hasNormals,
                   hasTangents);
    };
    for (uint32_t i = 0; i < channels; ++i)
    {
        const float weight = weights[i];
        // Written as a negated comparison so that a NaN weight is skipped as well.
        if (!(weight > kBlendShapeEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[i];
        // The channel's frames must exist, with their full weights.
        if (channel.frameIndex < 0 || channel.frameCount < 1)
            continue;
        // Summed in 64 bits, so that a large index and count cannot wrap around and pass the range
        // test.
        const uint64_t end = uint64_t(channel.frameIndex) + uint64_t(channel.frameCount);
        if (end > data.shapes.size() || end > data.fullWeights.size())
            continue;
        const uint32_t first = static_cast<uint32_t>(channel.frameIndex);
        const uint32_t count = static_cast<uint32_t>(channel.frameCount);
        const float* full = data.fullWeights.data() + first;
        // Below the first frame the shape fades in from the undeformed mesh: weight 25 with a
        // first full weight of 50 applies half of that frame.
        if (count == 1 || weight < full[0])
        {
            apply(first, weight / full[0]);
            continue;
        }
        // Finds the pair of frames around the weight. With full weights 50 and 100 and a weight of
        // 75, j stays 0 and t is 0.5, so both frames are applied by half. At exactly 100, t is 1
        // and the lower frame drops out in ApplyFrame.
        uint32_t j = 0;
        while (j + 1 < count && full[j + 1] < weight)
            ++j;
        if (j + 1 == count)
        {
            // Past the last frame's full weight: the last frame, fully.
            apply(first + count - 1, 1.0f);
            continue;
        }
        const float lower = full[j];
        const float upper = full[j + 1];
        // Two frames with equal full weights would divide by zero; the upper one is then taken
        // fully.
        const float t = upper > lower ? (weight - lower) / (upper - lower) : 1.0f;
        apply(first + j, 1.0f - t);
        apply(first + j + 1, t);
    }
}

// Skinning ------------------------------------------------------------------------------------------

bool SkinMeshOptimized(SkinMeshInfo& info)
{
    if (info.hasTangents && !info.hasNormals)
        return false;
    // Picks the kernel column: 0 for positions, 1 with normals, 2 with tangents too. The strides
    // follow from 12 bytes of position, 12 of normal and 16 of tangent. The kernels take no stride
    // argument, so input and output must both be packed this way.
    const int32_t channels = info.hasNormals ? (info.hasTangents ? 2 : 1) : 0;
    static const int32_t kStrides[3] = {12, 24, 40};
    if (info.inStride != kStrides[channels] || info.outStride != info.inStride)
        return false;
    if ((channels >= 1 && info.normalOffset != 12) || (channels == 2 && info.tangentOffset != 24))
        return false;
    if (info.vertexCount <= 0)
        return true;
    static const SkinVerticesKernel kKernels[3][3] = {
        {&SkinVertices1BoneP, &SkinVertices1BonePN, &SkinVertices1BonePNT},
        {&SkinVertices2BonesP, &SkinVertices2BonesPN, &SkinVertices2BonesPNT},
        {&SkinVertices4BonesP, &SkinVertices4BonesPN, &SkinVertices4BonesPNT},
    };
    int32_t row;
    switch (info.bonesPerVertex)
    {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 4: row = 2; break;
    default: return true; // nothing to skin with, and nothing better to try
    }
    // The kernels stop at this address, one past the last input vertex.
    const uint8_t* end = info.input + size_t(info.inStride) * size_t(info.vertexCount);
    kKernels[row][channels](info.skinMatrices, info.input, end, info.influences, info.output);
    return true;
}

void SkinMeshGeneric(SkinMeshInfo& info)
{
    if (info.bonesPerVertex != 1 && info.bonesPerVertex != 2 && info.bonesPerVertex != 4)
        return;
    const size_t inStride = static_cast<size_t>(info.inStride);
    const size_t outStride = static_cast<size_t>(info.outStride);
    // Limited to the smaller stride, so that neither the source nor the target vertex is overrun.
    const size_t copy = std::min(inStride, outStride);
    for (int32_t v = 0; v < info.vertexCount; ++v)
    {
        const uint8_t* in = info.input + size_t(v) * inStride;
        uint8_t* out = info.output + size_t(v) * outStride;
        // The copy must precede the transforms, which then overwrite the deformed channels and
        // leave the other bytes as copied.
        std::memcpy(out, in, copy);
        const BlendedMatrix m = VertexMatrix(info, static_cast<uint32_t>(v));
        TransformInto(m, reinterpret_cast<const float*>(in), FloatAt(out, 0), true);
        if (!info.hasNormals)
            continue;
        TransformInto(m, reinterpret_cast<const float*>(in + info.normalOffset), FloatAt(out, info.normalOffset),
                      false);
        if (info.hasTangents)
            TransformInto(m, reinterpret_cast<const float*>(in + info.tangentOffset),
                          FloatAt(out, info.tangentOffset), false);
    }
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // Waited for before anything else, since the matrices read below may still be in the making.
    if (!info.waitFence.IsEmpty())
        SyncFence(info.waitFence);
    if (info.output == nullptr || info.input == nullptr || info.vertexCount <= 0)
        return;
    const size_t inBytes = size_t(info.inStride) * size_t(info.vertexCount);
    const bool blend = info.activeBlendShapes > 0 && info.blendShapes != nullptr;
    if (!blend && info.boneCount <= 0)
    {
        std::memcpy(info.output, info.input, inBytes);
        // A cloth renderer without bones: positions scaled into the root's space.
        if (info.skinMatrices != nullptr)
        {
            const float* m = info.skinMatrices->GetPtr();
            for (int32_t v = 0; v < info.vertexCount; ++v)
            {
                const float* in = reinterpret_cast<const float*>(info.input + size_t(v) * size_t(info.inStride));
                float* out = FloatAt(info.output + size_t(v) * size_t(info.outStride), 0);
                for (int r = 0; r < 3; ++r)
                    out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2];
            }
        }
        return;
    }
    uint8_t* scratch = nullptr;
    if (blend)
    {
        // The input is const source data, so the blend shapes are added to a private copy.
        scratch = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, inBytes, 16));
        std::memcpy(scratch, info.input, inBytes);
        ApplyBlendShapes(*info.blendShapes, info.blendWeights, info.activeBlendShapes, scratch,
                         static_cast<uint32_t>(info.vertexCount), static_cast<uint32_t>(info.inStride),
                         info.hasNormals ? info.normalOffset : -1, info.hasTangents ? info.tangentOffset : -1,
                         info.hasNormals, info.hasTangents);
        if (info.boneCount <= 0)
        {
            std::memcpy(info.output, scratch, inBytes);
            TALVO_FREE(kMemTempAlloc, scratch);
            return;
        }
    }
    // A shallow copy whose input can be redirected to the scratch buffer while the caller's record
    // stays unchanged. It shares the matrices and influences with info and must not be passed to
    // Release.
    SkinMeshInfo source = info;
    if (scratch != nullptr)
        source.input = scratch;
    if (source.influences != nullptr && source.skinMatrices != nullptr && !SkinMeshOptimized(source))
        SkinMeshGeneric(source);
    if (scratch != nullptr)
        TALVO_FREE(kMemTempAlloc, scratch);
}

void DeformSkinnedMeshJob(void* data)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(data);
    if (info->mapped.vertexData != nullptr)
    {
        // Computed in 64 bits: 40 bytes times 60 million vertices is already beyond int32_t.
        const int64_t needed = int64_t(info->outStride) * int64_t(info->vertexCount);
        // A null output makes DeformSkinnedMesh return without writing. Without any mapping, the
        // output set by the record's creator stays in use.
        info->output = int64_t(info->mapped.vertexBytes) >= needed ? static_cast<uint8_t*>(info->mapped.vertexData)
                                                                   : nullptr;
    }
    DeformSkinnedMesh(*info);
    // Runs even when nothing was deformed, so the record is not leaked. The pointer is dangling
    // afterwards.
    if (info->freeAfterSkinning)
        SkinMeshInfo::Release(info);
}
