#pragma once

// The managed assemblies the player carries. The program's entry registers them with
// the runtime before the engine starts it; the player-data builder must register the
// same ones before it writes "global-metadata.dat", whose fingerprint covers them.
void RegisterManagedImages();
