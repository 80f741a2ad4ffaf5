#pragma once

#include "Runtime/GfxDevice/GLES/PlatformGLES.h"

// The main display for the OpenGL ES device: the application's EAGL context (the one the
// shell chose the API with, else a new one of the API asked for), a framebuffer whose
// colour storage is the main view's layer (an offscreen renderbuffer of the screen's size
// when there is no such view) with a depth-stencil renderbuffer, present through the
// layer, and the plug-ins' device events. Fills the device's entries of the platform record.
void AddMainDisplayGLES(PlatformGLES& platform);

// The display's GL objects once the device made the context current; false before.
bool GetMainDisplayFramebufferGLES(DisplayFramebufferGLES& out);
