#pragma once

// A desktop's keyboard and mouse (the window host's, the headless script's mouse lines)
// to the engine's input state: keys and buttons by their key names to the key state, the
// mouse's position to the engine's screen pixels as touches are measured, the wheel to the
// scroll delta. Installed by the composition root; false removes it.
void ConnectHostDesktopInput(bool connect);
