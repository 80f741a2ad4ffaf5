/*
 * Loads native plug-in libraries and turns the render delegates they offer into UIKit-style
 * objects. LoadOne calls a library's entry with a table of functions; what the entry registers is
 * staged first and taken over only if the entry answers the expected version. Accepted plug-in
 * records go to the engine's registry, delegates to a list from which MakeOfferedRenderDelegate
 * later builds bridges. A bridge then forwards each display or application event to the plug-in's
 * C callback, with the plug-in's userData.
 */
#include "Classes/PluginBase/PluginLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Talvo/DisplayManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Plugins/PluginInterfaces.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"

// OnBeforeMainDisplaySurfaceRecreate hands the display manager's record to plug-ins through a
// pointer cast. A change to one record that moves these fields or its size stops the build here.
static_assert(sizeof(TalvoPluginSurfaceParams) == sizeof(RenderingSurfaceParams) &&
                  offsetof(TalvoPluginSurfaceParams, renderWidth) == offsetof(RenderingSurfaceParams, renderWidth) &&
                  offsetof(TalvoPluginSurfaceParams, useTextureCache) ==
                      offsetof(RenderingSurfaceParams, useTextureCache),
              "the plug-ins' surface settings are the display manager's record");

namespace
{
// Delegates of accepted libraries, in the order the files were loaded and, within a file, the
// order they were registered.
std::vector<TalvoPluginRenderDelegate> gOffered;

// What the entry being called registers, kept once it answers the right version.
struct Staged
{
    std::vector<NativePluginRecord> records;
    std::vector<TalvoPluginRenderDelegate> delegates;
};
// Points at LoadOne's local record, and only while an entry runs. The registrar's functions take
// no context argument, so they find the current record through this.
Staged* gStaging = nullptr;

void StageRecord(TalvoPluginDeviceEventFunction deviceEvent, TalvoPluginRenderEventFunction renderEvent,
                 TalvoPluginAudioEffectFunction audioEffects)
{
    if (gStaging == nullptr)
        return; // called after its entry returned
    NativePluginRecord record;
    record.deviceEvent = deviceEvent;
    record.renderEvent = renderEvent;
    record.audioEffects = reinterpret_cast<PluginAudioEffectFunction>(audioEffects);
    gStaging->records.push_back(record);
}

void* Interfaces()
{
    return GetPluginInterfaces();
}

// Copies the plug-in's record, so the plug-in need not keep it alive after the call. The functions
// and userData it names must stay valid.
void StageDelegate(const TalvoPluginRenderDelegate* delegate)
{
    if (gStaging == nullptr || delegate == nullptr)
        return;
    // A plug-in built against a shorter record gets the missing callbacks as absent.
    TalvoPluginRenderDelegate copy{};
    // The plug-in states its own record size. A longer record is cut to the fields known here, a
    // shorter one is copied only as far as it reaches.
    const size_t size = std::min<size_t>(delegate->size, sizeof(copy));
    // A record that ends before mainDisplayInited is complete is ignored without a message.
    if (size < offsetof(TalvoPluginRenderDelegate, mainDisplayInited) + sizeof(copy.mainDisplayInited))
        return;
    // Bytes beyond size keep the zeros from the initialisation above, which is what makes the
    // callbacks there null.
    std::memcpy(&copy, delegate, size);
    // The copy is now a full record of this build, whatever size the plug-in gave.
    copy.size = sizeof(copy);
    gStaging->delegates.push_back(copy);
}

// Screen bounds are in points, so they are multiplied by the scale: 375 points at scale 2 give 750
// pixels. Without a screen both results are 0, and a caller may pass null for a side it does not
// want.
void MainScreenPixels(uint32_t* width, uint32_t* height)
{
    uikit::Screen* screen = uikit::Screen::Main();
    const uikit::Rect bounds = screen != nullptr ? screen->Bounds() : uikit::Rect{};
    const double scale = screen != nullptr ? screen->Scale() : 1.0;
    if (width != nullptr)
        *width = static_cast<uint32_t>(std::max(0.0, bounds.width * scale));
    if (height != nullptr)
        *height = static_cast<uint32_t>(std::max(0.0, bounds.height * scale));
}

// Has static lifetime, so a plug-in may keep the pointer after its entry returns. The two staging
// functions then do nothing, while the other two still answer. The values are positional and must
// follow the order of the struct's fields.
const TalvoPluginRegistrar kRegistrar = {TALVO_PLUGIN_REGISTRAR_VERSION, sizeof(TalvoPluginRegistrar), &StageRecord,
                                         &Interfaces, &StageDelegate, &MainScreenPixels};

void Refuse(const std::string& file, const std::string& reason)
{
    ErrorString("Native plug-in '" + file + "' not loaded: " + reason);
}

// Returns true only when the registrations were taken over. The three refusals each log a line and
// leave the registry and gOffered unchanged.
bool LoadOne(const std::string& file)
{
    // RTLD_NOW resolves the symbols at once, so a missing function is reported here and not at a
    // later call. RTLD_LOCAL keeps one library's symbols from being used to resolve those of the
    // next.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        // Read once into a variable, because dlerror clears its message when it is called.
        const char* reason = dlerror();
        Refuse(file, reason != nullptr ? reason : "it cannot be opened");
        return false;
    }
    auto entry = reinterpret_cast<TalvoPluginLoadFunction>(dlsym(library, "TalvoPluginLoad"));
    if (entry == nullptr)
    {
        Refuse(file, "it has no entry TalvoPluginLoad");
        // The entry has not been called, so nothing staged points into the library and it can be
        // closed.
        dlclose(library);
        return false;
    }
    Staged staged;
    gStaging = &staged;
    // StageRecord and StageDelegate run inside this call and fill staged.
    const uint32_t version = entry(&kRegistrar);
    gStaging = nullptr;
    // On a mismatch the staged registrations are dropped when staged goes out of scope, so none of
    // them reaches the engine.
    if (version != TALVO_PLUGIN_REGISTRAR_VERSION)
    {
        // Its functions may still be named in what it registered: it stays loaded.
        Refuse(file, "it was built for registrar version " + std::to_string(version) + ", this player has version " +
                         std::to_string(TALVO_PLUGIN_REGISTRAR_VERSION));
        return false;
    }
    for (const NativePluginRecord& record : staged.records)
        RegisterNativePlugin(record);
    gOffered.insert(gOffered.end(), staged.delegates.begin(), staged.delegates.end());
    return true;
}

