/*
 * Hands the runtime the list of the game's managed types under the image name "Game.dll", once
 * however often it is asked. The list holds functions that return class descriptions; these are
 * built from blocks such as FirstRunGuide's AOT_DEFINE_CLASS or from GameSingleton's own Describe.
 * The includes bring in the complete classes, since the address of a StaticClass member cannot be
 * taken from a forward declaration.
 */
#include "Game/GameImage.h"

#include "Game/BurnMarkManager.h"
#include "Game/BurnTool.h"
#include "Game/DrawingSettings.h"
#include "Game/FirstRunGuide.h"
#include "Game/InfoPanel.h"
#include "Game/LineBurnTool.h"
#include "Game/MessageTestButtons.h"
#include "Game/Localization.h"
#include "Game/NativeUtilities.h"
#include "Game/PictureFrame.h"
#include "Game/SavedWorkFiles.h"
#include "Game/SettingsPanel.h"
#include "Game/SmokeEmitter.h"
#include "Game/SurfacePicker.h"
#include "Game/StrokeMeshBuilder.h"
#include "Game/WorkPieceCapture.h"
#include "Game/WorkPieceInputController.h"
#include "Game/WorkPieceView.h"

void RegisterGameImage()
{
    using namespace Game;
    // A function-local static is initialised the first time control gets here, and the language
    // makes other threads wait until that is done. A second call finds s_Registered set and skips
    // the lambda, so the image is not registered twice. Were the lambda to throw, the static would
    // stay uninitialised and the next call would try again.
    static const bool s_Registered = [] {
        // A new managed class needs its entry here to belong to the image. DrawingToolMode goes
        // through a lambda because an enum has no StaticClass member to point to.
        // GameSingletonDefinition is the open generic type, and the four GameSingleton instances
        // are closed forms of it, each listed ahead of the class that derives from it; naming them
        // here also makes the compiler instantiate their StaticClass.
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
                                           &SavedWorkRead::StaticClass,
                                           &SavedWorkLoad::StaticClass,
                                           &SavedWorkFiles::StaticClass,
                                           &BurnMark::StaticClass,
                                           &DotMark::StaticClass,
                                           &StrokeMark::StaticClass,
                                           &StrokeMeshBuilder::StaticClass,
                                           &BurnMarkGrid::StaticClass,
                                           &BurnMarkManager::StaticClass,
                                           &SmokeEmitter::StaticClass,
                                           &BurnTool::StaticClass,
                                           &StrokeEndedHandler::StaticClass,
                                           &LineBurnTool::StaticClass,
                                           &GameSingleton<WorkPieceView>::StaticClass,
                                           &WorkPieceView::StaticClass,
                                           &PictureFrame::StaticClass,
                                           &PointerUsedHandler::StaticClass,
                                           &GameSingleton<WorkPieceInputController>::StaticClass,
                                           &WorkPieceInputController::StaticClass,
                                           &Localization::StaticClass,
                                           &LocalizedLabel::StaticClass,
                                           &GameSingleton<WorkPieceCapture>::StaticClass,
                                           &WorkPieceCapture::StaticClass,
                                           &ImagePickResult::StaticClass,
                                           &ImagePickedHandler::StaticClass,
                                           &NativeUtilities::StaticClass,
                                           &PanelHandler::StaticClass,
                                           &SettingsPanel::StaticClass,
                                           &FirstRunGuide::StaticClass,
                                           &SurfaceListItem::StaticClass,
                                           &SurfacePicker::StaticClass,
                                           &InfoPanel::StaticClass,
                                           &MessageTestButtons::StaticClass,
                                       });
        // The value carries no result: the static needs an initialiser, and RegisterImage is run
        // for its effect.
        return true;
    }();
    (void)s_Registered;
}
