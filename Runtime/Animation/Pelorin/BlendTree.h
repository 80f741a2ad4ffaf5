#pragma once

// Blend trees: a state's tree turns the controller's parameter values into leaf clips with
// weights, speed factors, cycle offsets and mirror flags, and the blend's duration. Five
// weighting schemes: 1D thresholds, 2D simple directional, 2D freeform directional, 2D
// freeform cartesian and direct. Trees come from controller data: child indices, pair
// tables and neighbour lists are checked against what the node really has.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

enum BlendTreeType : int32_t
{
    kBlend1D = 0,
    kBlend2DSimpleDirectional = 1,
    kBlend2DFreeformDirectional = 2,
    kBlend2DFreeformCartesian = 3,
    kBlendDirect = 4,
};

struct float2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Blend1DThresholds
{
    BlobArray<float> values; // one threshold per child, increasing
};

struct NeighbourList
{
    BlobArray<uint32_t> neighbours; // child numbers
};

struct Blend2DLayout
{
    BlobArray<float2> positions;
    BlobArray<float> magnitudes;
    // n * n entries; pair (i, j) at j * n + i.
    BlobArray<float2> pairVectors;
    BlobArray<float> pairInverseScales;
    BlobArray<NeighbourList> neighbourLists;
};

struct BlendDirectParameters
{
    BlobArray<uint32_t> parameterIDs; // one per child
    bool normalize = false;
};

struct BlendNode
{
    int32_t blendType = kBlend1D;
    uint32_t parameterID = 0;
    uint32_t parameterYID = 0;
    BlobArray<uint32_t> childIndices;
    OffsetPtr<Blend1DThresholds> thresholds;
    OffsetPtr<Blend2DLayout> layout2D;
    OffsetPtr<BlendDirectParameters> directParameters;
    int32_t clipIndex = -1; // a leaf's clip; -1 for an inner node
    float durationFactor = 0.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
};

struct BlendTreeNodeSet
{
    BlobArray<OffsetPtr<BlendNode>> nodes; // node 0 is the root; children come after their parent
};

struct BlendTreeLeaf
{
    float weight = 0.0f;
    int32_t clipIndex = 0; // -1 ends the used part of the list
    float speedFactor = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    int32_t leafOrdinal = 0;
};

struct BlendTreeLeafList
{
    BlendTreeLeaf* leaves;
    uint32_t capacity;
    float duration;
};

struct BlendTreeWorkspace
{
    float* nodeWeights;
    float* childWeights;
    float2* pairScratch;
    uint32_t size;
};

struct BlendTreeParameterSource
{
    const ValueArrayConstant* constants;
    const ValueArray* values;
};

// The clips a tree's leaves name by index; a missing clip or constant counts length 0.
struct BlendTreeClipSet
{
    const ClipMuscleConstant* const* clips;
    uint32_t count;
};

BlendTreeLeafList* CreateBlendTreeLeafList(uint32_t capacity, memory::Allocator& allocator);
void DestroyBlendTreeLeafList(BlendTreeLeafList* list, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t size, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

void EvaluateBlendTree(const BlendTreeNodeSet& tree, const BlendTreeParameterSource& parameters, BlendTreeLeafList& leaves,
                       BlendTreeWorkspace& workspace, const BlendTreeClipSet& clips);

// The child weights of one node (types 0-3); out has one entry per child.
void ComputeNodeChildWeights(const BlendNode& node, BlendTreeWorkspace& workspace, float* out, float x, float y);
void Weights1D(const Blend1DThresholds& thresholds, float* out, float x);
void WeightsSimpleDirectional2D(const Blend2DLayout& layout, float* out, float x, float y);
void WeightsFreeformDirectional2D(const Blend2DLayout& layout, float* out, float2* scratch, float x, float y);
void WeightsFreeformCartesian2D(const Blend2DLayout& layout, float* out, float2* scratch, float x, float y);
} // namespace pelorin
