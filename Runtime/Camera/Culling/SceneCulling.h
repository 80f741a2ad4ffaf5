#pragma once

// Node-level culling: the per-node tests, the in-place filters over IndexLists, the jobs
// that cull the five node lists of a camera, the shadow region and the shadow-caster
// filters. Filters keep the indices that pass, in their order, and store the new size.

#include "Runtime/Camera/Culling/CullResults.h"

struct BlockRange;

class Camera;

// At least this many nodes per range job (and at most 16 jobs per list).
constexpr int kMinNodesPerCullJob = 256;

bool IsNodeLayerAndLODVisible(const SceneNode& node, const SceneCullingParameters& params);
bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params);
bool IsNodeLODAndDistanceVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params);

// Appends the indices of [begin, end) that pass the layer and LOD test.
void CollectNodesByLayerAndLOD(const SceneCullingParameters& params, const SceneNode* nodes, int32_t begin,
                               int32_t end, IndexList& list);
void FilterNodesByPlanes(const SceneCullingParameters& params, const AABB* bounds, IndexList& list);
// Appends the indices of [begin, end) whose bounds pass the optimized plane test.
void CullNodeRangeByPlanes(IndexList& list, const SceneCullingParameters& params, const AABB* bounds, int32_t begin,
                           int32_t end);
void FilterNodesByLayerCullDistance(const SceneCullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                    IndexList& list);
void FilterNodesByLODAndLayerDistance(const SceneCullingParameters& params, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list);

// Schedules the culling of the five node lists into `visibleLists` (each allocated with
// room for its whole node list) after dependsOn; `fence` completes when every list is
// culled and compacted. Lists without nodes schedule nothing and keep size 0.
void CullSceneNodes(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& params,
                    IndexList visibleLists[kVisibleListCount]);
// The combine step of a culling job over ranges: each range wrote its survivors at the start
// of its own slice of output (ranges[r].startIndex); range 0's already lie at the start and
// the others move up behind them. output's size becomes their total.
void CompactRangeSurvivors(IndexList& output, const BlockRange* ranges, const int32_t* survivors,
                           int32_t rangeCount);

// Shadow casters.
bool IsShadowCasterVisible(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& bounds);
void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter);
void FilterShadowCastersSphere(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                               const ShadowCasterFilter& filter);
void FilterShadowCastersSpot(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                             const ShadowCasterFilter& filter);

// The shadow region of a camera.
void SetupShadowCullData(Camera& camera, const Vector3f& eyePosition, Shader* replacementShader,
                         int32_t replacementTag, const SceneCullingParameters* params, ShadowCullData& out);
bool CalculateShadowCullSphere(Camera& camera, Vector3f& center, float& radius);
