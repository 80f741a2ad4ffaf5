#pragma once

#include <cstdint>

#include "Runtime/UI/CanvasTypes.h"

namespace UI
{
// A draw call's 16-bit indices are relative to its base vertex: it holds fewer vertices
// than this.
constexpr int32_t kCanvasDrawCallVertexLimit = 65536;

// Whether the two entries cannot share a draw call (false for the same entry).
bool EntriesDiffer(const CanvasDrawEntry& placed, const CanvasDrawEntry& entry);

// Gives every entry the lowest drawing layer at which it can be drawn without changing
// what is visible (a grid of cellSize over canvas space finds the entries it overlaps),
// then writes the entries to out ordered by layer, material, texture and gathered
// position. out holds count entries.
void SortCanvasDrawEntries(const CanvasDrawEntry* entries, int32_t count, CanvasDrawEntry* out, int32_t cellSize);

// Merges the sorted entries into batches of one material, split into draw calls of one
// texture and clip state, each under the vertex limit; writes one sub-batch per entry.
// The caller has emptied data.batches, reset usedDrawCalls and bounds. canvasColor is the
// canvas's colour as four floats in [0, 1]. An entry too large for any draw call is not
// drawn (its sub-batch is not drawable); answers how many were dropped so.
int32_t BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawEntry* entries, CanvasSubBatch* subBatches,
                           int32_t count, const float canvasColor[4], bool linearColorSpace);

// The UI shader properties each draw call sets; interned by the canvas class's init on the
// main thread, read by the batch jobs.
void InitCanvasPropertyNames();

extern const char* const kCanvasEntryTooLargeWarning;
} // namespace UI
