#include "Classes/Services/GIServices.h"

#include "Classes/PlayerServices.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

void InstallGIServices()
{
    // On the stepped clock a frame shows its own solve, however fast the workers are.
    SetGISolvesWithinTheirFrame(IsSteppedPlayerRun());
}

void RemoveGIServices()
{
    SetGISolvesWithinTheirFrame(false);
}
