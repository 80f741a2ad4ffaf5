#pragma once

// Ready-made control hierarchies for scripts that build UI at run time: each factory makes
// new game objects (parented to no canvas yet), configures their components and returns the
// root.

#include "Managed/TalvoEngine.UI/Dropdown.h"
#include "Managed/TalvoEngine.UI/InputField.h"
#include "Managed/TalvoEngine.UI/ScrollRect.h"
#include "Managed/TalvoEngine.UI/Scrollbar.h"
#include "Managed/TalvoEngine.UI/Slider.h"

namespace TalvoEngine::UI
{
class DefaultControls final : public System::Object
{
    AOT_CLASS(DefaultControls, System::Object)

    // The sprites the controls are drawn with. Holds object references, so it never crosses
    // to native code.
    struct Resources
    {
        AOT_STRUCT(Resources)
        Sprite* standard;
        Sprite* background;
        Sprite* inputField;
        Sprite* knob;
        Sprite* checkmark;
        Sprite* dropdownArrow;
        Sprite* mask;
    };

    static constexpr Vector2 kThickSize{160.0f, 30.0f};
    static constexpr Vector2 kThinSize{160.0f, 20.0f};
    static constexpr Vector2 kImageSize{100.0f, 100.0f};
    static Color SelectableColor() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    static Color PanelColor() { return Color(1.0f, 1.0f, 1.0f, 0.392f); }
    static Color TextColor() { return Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f); }

    static GameObject* CreatePanel(Resources resources);
    static GameObject* CreateButton(Resources resources);
    static GameObject* CreateText(Resources resources);
    static GameObject* CreateImage(Resources resources);
    static GameObject* CreateRawImage(Resources resources);
    static GameObject* CreateSlider(Resources resources);
    static GameObject* CreateScrollbar(Resources resources);
    static GameObject* CreateToggle(Resources resources);
    static GameObject* CreateInputField(Resources resources);
    static GameObject* CreateDropdown(Resources resources);
    static GameObject* CreateScrollView(Resources resources);

    static GameObject* CreateRoot(System::String* name, Vector2 size);
    static GameObject* CreateChild(System::String* name, GameObject* parent);
    static void SetParentAndAlign(GameObject* child, GameObject* parent);
    static void SetLayerRecursively(GameObject* go, int32_t layer);
    static void SetDefaultTextValues(Text* text);
    static void SetDefaultColorTransitionValues(Selectable* selectable);
};
} // namespace TalvoEngine::UI
