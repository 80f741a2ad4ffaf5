#pragma once

// The work piece's scene for the tools' tests, built in code over GameWorld: the burn-mark
// manager, a smoke emitter that counts what the tools ask of it, the dot and line tools
// with their visuals (tips as children), the work-piece view over UI images, the
// input controller over a canvas-sized work piece, an event system whose raycaster reports
// blocking elements, and the frame's clock, touches and keys.

#include <set>
#include <string>
#include <vector>

#include "Game/BurnTool.h"
#include "Game/LineBurnTool.h"
#include "Game/Tests/GameTestSupport.h"
#include "Game/WorkPieceInputController.h"
#include "Game/WorkPieceView.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"

namespace GameTests
{
// Counts the tools' calls instead of playing particles.
class CountingSmoke final : public Game::SmokeEmitter
{
    AOT_CLASS(CountingSmoke, Game::SmokeEmitter)
    CountingSmoke() {}
    void Play() override { ++plays; }
    void StopAll() override { ++stops; }
    int32_t plays;
    int32_t stops;
};

// Reports a hit on each of its elements whose screen rectangle holds the pointer.
class RectRaycaster final : public TalvoEngine::UI::RaycasterBase
{
    AOT_CLASS(RectRaycaster, TalvoEngine::UI::RaycasterBase)
    RectRaycaster() { elements = aot::New<System::Collections::Generic::List<TalvoEngine::GameObject*>>(); }
    void Cast(TalvoEngine::UI::PointerEventArgs* pointer, TalvoEngine::UI::HitList* results) override;
    TalvoEngine::Camera* get_castCamera() override { return nullptr; }
    System::Collections::Generic::List<TalvoEngine::GameObject*>* elements;
    aot::Array<TalvoEngine::Rect>* areas;
};

class ToolTest : public GameTest
{
public:
    // The frame's state the stubs answer.
    static float& DeltaTime();
    static float& RealTime();
    static std::vector<TalvoEngine::Touch>& Touches();
    static std::set<int32_t>& KeysDown();
    // Whether the device has a mouse (a desktop): the controller's frame update then takes it.
    static bool& MousePresent();
    static TalvoEngine::Touch MakeTouch(int32_t finger, TalvoEngine::TouchPhase phase, float x, float y, float dx = 0.0f,
                                        float dy = 0.0f, float dt = 0.016f);

protected:
    void SetUp() override;
    void TearDown() override;

    // A UI element with the blocking tag over a screen rectangle.
    TalvoEngine::GameObject* AddBlockingElement(TalvoEngine::Rect area);
    // Runs the controller's frame over these touches.
    void Frame(std::vector<TalvoEngine::Touch> touches);
    Game::DotMark* Dot(int32_t index) { return aot::CastClass<Game::DotMark*>(manager->marks->get_Item(index)); }
    Game::StrokeMark* Stroke(int32_t index) { return aot::CastClass<Game::StrokeMark*>(manager->marks->get_Item(index)); }
    int32_t MarkCount() { return manager->marks->get_Count(); }
    static TalvoEngine::Vector3 FirstPoint(Game::BurnMark* mark);

    Game::DrawingSettings* settings = nullptr;
    Game::BurnMarkManager* manager = nullptr;
    CountingSmoke* smoke = nullptr;
    Game::BurnTool* dotTool = nullptr;
    Game::LineBurnTool* lineTool = nullptr;
    Game::WorkPieceView* view = nullptr;
    Game::WorkPieceInputController* controller = nullptr;
    TalvoEngine::UI::RawImage* surfaceImage = nullptr;
    TalvoEngine::UI::RawImage* pictureGraphic = nullptr;
    TalvoEngine::UI::RawImage* fadeOverlay = nullptr;
    TalvoEngine::GameObject* workPiece = nullptr;
    TalvoEngine::GameObject* menuPanel = nullptr;
    RectRaycaster* raycaster = nullptr;
    // Each surface sprite's texture, by sprite.
    std::vector<TalvoEngine::Texture2D*> surfaceTextures;
};
} // namespace GameTests
