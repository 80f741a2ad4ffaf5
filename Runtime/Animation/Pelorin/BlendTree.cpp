/*
 * Turns a blend tree and its parameter values into a flat list of weighted clips and one blended
 * duration. EvaluateBlendTree walks the nodes once by index, pushing each node's weight down to
 * its children through the workspace, and writes a leaf for each clip node that ends above zero
 * while the list has room. Each blend node's child weights come from the scheme its type selects,
 * or straight from parameters for a direct blend. Workspace and leaf list are allocated beforehand
 * and reused, so evaluation itself allocates nothing; their sizes limit how much of a tree is
 * evaluated.
 */
#include "Runtime/Animation/Pelorin/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/Clips/ChainedAllocator.h"

namespace pelorin
{
namespace
{
// The start of the array if it has data and at least the needed count, else null, so that one test
// covers both a missing and a short array.
template <class T>
const T* Elements(const BlobArray<T>& array, uint32_t needed)
{
    return !array.data.IsNull() && array.count >= needed ? array.begin() : nullptr;
}

// An exact comparison, with no tolerance: a point a hair away from zero still has a direction and
// is treated as directional.
bool AtOrigin(const float2& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// The layout holds everything the 2D schemes read for n children (pair tables n * n,
// neighbours within the children).
bool LayoutUsable(const Blend2DLayout& layout, uint32_t n)
{
    // The product is taken in 64 bits because it would wrap in 32: 65536 children give 4294967296
    // pairs, which would become 0 and let an empty table pass.
    const uint64_t pairs = static_cast<uint64_t>(n) * n;
    if (n == 0 || pairs > UINT32_MAX || Elements(layout.positions, n) == nullptr || Elements(layout.magnitudes, n) == nullptr ||
        Elements(layout.pairVectors, static_cast<uint32_t>(pairs)) == nullptr ||
        Elements(layout.pairInverseScales, static_cast<uint32_t>(pairs)) == nullptr)
        return false;
    const NeighbourList* lists = Elements(layout.neighbourLists, n);
    if (lists == nullptr)
        return false;
    // Each neighbour index is used by the schemes to address positions, scratch and pair tables
    // without a further test, so one index at or above n rejects the whole layout.
    for (uint32_t i = 0; i < n; ++i)
    {
        if (lists[i].neighbours.count != 0 && lists[i].neighbours.data.IsNull())
            return false;
        for (uint32_t k = 0; k < lists[i].neighbours.count; ++k)
            if (lists[i].neighbours.begin()[k] >= n)
                return false;
    }
    return true;
}

// Scales the weights to a sum of 1. When nothing is positive, or the sum is NaN, each child gets
// an equal share instead, 0.25 each for four. n must not be zero.
void NormaliseOrSpread(float* out, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += out[i];
    if (sum > 0.0f)
    {
        const float inverse = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            out[i] *= inverse;
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = 1.0f / static_cast<float>(n);
    }
}

// False when the parameter does not exist (or its slot is outside the float values).
bool ParameterValue(const BlendTreeParameterSource& source, uint32_t id, float& value)
{
    // Two lookups: the id finds the entry in the constants, and that entry's m_Index is the slot
    // among the float values. The output is written only on success, so a caller's default
    // survives a failure.
    const int32_t index = FindValueIndex(source.constants, id);
    if (index < 0 || source.values == nullptr)
        return false;
    const uint32_t slot = source.constants->m_ValueArray.begin()[index].m_Index;
    if (slot >= source.values->m_FloatCount || source.values->m_FloatValues.IsNull())
        return false;
    value = source.values->m_FloatValues.Get()[slot];
    return true;
}

// A missing clip, an index outside the set or an unusable span all give 0; such a leaf can still
// be written but adds nothing to the duration.
float ClipLength(const BlendTreeClipSet& clips, int32_t clipIndex)
{
    if (clips.clips == nullptr || clipIndex < 0 || static_cast<uint32_t>(clipIndex) >= clips.count)
        return 0.0f;
    const ClipMuscleConstant* constant = clips.clips[clipIndex];
    if (constant == nullptr)
        return 0.0f;
    // Clip data comes from files: a span that is not a finite number counts as no length.
    const float length = constant->m_StopTime - constant->m_StartTime;
    return std::isfinite(length) ? length : 0.0f;
}
} // namespace

BlendTreeLeafList* CreateBlendTreeLeafList(uint32_t capacity, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeLeafList), alignof(BlendTreeLeafList));
    if (memory == nullptr)
        return nullptr;
    BlendTreeLeafList* list = new (memory) BlendTreeLeafList{nullptr, 0, 0.0f};
    if (capacity != 0)
    {
        list->leaves = static_cast<BlendTreeLeaf*>(allocator.Allocate(sizeof(BlendTreeLeaf) * capacity, alignof(BlendTreeLeaf)));
        if (list->leaves == nullptr)
        {
            allocator.Deallocate(list);
            return nullptr;
        }
        std::fill(list->leaves, list->leaves + capacity, BlendTreeLeaf());
        // Set only once the array exists, so capacity never promises leaves that are not there. A
        // list of capacity 0 keeps a null array and is valid.
        list->capacity = capacity;
    }
    return list;
}

