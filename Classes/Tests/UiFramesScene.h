#pragma once

// The managed half of the UI frames: scenes of the UI framework's components built the way
// a script builds them, under a canvas the native half made. Kept apart from the engine's
// headers (the managed API has classes of the same names); objects cross as their managed
// wrappers. Every builder answers "ok" or what went wrong.
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace ui_frames
{
// Made by the native half: a game object with a rectangle transform under the game
// object of that instance ID, as its managed wrapper.
System::Object* MakeUiObject(const char* name, int32_t parentInstanceID);

// The test graphics, registered in the test's own image.
aot::Class* TestQuadsClass();

// Masks: a diamond stencil mask over a grid of quads with gaps, a rectangle mask clipping
// a larger grid (with one child wholly outside it), a quad with a shadow and one with an
// outline.
std::string BuildMaskScene(System::Object* canvas);
// Shows or hides the stencil mask's own graphic.
std::string ShowMaskGraphic(bool show);

// The assets a panel is made of, as their managed wrappers.
struct PanelAssets
{
    System::Object* frameSprite = nullptr;  // nine-sliced: a border of 6 pixels each side
    System::Object* fillSprite = nullptr;   // a white disc
    System::Object* font = nullptr;         // dynamic, from the Liberation Sans file
};

// A panel under a canvas scaler that scales with the screen's width (design 400 x 300): a
// nine-sliced background, a radial fill of a disc, a column of texts in a vertical group
// and a grid of texts.
std::string BuildPanelScene(System::Object* canvas, const PanelAssets& assets);
// The canvas's scale factor and where the group placed its first text ("scale s, first (x, y)").
std::string DescribePanel();

// Controls under plain images, their looks set the way input and scripts set them: a button
// held down by the pointer (pressed tint over blue), a button made non-interactable (the
// disabled tint), a toggle on and one switched off again (a green check mark shown, hidden),
// and a slider at three tenths (orange fill, white handle). Fades are set to zero length.
std::string BuildControlsScene(System::Object* canvas);
// Layout and text settings stored under their earlier keys, read by name into a layout
// element, a fitter, a layout group and a text's font settings; "ok" or what differed.
std::string CheckStoredKeys(System::Object* canvas);

// Drops every scene static, so the collector may take the scene.
void ForgetScenes();
} // namespace ui_frames
