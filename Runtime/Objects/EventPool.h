#pragma once

struct EventEntry;

// Nodes of the objects' event-listener lists, all of one size, handed out on the main
// thread only (not thread-safe).
EventEntry* AllocateEventEntry();
void FreeEventEntry(EventEntry* entry);

void CreateEventPool();
void DestroyEventPool();