void DestroyBlendTreeLeafList(BlendTreeLeafList* list, memory::Allocator& allocator)
{
    if (list == nullptr)
        return;
    if (list->leaves != nullptr)
        allocator.Deallocate(list->leaves);
    allocator.Deallocate(list);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace));
    if (memory == nullptr)
        return nullptr;
    // The pointers start out null so that the destroy call below can release whatever was obtained
    // when one of the three allocations fails.
    BlendTreeWorkspace* workspace = new (memory) BlendTreeWorkspace{nullptr, nullptr, nullptr, 0};
    if (size == 0)
        return workspace;
    workspace->nodeWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * size, alignof(float)));
    workspace->childWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * size, alignof(float)));
    workspace->pairScratch = static_cast<float2*>(allocator.Allocate(sizeof(float2) * size, alignof(float2)));
    if (workspace->nodeWeights == nullptr || workspace->childWeights == nullptr || workspace->pairScratch == nullptr)
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    std::fill(workspace->nodeWeights, workspace->nodeWeights + size, 0.0f);
    std::fill(workspace->childWeights, workspace->childWeights + size, 0.0f);
    std::fill(workspace->pairScratch, workspace->pairScratch + size, float2());
    // One size stands for all three arrays: it bounds both the nodes of a tree and the children of
    // a single node.
    workspace->size = size;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (void* array : {static_cast<void*>(workspace->nodeWeights), static_cast<void*>(workspace->childWeights),
                        static_cast<void*>(workspace->pairScratch)})
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(workspace);
}

// Linear blending between the two thresholds around x; the thresholds must ascend. With 0, 1 and 3
// and x at 2, the first child gets 0 because x is past its right neighbour, the second (2 - 3) /
// (1 - 3) = 0.5 and the third (2 - 1) / (3 - 1) = 0.5. Without thresholds nothing is written.
void Weights1D(const Blend1DThresholds& thresholds, float* out, float x)
{
    const uint32_t n = thresholds.values.data.IsNull() ? 0 : thresholds.values.count;
    if (n == 0)
        return;
    const float* t = thresholds.values.begin();
    // Clamping to the end thresholds gives the first or last child full weight for inputs beyond
    // the range, rather than extrapolating.
    x = std::max(x, t[0]);
    x = std::min(x, t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v = t[i];
        float b;
        if (x >= v)
        {
            if (i == n - 1)
            {
                out[i] = 1.0f;
                continue;
            }
            b = t[i + 1];
            if (x > b)
            {
                out[i] = 0.0f;
                continue;
            }
        }
        else
        {
            if (i == 0)
            {
                out[i] = 1.0f;
                continue;
            }
            b = t[i - 1];
            if (x < b)
            {
                out[i] = 0.0f;
                continue;
            }
        }
        // Here b is the threshold on the side where x lies, so the weight falls from 1 at v to 0
        // at b. Two equal thresholds would divide by zero and get 1 instead.
        out[i] = v - b == 0.0f ? 1.0f : (x - b) / (v - b);
    }
}