// Pairs a selector with the field that holds its callback. The member pointer selects the field;
// the function itself is read from a particular delegate with .* when it is needed.
struct ListenerCall
{
    const char* selector;
    void (*TalvoPluginRenderDelegate::*callback)(void*);
};
// Holds the events whose callback takes userData alone. The before-recreate callback also takes
// the surface settings and does not fit this type, so RespondsToSelector tests it separately.
const ListenerCall kListenerCalls[] = {
    {"onAfterMainDisplaySurfaceRecreate", &TalvoPluginRenderDelegate::onAfterMainDisplaySurfaceRecreate},
    {"onFrameResolved", &TalvoPluginRenderDelegate::onFrameResolved},
    {"didBecomeActive:", &TalvoPluginRenderDelegate::didBecomeActive},
    {"willResignActive:", &TalvoPluginRenderDelegate::willResignActive},
    {"didEnterBackground:", &TalvoPluginRenderDelegate::didEnterBackground},
    {"willEnterForeground:", &TalvoPluginRenderDelegate::willEnterForeground},
    {"willTerminate:", &TalvoPluginRenderDelegate::willTerminate},
};
} // namespace

// Returns how many files were accepted. A refused file does not stop the ones after it: three
// files with one refusal give 2.
int LoadNativePluginLibraries(const std::vector<std::string>& files)
{
    int loaded = 0;
    for (const std::string& file : files)
        loaded += LoadOne(file) ? 1 : 0;
    return loaded;
}

const std::vector<TalvoPluginRenderDelegate>& OfferedPluginRenderDelegates()
{
    return gOffered;
}

void ClearOfferedPluginRenderDelegates()
{
    gOffered.clear();
}

// Returns null without offers, a lone bridge for one offer, and an array delegate over the bridges
// for more. The flag given to each bridge tells it whether such an array does the listening. Each
// call makes new objects, and the offers stay in the list.
uikit::Ref<uikit::Object> MakeOfferedRenderDelegate()
{
    if (gOffered.empty())
        return nullptr;
    if (gOffered.size() == 1)
        return uikit::New<PluginRenderDelegateBridge>(gOffered.front(), false);
    std::vector<uikit::Ref<uikit::Object>> bridges;
    for (const TalvoPluginRenderDelegate& delegate : gOffered)
        bridges.push_back(uikit::New<PluginRenderDelegateBridge>(delegate, true));
    auto array = uikit::New<RenderPluginArrayDelegate>();
    array->SetDelegateArray(std::move(bridges));
    return array;
}

// ---- PluginRenderDelegateBridge ------------------------------------------------------------

