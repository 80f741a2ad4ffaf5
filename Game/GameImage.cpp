#include "Game/GameImage.h"

#include "Game/BurnMarkManager.h"
#include "Game/DrawingSettings.h"
#include "Game/StrokeMeshBuilder.h"

void RegisterGameImage()
{
    using namespace Game;
    static const bool s_Registered = [] {
        aot::RegisterImage("Game.dll", {
                                           [] { return aot::ClassOf<DrawingToolMode>(); },
                                           &ToolModeHandler::StaticClass,
                                           &FloatHandler::StaticClass,
                                           &BoolHandler::StaticClass,
                                           &IntHandler::StaticClass,
                                           &TextureHandler::StaticClass,
                                           &BrushSizeLimits::StaticClass,
                                           &DrawingSettings::StaticClass,
                                           &StartupDeviceSetup::StaticClass,
                                           &GameSingletonDefinition,
                                           &GameSingleton<BurnMarkManager>::StaticClass,
                                           &MarkPoint::StaticClass,
                                           &BurnMarkRecord::StaticClass,
                                           &SavedWork::StaticClass,
                                           &BurnMark::StaticClass,
                                           &DotMark::StaticClass,
                                           &StrokeMark::StaticClass,
                                           &StrokeMeshBuilder::StaticClass,
                                           &BurnMarkManager::StaticClass,
                                       });
        return true;
    }();
    (void)s_Registered;
}