// Blends the two children whose directions enclose the input with whatever stands at the centre.
// Children on the same side compete by angle alone, not by distance, so the scheme suits layouts
// with one child per direction.
void WeightsSimpleDirectional2D(const Blend2DLayout& layout, float* out, float x, float y)
{
    const uint32_t n = layout.positions.data.IsNull() ? 0 : layout.positions.count;
    if (n == 0)
        return;
    const float2* positions = layout.positions.begin();
    std::fill(out, out + n, 0.0f);
    if (n == 1)
    {
        out[0] = 1.0f;
        return;
    }
    // An input at the origin has no direction to compare. The first child placed there takes
    // everything; without one all children share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (AtOrigin(positions[i]))
            {
                out[i] = 1.0f;
                return;
            }
        }
        std::fill(out, out + n, 1.0f / static_cast<float>(n));
        return;
    }
    int32_t centre = -1, sideA = -1, sideB = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float2 p = positions[i];
        if (AtOrigin(p))
        {
            // A second child at the origin ends the scheme here, with all the weights still at the
            // zero they were filled with.
            if (centre >= 0)
                return;
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = std::sqrt(p.x * p.x + p.y * p.y);
        const float dx = p.x / length, dy = p.y / length;
        // The input is not normalised. Its length scales the dot product of every child alike, so
        // the comparison still picks the smallest angle.
        const float dot = dx * x + dy * y;
        const float cross = dx * y - dy * x;
        // A positive cross product means the input lies counter-clockwise of this child. Side A
        // thus collects the nearest child clockwise of the input and side B the nearest on the
        // other side, including one exactly in line with it.
        if (cross > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                sideA = static_cast<int32_t>(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            sideB = static_cast<int32_t>(i);
        }
    }
    float centreWeight = 1.0f;
    if (sideA >= 0 && sideB >= 0)
    {
        const float2 a = positions[sideA];
        const float2 b = positions[sideB];
        const float det = a.x * b.y - a.y * b.x;
        // Solves input = wA * a + wB * b, leaving the rest to the centre. With a at (1, 0), b at
        // (0, 1) and the input at (0.25, 0.5), wA is 0.25, wB 0.5 and the centre 0.25.
        float wA = (b.y * x - b.x * y) / det;
        float wB = (a.x * y - a.y * x) / det;
        centreWeight = 1.0f - wA - wB;
        // The input lies beyond the line through a and b, so the centre drops out and the two are
        // rescaled. In the same layout an input of (1, 1) gives 1 and 1, which become 0.5 each.
        if (centreWeight < 0.0f)
        {
            centreWeight = 0.0f;
            const float sum = wA + wB;
            wA /= sum;
            wB /= sum;
        }
        else if (centreWeight > 1.0f)
        {
            centreWeight = 1.0f;
            wA = wB = 0.0f;
        }
        out[sideA] = wA;
        out[sideB] = wB;
    }
    if (centre >= 0)
    {
        out[centre] = centreWeight;
    }
    else
    {
        // With no centre child its share is spread over all children, A and B included, hence the
        // addition. For two children at 0.25 and 0.5, the remaining 0.25 makes them 0.375 and
        // 0.625. If one side was empty the share is still the full 1.
        for (uint32_t i = 0; i < n; ++i)
            out[i] += centreWeight / static_cast<float>(n);
    }
}

// Compares input and children by angle and distance from the origin instead of x and y. Each child
// starts from a weight based on angle, every neighbour may lower it, and the results are
// normalised. Scratch needs room for one entry per child.
void WeightsFreeformDirectional2D(const Blend2DLayout& layout, float* out, float2* scratch, float x, float y)
{
    const uint32_t n = layout.positions.data.IsNull() ? 0 : layout.positions.count;
    if (!LayoutUsable(layout, n))
        return;
    const float2* positions = layout.positions.begin();
    const float* magnitudes = layout.magnitudes.begin();
    const float2* pairs = layout.pairVectors.begin();
    const float* scales = layout.pairInverseScales.begin();
    const NeighbourList* lists = layout.neighbourLists.begin();
    const float r = std::sqrt(x * x + y * y);
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float2 p = positions[i];
        // Angles are undefined when either point is at the origin, and the division below would be
        // by zero, so the angle is set to 0 and only the distance difference counts.
        if (inputAtOrigin || AtOrigin(p))
        {
            scratch[i] = float2{0.0f, r - magnitudes[i]};
            continue;
        }
        // Rounding can push the cosine slightly past 1 or -1, where acos would answer NaN; the
        // clamp prevents that.
        const float c = std::clamp((p.x * x + p.y * y) / (r * std::sqrt(p.x * p.x + p.y * p.y)), -1.0f, 1.0f);
        float angle = std::acos(c);
        if (p.x * y - p.y * x < 0.0f)
            angle = -angle;
        scratch[i] = float2{angle, r - magnitudes[i]};
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting weight falls in a straight line with the angle: 1 when the input points the
        // child's way, about 0.5 at a quarter turn and about 0 at a half turn.
        float w = std::fabs(scratch[i].x) * -0.31830987f + 1.0f;
        for (uint32_t k = 0; k < lists[i].neighbours.count; ++k)
        {
            const uint32_t j = lists[i].neighbours.begin()[k];
            // The pair tables are laid out with the neighbour as row and the child as column;
            // swapping j and i would read the entry of the opposite pair.
            float vx = pairs[j * n + i].x;
            const float vy = pairs[j * n + i].y;
            const float s = scales[j * n + i];
            float a = scratch[i].x;
            // The stored pair angle means nothing when one of the points is at the origin, so it
            // is replaced by an angle measured to the input. With the input itself at the origin,
            // a is set to the pair's angle instead.
            if (AtOrigin(positions[i]))
                vx = scratch[j].x;
            else if (AtOrigin(positions[j]))
                vx = a;
            else if (vx == 0.0f || inputAtOrigin)
                a = vx;
            const float denominator = vx * vx + vy * vy;
            // A pair without extent bounds nothing.
            const float h = denominator == 0.0f ? 1.0f : 1.0f - (vx * a + vy * (scratch[i].y * s)) / denominator;
            // No later neighbour can raise a minimum, so the search stops at zero, which also
            // keeps negative weights out of the sum.
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        out[i] = w;
    }
    NormaliseOrSpread(out, n);
}

