#pragma once

#include "Classes/Talvo/DisplayManager.h"
#include "Classes/TalvoAppController.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

// What the OpenGL ES and Metal surfaces share.

// Releases the record's reference to a platform object and clears the field.
inline void ReleaseSurfaceObject(void*& field)
{
    if (field != nullptr)
        static_cast<uikit::Object*>(field)->Release();
    field = nullptr;
}

// Gives an engine surface back to the device and clears the field.
inline void DestroyEngineSurface(RenderSurfaceBase*& field)
{
    if (field != nullptr)
        ShellDestroyRenderSurface(field);
    field = nullptr;
}

// The size descriptions: the rendering resolution with the sample count, and the screen's.
inline ShellSurfaceSize TargetSurfaceSize(const TalvoDisplaySurfaceBase* s)
{
    return ShellSurfaceSize{static_cast<int32_t>(s->targetWidth), static_cast<int32_t>(s->targetHeight),
                            s->sampleCount};
}
inline ShellSurfaceSize SystemSurfaceSize(const TalvoDisplaySurfaceBase* s)
{
    return ShellSurfaceSize{static_cast<int32_t>(s->systemWidth), static_cast<int32_t>(s->systemHeight), 1};
}

// The render delegate hears that the frame can be read, when it wants to.
inline void NotifyFrameResolved()
{
    if (TalvoAppController* controller = TalvoAppController::Current())
        if (uikit::Object* delegate = controller->RenderDelegate())
            if (delegate->RespondsToSelector("onFrameResolved"))
                uikit::Send<void()>(delegate, "onFrameResolved");
}
