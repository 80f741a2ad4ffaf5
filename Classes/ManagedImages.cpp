#include "Classes/ManagedImages.h"

#include "Managed/TalvoEngine/TalvoEngineImage.h"

void RegisterManagedImages()
{
    RegisterTalvoEngineImage();
    RegisterTalvoScriptLangImage();
}
