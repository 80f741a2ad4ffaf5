#include "Runtime/Camera/CameraRenderHooks.h"

// The legacy GUI layer is drawn by the text and GUI elements code; until it is wired the
// camera has nothing to draw here.
void RenderCameraGUILayer(Camera&)
{
}
