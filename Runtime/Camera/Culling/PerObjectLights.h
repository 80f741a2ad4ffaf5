#pragma once

// Per visible node of a cull, the active lights that can light it, each with an
// importance, most important first. Jobs over node ranges write their own entry arrays;
// one combine job joins them into the cull's lightEntries and lightOffsets (node count
// + 1 offsets, the last one the entry count).

#include <cstdint>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Core/Jobs/JobTypes.h"

// Schedules the lists' jobs and returns their fence in `fence`. Nothing is scheduled and
// the outputs stay as they are when there are no nodes or no lights. Without a job
// system the same work runs at once. The visible renderers' off-screen-lights flags are
// written by the jobs.
void CullPerObjectLights(JobFence& fence, int32_t renderingPath, dynamic_array<VisibleRenderer>& visibleRenderers,
                         const ActiveLights& activeLights, dynamic_array<LightIndexImportance>& lightEntries,
                         dynamic_array<uint32_t>& lightOffsets);

// The lights of one node that needs them, appended to entries most important first;
// answers whether an off-screen light is among them. What each job does per node.
bool AppendNodeLights(const VisibleRenderer& node, const ActiveLights& lights, int32_t renderingPath,
                      bool hasTetrahedra, bool hasProbeData, dynamic_array<LightIndexImportance>& entries);

// The importance of an active light for a node whose world bounds have this centre.
float ComputeLightImportance(const ActiveLight& light, const Vector3f& nodeCenter);

// How the node ranges are cut: about 500 node-light pairs a job, at most 16 jobs.
int ConfigurePerObjectLightRanges(BlockRange* ranges, int nodeCount, int lightCount);