uikit::Class& PluginRenderDelegateBridge::StaticClass()
{
    using D = PluginRenderDelegateBridge;
    // The class is defined once, at the first call. Asking for the base class in the arguments
    // makes sure that it exists before this one refers to it.
    static uikit::Class& cls = uikit::Class::Define(
        "PluginRenderDelegateBridge", &RenderPluginDelegate::StaticClass(),
        uikit::FactoryFor<PluginRenderDelegateBridge>(),
        [](uikit::Class::Definition& d)
        {
            d.Method("mainDisplayInited:", &D::BridgeMainDisplayInited);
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

// The class defines its methods for every bridge, whichever callbacks the plug-in left out. This
// answers per object instead, so a null callback counts as a selector the bridge does not respond
// to.
bool PluginRenderDelegateBridge::RespondsToSelector(std::string_view selector) const
{
    if (selector == "onBeforeMainDisplaySurfaceRecreate:")
        return m_Delegate.onBeforeMainDisplaySurfaceRecreate != nullptr;
    for (const ListenerCall& call : kListenerCalls)
    {
        if (selector == call.selector)
            return m_Delegate.*call.callback != nullptr;
    }
    // Reached by selectors without a test above, among them "mainDisplayInited:", which the bridge
    // handles even when the plug-in has no callback for it.
    return RenderPluginDelegate::RespondsToSelector(selector);
}

// The base class's work and the observer change come before the null check, so they happen for a
// plug-in without this callback too.
void PluginRenderDelegateBridge::BridgeMainDisplayInited(TalvoDisplaySurfaceBase* surface)
{
    MainDisplayInited(surface);
    // In an array the array listens and forwards: a second registration would call twice.
    if (m_InArray)
        uikit::NotificationCenter::Default().RemoveObserver(this);
    if (m_Delegate.mainDisplayInited == nullptr)
        return;
    // Lives on the stack, so the plug-in may read it only during the callback. The surface may be
    // null, and the sizes then start at 0.
    TalvoPluginDisplay display{surface, 0, 0};
    if (surface != nullptr)
    {
        display.systemWidth = surface->systemWidth;
        display.systemHeight = surface->systemHeight;
    }
    // Graphics are ready before the surface's buffers are first built: the display's size
    // is then the one its connection measured of the view.
    if (display.systemWidth == 0 || display.systemHeight == 0)
    {
        const DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        if (main != nullptr)
        {
            // A negative size is raised to 0 first, since converting a negative floating-point
            // value to an unsigned integer is undefined.
            display.systemWidth = static_cast<uint32_t>(std::max(0.0, main->ScreenSize().width));
            display.systemHeight = static_cast<uint32_t>(std::max(0.0, main->ScreenSize().height));
        }
    }
    m_Delegate.mainDisplayInited(m_Delegate.userData, &display);
}

// The plug-in receives the caller's own record and not a copy, so whatever it changes there is
// what the caller sees afterwards.
void PluginRenderDelegateBridge::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    if (m_Delegate.onBeforeMainDisplaySurfaceRecreate != nullptr)
        m_Delegate.onBeforeMainDisplaySurfaceRecreate(m_Delegate.userData,
                                                      reinterpret_cast<TalvoPluginSurfaceParams*>(params));
}

// Defines a forwarder that passes userData and nothing else. The variable arguments form the
// method's parameter list: empty for the first two uses, an unnamed notification for the others,
// which therefore never reaches the plug-in. The null check is needed because a method can be
// called without asking RespondsToSelector first.
#define TALVO_BRIDGE_CALL(Method, member, ...)                                                                         \
    void PluginRenderDelegateBridge::Method(__VA_ARGS__)                                                             \
    {                                                                                                                \
        if (m_Delegate.member != nullptr)                                                                            \
            m_Delegate.member(m_Delegate.userData);                                                                  \
    }
TALVO_BRIDGE_CALL(OnAfterMainDisplaySurfaceRecreate, onAfterMainDisplaySurfaceRecreate)
TALVO_BRIDGE_CALL(OnFrameResolved, onFrameResolved)
TALVO_BRIDGE_CALL(DidBecomeActive, didBecomeActive, uikit::Notification*)
TALVO_BRIDGE_CALL(WillResignActive, willResignActive, uikit::Notification*)
TALVO_BRIDGE_CALL(DidEnterBackground, didEnterBackground, uikit::Notification*)
TALVO_BRIDGE_CALL(WillEnterForeground, willEnterForeground, uikit::Notification*)
TALVO_BRIDGE_CALL(WillTerminate, willTerminate, uikit::Notification*)
#undef TALVO_BRIDGE_CALL