// The same neighbour test as the directional scheme, in plain x and y. For a pair vector (2, 0)
// with inverse scale 0.25, an input 0.5 from the child along it gives 1 - 0.5 * 2 * 0.25 = 0.75.
// The smallest such value over the neighbours is the weight before normalising.
void WeightsFreeformCartesian2D(const Blend2DLayout& layout, float* out, float2* scratch, float x, float y)
{
    const uint32_t n = layout.positions.data.IsNull() ? 0 : layout.positions.count;
    if (!LayoutUsable(layout, n))
        return;
    const float2* positions = layout.positions.begin();
    const float2* pairs = layout.pairVectors.begin();
    const float* scales = layout.pairInverseScales.begin();
    const NeighbourList* lists = layout.neighbourLists.begin();
    for (uint32_t i = 0; i < n; ++i)
        scratch[i] = float2{x - positions[i].x, y - positions[i].y};
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        for (uint32_t k = 0; k < lists[i].neighbours.count; ++k)
        {
            const uint32_t j = lists[i].neighbours.begin()[k];
            if (j == i)
                continue;
            const float2 v = pairs[j * n + i];
            const float u = 1.0f - (scratch[i].x * v.x + scratch[i].y * v.y) * scales[j * n + i];
            if (u < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, u);
        }
        out[i] = w;
    }
    NormaliseOrSpread(out, n);
}

// Chooses the scheme for a node's type. A direct blend matches no case, since EvaluateBlendTree
// takes its weights from parameters itself.
void ComputeNodeChildWeights(const BlendNode& node, BlendTreeWorkspace& workspace, float* out, float x, float y)
{
    const uint32_t n = node.childIndices.count;
    switch (node.blendType)
    {
    case kBlend1D:
        // Weights1D writes one value per threshold, so the count must match the children or it
        // would write more or fewer entries than the caller reads.
        if (const Blend1DThresholds* thresholds = node.thresholds.Get(); thresholds != nullptr && thresholds->values.count == n)
            Weights1D(*thresholds, out, x);
        break;
    case kBlend2DSimpleDirectional:
    case kBlend2DFreeformDirectional:
    case kBlend2DFreeformCartesian:
    {
        const Blend2DLayout* layout = node.layout2D.Get();
        // The size test protects pairScratch, into which the freeform schemes write one entry per
        // child.
        if (layout == nullptr || layout->positions.count != n || n > workspace.size)
            break;
        if (node.blendType == kBlend2DSimpleDirectional)
            WeightsSimpleDirectional2D(*layout, out, x, y);
        else if (node.blendType == kBlend2DFreeformDirectional)
            WeightsFreeformDirectional2D(*layout, out, workspace.pairScratch, x, y);
        else
            WeightsFreeformCartesian2D(*layout, out, workspace.pairScratch, x, y);
        break;
    }
    default: break;
    }
}

