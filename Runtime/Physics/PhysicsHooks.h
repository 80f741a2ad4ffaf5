#pragma once

// The player-loop places physics works in, handed to whoever owns the loop (the
// composition root) when the kit starts; all null again when it stops.
struct PhysicsLoopHooks
{
    void (*beforeFixedSteps)() = nullptr; // first fixed step of a frame, before scripts
    void (*fixedStep)() = nullptr;        // every fixed step, after the scripts' FixedUpdate
    void (*afterFixedSteps)() = nullptr;  // once a frame after the fixed steps
    void (*lateFrame)() = nullptr;        // once a frame after LateUpdate, device valid
};
typedef void (*PhysicsHookInstaller)(const PhysicsLoopHooks& hooks);
void SetPhysicsHookInstaller(PhysicsHookInstaller installer);
