#pragma once

#include <cstdint>

class Object;

// Destruction of many objects at once: objects are collected into batches of at most
// 256, and committing a batch takes every object out of the instance-ID map under one
// lock of the map. Their destructors and the release of their memory run afterwards,
// outside that lock: on the "BatchDeleteObjects" worker while it runs, otherwise on the
// committing thread.
struct DeleteBatch;

constexpr int32_t kMaxDeleteBatchSize = 256;

// A batch with room for min(count, 256) objects (at least one).
DeleteBatch* BeginDeleteBatch(int32_t count);
// Appends an object (null is ignored). A persistent object first leaves its file
// (MakeObjectNonPersistent, mode 1) so that it is not read again. A full batch is
// committed and replaced by a new one with room for 256.
void AddToDeleteBatch(DeleteBatch*& batch, Object* object);
// Takes the batch's objects out of the map, hands them to the worker (or destroys them
// here when it is not running) and frees the batch.
void CommitDeleteBatch(DeleteBatch* batch);
// Destroys the loaded objects of the list in batches of at most 256; IDs without a
// loaded object are skipped. The objects stay in their files (unloading: they can be
// read again under the same IDs).
void DeleteObjectsInBatches(const int32_t* instanceIDs, int32_t count);

// The worker that runs the destructors of committed batches and frees the objects:
// started at engine initialisation, stopped at shutdown (after freeing what it was
// given). Without it batches are destroyed by the thread that commits them.
void StartBatchDeleteWorker();
void StopBatchDeleteWorker();
bool IsBatchDeleteWorkerRunning();
// Waits until the worker has freed everything handed to it (tests, shutdown).
void WaitForBatchDeleteWorker();
// Batches committed since the process started (tests).
int32_t GetCommittedDeleteBatchCount();