void EvaluateBlendTree(const BlendTreeNodeSet& tree, const BlendTreeParameterSource& parameters, BlendTreeLeafList& leaves,
                       BlendTreeWorkspace& workspace, const BlendTreeClipSet& clips)
{
    // An index of -1 marks an entry as unused. The whole list is reset, because this run may write
    // fewer leaves than the previous one.
    for (uint32_t k = 0; k < leaves.capacity; ++k)
        leaves.leaves[k].clipIndex = -1;
    leaves.duration = 0.0f;
    // Each node needs a slot in nodeWeights, so nodes beyond the workspace size are left out.
    const uint32_t nodeCount = tree.nodes.data.IsNull() ? 0 : std::min(tree.nodes.count, workspace.size);
    float sum = 0.0f;
    if (nodeCount != 0)
        workspace.nodeWeights[0] = 1.0f;
    uint32_t written = 0;
    int32_t ordinal = 0;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendNode* node = tree.nodes.begin()[i].Get();
        if (node == nullptr)
            continue;
        const float weight = workspace.nodeWeights[i];
        if (node->clipIndex != -1)
        {
            if (weight > 0.0f && written < leaves.capacity)
            {
                const float k = node->durationFactor;
                const float length = ClipLength(clips, node->clipIndex);
                // The leaf carries the inverse of the duration factor: a factor of 2 gives 0.5,
                // and a factor of 0 gives 1 instead of a division by zero.
                leaves.leaves[written] = BlendTreeLeaf{weight, node->clipIndex, k == 0.0f ? 1.0f : 1.0f / k, node->mirror,
                                                       node->cycleOffset, ordinal};
                // The duration is the weighted mean of the scaled lengths. Weights 0.25 and 0.75
                // on clips of length 2 and 1 with factor 1 give 0.5 + 0.75 = 1.25. The absolute
                // value lets a negative factor count by its size.
                leaves.duration += std::fabs(length * k) * weight;
                sum += weight;
                ++written;
            }
            // Counted for clip nodes of zero weight too, so a clip node keeps its ordinal whatever
            // the current blend is.
            ++ordinal;
            continue;
        }
        const uint32_t children = node->childIndices.data.IsNull() ? 0 : node->childIndices.count;
        if (children == 0 || children > workspace.size)
            continue;
        // One buffer serves all nodes in turn, because a node's results are moved into nodeWeights
        // before the next node is handled.
        float* childWeights = workspace.childWeights;
        if (node->blendType == kBlendDirect)
        {
            const BlendDirectParameters* direct = node->directParameters.Get();
            const uint32_t* ids = direct != nullptr ? Elements(direct->parameterIDs, children) : nullptr;
            float total = 0.0f;
            for (uint32_t c = 0; c < children; ++c)
            {
                float value = 0.0f;
                // A child without a usable parameter gets weight 0, and its siblings keep theirs.
                if (ids == nullptr || ids[c] == UINT32_MAX || !ParameterValue(parameters, ids[c], value))
                    value = 0.0f;
                childWeights[c] = std::max(value, 0.0f);
                total += value;
            }
            // Only a total above 1 is scaled down, and only if the node asks for it: values 1 and
            // 3 become 0.25 and 0.75, while a total of 0.5 stays as it is.
            if (total > 1.0f && direct != nullptr && direct->normalize)
                for (uint32_t c = 0; c < children; ++c)
                    childWeights[c] /= total;
        }
        else
        {
            float x = 0.0f, y = 0.0f;
            // The second parameter is looked up only for 2D types; a 1D node is evaluated without
            // one.
            const bool found = ParameterValue(parameters, node->parameterID, x) &&
                               (node->blendType == kBlend1D || ParameterValue(parameters, node->parameterYID, y));
            if (found)
                ComputeNodeChildWeights(*node, workspace, childWeights, x, y);
        }
        for (uint32_t c = 0; c < children; ++c)
        {
            const uint32_t child = node->childIndices.begin()[c];
            // Children come after their parent; anything else is not followed.
            if (child > i && child < nodeCount)
                workspace.nodeWeights[child] = childWeights[c] * weight;
        }
    }
    // With no leaf written the duration is 1 rather than 0. A sum below 1 is divided out: a single
    // leaf of weight 0.5 and length 2 has gathered 1.0, and dividing by 0.5 restores 2.
    if (sum == 0.0f)
        leaves.duration = 1.0f;
    else if (sum < 1.0f)
        leaves.duration /= sum;
}
} // namespace pelorin
