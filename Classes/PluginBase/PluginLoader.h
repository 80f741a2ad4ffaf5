#pragma once

#include <string>
#include <vector>

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/PluginBase/TalvoPluginRegistrar.h"

// Native plug-in libraries loaded at the program's start (talvo-player --plugin FILE): each
// is opened with dlopen and its entry "TalvoPluginLoad" called with the registrar
// (TalvoPluginRegistrar.h). What an entry registers is kept only when it answers this
// registrar's version: its plugin records go to the native plugin registry, its render
// delegates to the list the application controller attaches. A library that does not open,
// has no entry or answers another version is reported with one error naming the file and
// the reason, and the player goes on without it. Libraries stay loaded for the process.

// Loads each file in order; answers how many were taken.
int LoadNativePluginLibraries(const std::vector<std::string>& files);

// The render delegates offered so far, in order.
const std::vector<TalvoPluginRenderDelegate>& OfferedPluginRenderDelegates();
// Forgets them (tests, and the services' removal).
void ClearOfferedPluginRenderDelegates();

// What the controller attaches: none without offers, the one delegate, or an array delegate
// over all of them in order.
uikit::Ref<uikit::Object> MakeOfferedRenderDelegate();

// A plug-in's C delegate as a render delegate object: it answers only the calls the plug-in
// filled in (besides mainDisplayInited:, which also keeps the record and, unless the bridge
// is an element of an array delegate, which forwards them, listens to the application's
// life as the base class does).
class PluginRenderDelegateBridge : public RenderPluginDelegate
{
    UIKIT_OBJECT_CLASS(PluginRenderDelegateBridge)
public:
    PluginRenderDelegateBridge() = default;
    PluginRenderDelegateBridge(const TalvoPluginRenderDelegate& delegate, bool inArray)
        : m_Delegate(delegate), m_InArray(inArray)
    {
    }
    bool RespondsToSelector(std::string_view selector) const override;

private:
    void BridgeMainDisplayInited(TalvoDisplaySurfaceBase* surface);
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params);
    void OnAfterMainDisplaySurfaceRecreate();
    void OnFrameResolved();
    void DidBecomeActive(uikit::Notification* notification);
    void WillResignActive(uikit::Notification* notification);
    void DidEnterBackground(uikit::Notification* notification);
    void WillEnterForeground(uikit::Notification* notification);
    void WillTerminate(uikit::Notification* notification);

    TalvoPluginRenderDelegate m_Delegate{};
    bool m_InArray = false;
};
