#pragma once

// The surface list: a carousel of wood surfaces in a scroll view. The item nearest the
// centre marker stands upright, full size and clickable; the others shrink with their
// distance and turn sideways; the row glides until the centred item rests in the middle.

#include "Game/GameSingleton.h"
#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace Game
{
// One entry of the surface list: its first child shows the entry's own sprite.
class SurfaceListItem final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(SurfaceListItem, TalvoEngine::MonoBehaviour)
    SurfaceListItem() {}

    void Prepare();

    TalvoEngine::UI::Image* image;
};

class SurfacePicker final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(SurfacePicker, TalvoEngine::MonoBehaviour)
    SurfacePicker()
    {
        glideSpeed = 3.0f;
        sideAngle = 70.0f;
    }

    // The work-piece view calls it once its opening transition is over.
    void Open(bool animate);
    int32_t get_CenterIndex() { return centerIndex; }
    void set_CenterIndex(int32_t value);
    void OnSurfaceChosen(int32_t index);
    void Update();
    System::Collections::IEnumerator* CenterOnDefault();
    void ReorderSiblings();
    void GlideContentTo(float x);

    // The item the list always opens on, and the surface the game starts with.
    static constexpr int32_t kDefaultCenterIndex = 12;
    // Distance (in the canvas's world units) at which an item is drawn at half size.
    static constexpr float kHalfScaleDistance = 400.0f;
    // Items stand this share of the picker's width apart.
    static constexpr float kItemSpacing = 0.6f;
    // The K key logs where the row stands (for laying out the list).
    static constexpr int32_t kReportKey = 107;
    static constexpr char kNoCenterMarker[] = "The surface list has no centre marker.";
    static constexpr char kNoItems[] = "The surface list has no items.";

    TalvoEngine::RectTransform* content;
    aot::Array<TalvoEngine::GameObject*>* items;
    TalvoEngine::Component* centerMarker;
    aot::Array<float>* offsets;
    aot::Array<float>* distances;
    int32_t centerIndex;
    int32_t itemCount;
    float glideSpeed;
    bool initialized;
    bool tracking;
    float rotateSpeed;
    float scaleSpeed;
    float sideAngle;
};
} // namespace Game
