#pragma once

// The graphics device: its creation at graphics start-up, its frame entries, the shader
// programs of its back ends and the start-up hooks around it.

// The device's platform facts, the OpenGL ES and Metal platforms, the shader-program back
// ends, the engine start-up's device hooks, shader parsing and the shader language's
// run-time services, and the mesh draws.
void InstallGraphicsServices();
void RemoveGraphicsServices();
