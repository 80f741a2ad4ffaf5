/*
 * Runs the engine's three registration functions and then the game's, always in this same order.
 */
#include "Classes/ManagedImages.h"

#include "Game/GameImage.h"
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"

void RegisterManagedImages()
{
    RegisterTalvoEngineImage();
    RegisterTalvoScriptLangImage();
    RegisterTalvoEngineUIImage();
    RegisterGameImage();
}
