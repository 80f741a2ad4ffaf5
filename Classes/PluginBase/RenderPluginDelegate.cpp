/*
 * Connects render delegates to the application's notifications and lets one delegate stand for
 * several. Control enters by the selector mainDisplayInited:, which stores the surface record and
 * then registers the object for the life-cycle selectors it answers. The array delegate does the
 * same for itself and passes the call on to its elements, as it does with the later rendering and
 * life-cycle calls. Dispatch goes by selector, so what a class lists in its StaticClass decides
 * which calls reach it.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

namespace
{
struct ListenerMethod
{
    const char* selector;
    // The address of the constant, not its value: it is read at registration, so this table does
    // not depend on the constant being initialized first.
    const char* const* notification;
};

// The six listener methods and their notifications, in the protocol's order.
const ListenerMethod kListenerMethods[] = {
    {"didFinishLaunching:", &uikit::kApplicationDidFinishLaunchingNotification},
    {"didBecomeActive:", &uikit::kApplicationDidBecomeActiveNotification},
    {"willResignActive:", &uikit::kApplicationWillResignActiveNotification},
    {"didEnterBackground:", &uikit::kApplicationDidEnterBackgroundNotification},
    {"willEnterForeground:", &uikit::kApplicationWillEnterForegroundNotification},
    {"willTerminate:", &uikit::kApplicationWillTerminateNotification},
};
} // namespace

// Nothing here looks for an earlier registration: a second call for the same object adds its
// observers again.
void TalvoRegisterLifeCycleListener(uikit::Object* object)
{
    if (object == nullptr)
        return;
    for (const ListenerMethod& method : kListenerMethods)
        if (object->RespondsToSelector(method.selector))
            uikit::NotificationCenter::Default().AddObserver(object, method.selector, *method.notification, nullptr);
}

// ---- RenderPluginDelegate ----------------------------------------------------------------

uikit::Class& RenderPluginDelegate::StaticClass()
{
    // Only mainDisplayInited: gets a method here. The optional selectors are left to subclasses,
    // which receive a notification by declaring its method.
    static uikit::Class& cls = uikit::Class::Define(
        "RenderPluginDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<RenderPluginDelegate>(),
        [](uikit::Class::Definition& d)
        {
            d.Adopts("LifeCycleListener");
            d.Adopts("RenderPluginDelegate");
            d.Method("mainDisplayInited:", &RenderPluginDelegate::MainDisplayInited);
        });
    return cls;
}

RenderPluginDelegate::~RenderPluginDelegate()
{
    // A registered listener must not be called after it is gone.
    uikit::NotificationCenter::Default().RemoveObserver(this);
}

void RenderPluginDelegate::MainDisplayInited(TalvoDisplaySurfaceBase* surface)
{
    // The record is stored first, so a handler that runs after registration already finds it. The
    // selectors are asked of the actual object: an array delegate, which declares five of the six
    // listener methods, is registered for those five and not for didFinishLaunching:.
    m_MainDisplaySurface = surface;
    TalvoRegisterLifeCycleListener(this);
}

// ---- RenderPluginArrayDelegate -----------------------------------------------------------

uikit::Class& RenderPluginArrayDelegate::StaticClass()
{
    using D = RenderPluginArrayDelegate;
    static uikit::Class& cls = uikit::Class::Define(
        "RenderPluginArrayDelegate", &RenderPluginDelegate::StaticClass(),
        uikit::FactoryFor<RenderPluginArrayDelegate>(),
        [](uikit::Class::Definition& d)
        {
            // MainDisplayInited is not virtual, so the override exists at the selector level: a
            // send reaches ArrayMainDisplayInited, while a direct C++ call of MainDisplayInited
            // runs the base's part alone.
            d.Method("mainDisplayInited:", &D::ArrayMainDisplayInited);
            d.Method("onBeforeMainDisplaySurfaceRecreate:", &D::OnBeforeMainDisplaySurfaceRecreate);
            d.Method("onAfterMainDisplaySurfaceRecreate", &D::OnAfterMainDisplaySurfaceRecreate);
            d.Method("onFrameResolved", &D::OnFrameResolved);
            d.Method("didBecomeActive:", &D::DidBecomeActive);
            d.Method("willResignActive:", &D::WillResignActive);
            d.Method("didEnterBackground:", &D::DidEnterBackground);
            d.Method("willEnterForeground:", &D::WillEnterForeground);
            d.Method("willTerminate:", &D::WillTerminate);
        });
    return cls;
}

// Signature cannot be deduced and is spelled out by each caller; it must match the method the
// elements registered under the selector.
template <class Signature, class... Args>
void RenderPluginArrayDelegate::Forward(const char* selector, Args... args)
{
    // A copy: an element may change the array while it is called.
    const std::vector<uikit::Ref<uikit::Object>> delegates = m_Delegates;
    // The references in the copy also keep each element alive until the loop ends. Null elements
    // are skipped.
    for (const uikit::Ref<uikit::Object>& element : delegates)
        if (element && element->RespondsToSelector(selector))
            uikit::Send<Signature>(element.Get(), selector, args...);
}

void RenderPluginArrayDelegate::ArrayMainDisplayInited(TalvoDisplaySurfaceBase* surface)
{
    MainDisplayInited(surface);
    Forward<void(TalvoDisplaySurfaceBase*)>("mainDisplayInited:", surface);
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // Every element gets the same address, so changes add up in array order: the second element
    // reads what the first one wrote.
    Forward<void(RenderingSurfaceParams*)>("onBeforeMainDisplaySurfaceRecreate:", params);
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    Forward<void()>("onAfterMainDisplaySurfaceRecreate");
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    Forward<void()>("onFrameResolved");
}

void RenderPluginArrayDelegate::DidBecomeActive(uikit::Notification* notification)
{
    Forward<void(uikit::Notification*)>("didBecomeActive:", notification);
}

void RenderPluginArrayDelegate::WillResignActive(uikit::Notification* notification)
{
    Forward<void(uikit::Notification*)>("willResignActive:", notification);
}

void RenderPluginArrayDelegate::DidEnterBackground(uikit::Notification* notification)
{
    Forward<void(uikit::Notification*)>("didEnterBackground:", notification);
}

void RenderPluginArrayDelegate::WillEnterForeground(uikit::Notification* notification)
{
    Forward<void(uikit::Notification*)>("willEnterForeground:", notification);
}

void RenderPluginArrayDelegate::WillTerminate(uikit::Notification* notification)
{
    Forward<void(uikit::Notification*)>("willTerminate:", notification);
}
