#pragma once

// Work that another thread hands to the main thread: any thread queues an item, and the
// player loop runs every item queued so far, in order, once a frame (after the deferred
// platform events, before the fixed steps). An item runs once and is then forgotten.
typedef void (*MainThreadWorkFunction)(void* userData);

void QueueMainThreadWorkItem(MainThreadWorkFunction function, void* userData);
// Runs the items queued before the call, in the order they were queued; items queued by
// them wait for the next call.
void RunMainThreadWorkQueue();
// Items waiting (tests).
int GetMainThreadWorkItemCount();
