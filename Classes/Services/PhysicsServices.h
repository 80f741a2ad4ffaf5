#pragma once

// The UI's raycasters over the scripts' physics queries (managed code the engine may not
// include: the composition root joins the two).
void InstallPhysicsServices();
void RemovePhysicsServices();
