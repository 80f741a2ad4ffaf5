#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Loom/Loom.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

class SubstanceSystem;

// Links the requests queued since the last pass into one linked data set and one kit
// handle, shared by them; failed requests are marked broken, the others get the linked
// data and are registered with its handle (worker thread).
void PackSubstances(std::vector<ProceduralMaterialData*>& requests, SubstanceSystem& system);
// Lays out the channels of every output of a request; 0 or the kit's error code.
uint32_t ShuffleOutputs(loom::Linker* linker, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs);
// The linker's report of a renumbered UID, applied to the request of the pass under way.
void OnLinkerUIDCollision(uint32_t kind, uint32_t oldUID, uint32_t newUID);
// Sets the request the collision callback renumbers (tests drive the callback directly).
void SetLinkerCurrentRequest(ProceduralMaterialData* request);
