/*
 * Has the shadow code set up its property names.
 */
#include "Classes/Services/ShadowServices.h"

#include "Runtime/Camera/Shadows/ShadowReceiving.h"

void InstallShadowServices()
{
    InitShadowPropertyNames();
}
