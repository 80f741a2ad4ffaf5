#pragma once

// What the controller runtime needs from start-up: the name-hash table, and the older
// names under which stored controller constants carry some of their fields.
namespace pelorin
{
void RegisterControllerRuntime();
// Whether RegisterControllerRuntime ran in this process.
bool IsControllerRuntimeRegistered();
} // namespace pelorin
