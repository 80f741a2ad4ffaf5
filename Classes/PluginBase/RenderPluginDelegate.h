#pragma once

#include <vector>

#include "Classes/Talvo/DisplayManager.h"
#include "Platform/UIKit/UIKit.h"

// Native plugins take part in rendering through a render delegate the application
// controller keeps (a subclass attaches it in ShouldAttachRenderDelegate).
//
// Protocol "LifeCycleListener" (optional, each taking the notification): didFinishLaunching:,
// didBecomeActive:, willResignActive:, didEnterBackground:, willEnterForeground:,
// willTerminate:.
// Protocol "RenderPluginDelegate" (adopts LifeCycleListener): mainDisplayInited: (required,
// the main display's surface record), and optional onBeforeMainDisplaySurfaceRecreate: (the
// address of the RenderingSurfaceParams about to be applied; the plugin may change them),
// onAfterMainDisplaySurfaceRecreate, onFrameResolved.

// Adds the object as observer of the application notification of each LifeCycleListener
// method it answers (from any sender).
void TalvoRegisterLifeCycleListener(uikit::Object* object);

// The base class: keeps the main display's record and listens to the application's life.
class RenderPluginDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(RenderPluginDelegate)
public:
    RenderPluginDelegate() = default;
    ~RenderPluginDelegate() override;
    TalvoDisplaySurfaceBase* MainDisplaySurface() const { return m_MainDisplaySurface; }
    void MainDisplayInited(TalvoDisplaySurfaceBase* surface);

private:
    TalvoDisplaySurfaceBase* m_MainDisplaySurface = nullptr; // not owned
};

// Forwards every call to the elements of its array that answer it, in array order
// (didFinishLaunching: is not forwarded).
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
    UIKIT_OBJECT_CLASS(RenderPluginArrayDelegate)
public:
    RenderPluginArrayDelegate() = default;
    // Objects adopting the protocol, held strongly.
    const std::vector<uikit::Ref<uikit::Object>>& DelegateArray() const { return m_Delegates; }
    void SetDelegateArray(std::vector<uikit::Ref<uikit::Object>> delegates) { m_Delegates = std::move(delegates); }

private:
    void ArrayMainDisplayInited(TalvoDisplaySurfaceBase* surface);
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params);
    void OnAfterMainDisplaySurfaceRecreate();
    void OnFrameResolved();
    void DidBecomeActive(uikit::Notification* notification);
    void WillResignActive(uikit::Notification* notification);
    void DidEnterBackground(uikit::Notification* notification);
    void WillEnterForeground(uikit::Notification* notification);
    void WillTerminate(uikit::Notification* notification);
    template <class Signature, class... Args>
    void Forward(const char* selector, Args... args);
    std::vector<uikit::Ref<uikit::Object>> m_Delegates;
};
