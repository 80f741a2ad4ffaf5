#pragma once

#include <cstddef>

// Heap blocks the job queues keep for recycling (groups, job infos, queue nodes). Each
// thread caches a bounded number before spilling to the shared pools, so the figure
// grows while the pools warm up and is flat in a steady state; tests that count heap
// blocks per frame take it out of their figure. Zero when no job queue exists.
size_t GetJobPoolBlockCount();
