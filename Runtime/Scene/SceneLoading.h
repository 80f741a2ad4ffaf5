#pragma once

// The scene manager's side of the preload manager's scene loads: pushing and popping the
// scene being integrated, taking its per-scene managers from the loaded objects, the
// objects that survive single loads, the engine-event lists around the awakening
// (beforeSceneAwake, afterSceneAwake, with the scene's handle), "OnLevelWasLoaded" with
// the build index, dropping the record of an abandoned load, and marking the managers in
// the unused-asset collection. Installed with the scene manager; the player's own hooks
// (previous scenes, activation completed) are left as they are.
void InstallSceneManagerLoadingHooks();
void RemoveSceneManagerLoadingHooks();
