#pragma once

// GUI styles stored in script data, checked inside the running player (the engine's
// managed GUIStyle and the GUI module registered). Each check answers its mismatches, one
// a line; empty when all hold.
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace gui_style_storage
{
// The script class holding a style, an array and a list of styles (register it with the
// test's image).
aot::Class* StyleHolderClass();
// Written and read back in both byte orders and against its own stored layout: every
// stored field equal, the clip offset never stored, the wrappers' font and states loaded.
std::string CheckStyleRoundTrip();
// Read against an older stored layout: members found by name, the others a new style's.
std::string CheckStyleOlderLayout();
// Remapped: nine references per style in order, answers written back, wrappers following.
std::string CheckStyleRemap();
// A record cut at points inside each part: what was whole is kept, the rest is a new
// style's, the damage reported.
std::string CheckCutStyleRecords();
// A font or background naming an object of another class is dropped and reported.
std::string CheckStyleForeignReferences();
} // namespace gui_style_storage
