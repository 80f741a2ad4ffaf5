/*
 * Implements the exceptions, logging, value objects, notification center and framework switches
 * that the rest of the layer builds on. A raised exception travels as a C++ throw of
 * RaisedException; if nothing catches it, the terminate handler passes it to the registered
 * handler and the process aborts. Hooks and framework state are process-wide, each group behind
 * its own mutex, while the notification center has a recursive mutex of its own. User callbacks
 * are copied under the lock and called after it is released, so they may call back into these
 * functions.
 */
#include "Platform/UIKit/FoundationObjects.h"

#include "Platform/Foundation/FoundationText.h"

#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

namespace uikit
{
namespace
{
// Guards the handler, the assertion observer and the log sink. It is not recursive, so it must not
// be held while one of them runs.
std::mutex gHookMutex;
UncaughtExceptionHandler gUncaughtHandler = nullptr;
std::function<void(const std::string&)> gAssertionObserver;
std::function<void(const std::string&)> gLogSink;

std::terminate_handler gPreviousTerminate = nullptr;

// An exception nobody caught reaches std::terminate: hand platform exceptions to the
// uncaught-exception handler first, as the platform does before the process dies.
[[noreturn]] void TerminateHandler()
{
    // Null when terminate was called without an exception in flight; then only the previous
    // handler applies.
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            // Rethrowing is the way to learn the type of an exception_ptr. A RaisedException ends
            // in the call below, which aborts; other types fall through to the previous handler.
            std::rethrow_exception(current);
        }
        catch (const RaisedException& raised)
        {
            TerminateWithUncaughtException(raised.exception.Get());
        }
        catch (...)
        {
        }
    }
    if (gPreviousTerminate != nullptr)
        gPreviousTerminate();
    // Reached when there was no previous handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

// Installing twice would record TerminateHandler as its own predecessor, and it would then call
// itself without end.
void InstallTerminateHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { gPreviousTerminate = std::set_terminate(&TerminateHandler); });
}

struct FrameworkState
{
    Framework framework;
    const char* path;
    bool available;
};

// Each entry starts switched off. Callers hold gFrameworkMutex while they use the returned array,
// as the availability flags change at run time.
std::array<FrameworkState, 4>& Frameworks()
{
    static std::array<FrameworkState, 4> frameworks = {{
        {Framework::kMetal, kMetalFrameworkPath, false},
        {Framework::kAVKit, kAVKitFrameworkPath, false},
        {Framework::kGameController, kGameControllerFrameworkPath, false},
        {Framework::kAdSupport, kAdSupportFrameworkPath, false},
    }};
    return frameworks;
}

std::mutex gFrameworkMutex;
// Shares gFrameworkMutex with the table above. The transparent std::less<> lets find take a
// string_view without building a string.
std::map<std::string, std::pair<Framework, void*>, std::less<>> gFrameworkFunctions;

} // namespace

const char* const kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";
const char* const kAVKitFrameworkPath = "/System/Library/Frameworks/AVKit.framework";
const char* const kGameControllerFrameworkPath = "/System/Library/Frameworks/GameController.framework";
const char* const kAdSupportFrameworkPath = "/System/Library/Frameworks/AdSupport.framework";
const char* const kQuartzCoreFrameworkPath = "/System/Library/Frameworks/QuartzCore.framework";

// ---- Exceptions ----------------------------------------------------------------------

Class& Exception::StaticClass()
{
    // The definition runs once, on the first call, and ties each selector name to the C++ member
    // that answers it.
    static Class& cls = Class::Define("NSException", &Object::StaticClass(), FactoryFor<Exception>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("name", &Exception::Name);
                                          d.Method("reason", &Exception::Reason);
                                          d.Method("callStackSymbols", &Exception::CallStackSymbols);
                                      });
    return cls;
}

Exception::Exception(std::string name, std::string reason) : m_Name(std::move(name)), m_Reason(std::move(reason)) {}

// Records at most 64 frames. The old list is cleared before the null check, so a failed symbol
// lookup leaves it empty.
void Exception::CaptureCallStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    m_CallStack.clear();
    if (symbols == nullptr)
        return;
    // The first frames are this function and Raise.
    for (int i = 0; i < count; ++i)
        m_CallStack.emplace_back(symbols[i]);
    // backtrace_symbols returns a single allocation holding the array and its strings, so one free
    // releases everything; the strings must not be freed one by one.
    std::free(symbols);
}

void Raise(std::string name, std::string reason)
{
    Raise(New<Exception>(std::move(name), std::move(reason)));
}

// The exception must not be null. The terminate handler goes in before the throw so that an
// uncaught raise reaches it. An exception that already has a stack keeps it, so raising it again
// still shows where it was first raised.
void Raise(const Ref<Exception>& exception)
{
    InstallTerminateHandlerOnce();
    if (exception->CallStackSymbols().empty())
        exception->CaptureCallStack();
    throw RaisedException{exception};
}

UncaughtExceptionHandler GetUncaughtExceptionHandler()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    return gUncaughtHandler;
}

// Null removes the handler; uncaught exceptions are then only printed before the abort.
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    InstallTerminateHandlerOnce();
    std::lock_guard<std::mutex> lock(gHookMutex);
    gUncaughtHandler = handler;
}

// The handler runs first, while the process is still intact, and the abort follows even when it
// returns. A null exception is accepted: it is passed on to the handler as null and printed with
// empty name and reason.
void TerminateWithUncaughtException(Exception* exception)
{
    if (UncaughtExceptionHandler handler = GetUncaughtExceptionHandler())
        handler(exception);
    std::fprintf(stderr, "Terminating because of uncaught exception '%s', reason: '%s'\n",
                 exception != nullptr ? exception->Name().c_str() : "",
                 exception != nullptr ? exception->Reason().c_str() : "");
    std::fflush(stderr);
    std::abort();
}

// ---- Assertions and log --------------------------------------------------------------

void ReportAssertionFailure(const char* text, const char* file, int line)
{
    const std::string message = text != nullptr ? text : "";
    // Copied so that the observer runs without the lock and may replace itself through
    // SetAssertionObserver. Control returns to the caller afterwards; a failed assertion does not
    // end the process here.
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        observer = gAssertionObserver;
    }
    std::fprintf(stderr, "Assertion failure: %s\n", message.c_str());
    std::fflush(stderr);
    if (observer)
        observer(message);
}

// An empty function turns observation off; the message still goes to stderr.
void SetAssertionObserver(std::function<void(const std::string& text)> observer)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gAssertionObserver = std::move(observer);
}

void Log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogV(format, arguments);
    va_end(arguments);
}

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// length. The text 42 measures 2, and the second pass is given 3 bytes to fit the terminator,
// which the string has room for. A formatting error gives a negative length and leaves just a
// newline.
void LogV(const char* format, va_list arguments)
{
    // vsnprintf uses up the list it is given, so measuring needs a copy to leave the original for
    // the second pass.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    // Ends every message with a newline without doubling one the format already supplied.
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        sink = gLogSink;
    }
    // A sink replaces stderr rather than adding to it.
    if (sink)
    {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SetLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gLogSink = std::move(sink);
}

// ---- Values --------------------------------------------------------------------------

Class& Dictionary::StaticClass()
{
    static Class& cls = Class::Define("NSDictionary", &Object::StaticClass(), FactoryFor<Dictionary>(),
                                      [](Class::Definition& d) { d.Method("count", &Dictionary::Count); });
    return cls;
}

// Entries keep insertion order, and setting an existing key replaces its value in place, so a key
// occurs at most once. Both Set and Get search linearly, which suits small dictionaries.
void Dictionary::Set(std::string key, Ref<Object> value)
{
    for (auto& entry : m_Entries)
    {
        if (entry.first == key)
        {
            entry.second = std::move(value);
            return;
        }
    }
    m_Entries.emplace_back(std::move(key), std::move(value));
}

// Null stands for a missing key as well as for a key stored with a null value. The pointer is
// borrowed from the entry, so take a Ref before replacing that entry.
Object* Dictionary::Get(std::string_view key) const
{
    for (const auto& entry : m_Entries)
        if (entry.first == key)
            return entry.second.Get();
    return nullptr;
}

Class& Error::StaticClass()
{
    static Class& cls = Class::Define("NSError", &Object::StaticClass(), FactoryFor<Error>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("domain", &Error::Domain);
                                          d.Method("code", &Error::Code);
                                          d.Method("localizedDescription", &Error::LocalizedDescription);
                                      });
    return cls;
}

Class& UUID::StaticClass()
{
    static Class& cls = Class::Define("NSUUID", &Object::StaticClass(), FactoryFor<UUID>(),
                                      [](Class::Definition& d) { d.Method("UUIDString", &UUID::UUIDString); });
    return cls;
}

// The array parameter is really a pointer, so the caller must supply 16 readable bytes.
UUID::UUID(const uint8_t bytes[16])
{
    std::memcpy(m_Bytes, bytes, 16);
}

// Accepts just the 36 character form with dashes at 8, 13, 18 and 23; anything else gives null,
// with no partial result.
Ref<UUID> UUID::FromString(std::string_view text)
{
    if (text.size() != 36)
        return nullptr;
    uint8_t bytes[16];
    size_t out = 0;
    for (size_t i = 0; i < 36;)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (text[i] != '-')
                return nullptr;
            ++i;
            continue;
        }
        // The groups between dashes have even lengths, so i + 1 stays within the group and the
        // last pair is 34 and 35. The 32 digits fill the 16 bytes exactly; "1F" becomes 1 * 16 +
        // 15 = 31.
        const int high = foundation::HexDigitValue(text[i]), low = foundation::HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return nullptr;
        bytes[out++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return New<UUID>(bytes);
}

std::string UUID::UUIDString() const
{
    // 32 digits, 4 dashes and the terminator.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  m_Bytes[0], m_Bytes[1], m_Bytes[2], m_Bytes[3], m_Bytes[4], m_Bytes[5], m_Bytes[6], m_Bytes[7],
                  m_Bytes[8], m_Bytes[9], m_Bytes[10], m_Bytes[11], m_Bytes[12], m_Bytes[13], m_Bytes[14], m_Bytes[15]);
    return text;
}

// ---- Notifications -------------------------------------------------------------------

Class& Notification::StaticClass()
{
    static Class& cls = Class::Define("NSNotification", &Object::StaticClass(), FactoryFor<Notification>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("name", &Notification::Name);
                                          d.Method("object", &Notification::GetObject);
                                          d.Method("userInfo", &Notification::UserInfo);
                                      });
    return cls;
}

namespace
{
// The token of a block observer.
class ObserverToken : public Object
{
};
} // namespace

Class& NotificationCenter::StaticClass()
{
    // Without a factory, unlike the other classes here.
    static Class& cls = Class::Define("NSNotificationCenter", &Object::StaticClass(), nullptr, nullptr);
    return cls;
}

NotificationCenter& NotificationCenter::Default()
{
    // Never deleted, so code running during process exit can still reach it.
    static NotificationCenter* center = new NotificationCenter(); // lives for the process
    return *center;
}

// An empty name matches every notification and a null sender every sender. Registrations are not
// merged: adding the same observer twice gets it called twice.
void NotificationCenter::AddObserver(Object* observer, std::string_view selector, std::string_view name,
                                     const Object* sender)
{
    if (observer == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Registrations.push_back({m_NextId++, observer, std::string(selector), std::string(name), sender, nullptr});
}

// The fresh token gives the block an identity; passing it to RemoveObserver is how the caller ends
// the registration.
Ref<Object> NotificationCenter::AddObserverForName(std::string_view name, const Object* sender,
                                                   std::function<void(Notification*)> block)
{
    Ref<Object> token = New<ObserverToken>();
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Registrations.push_back({m_NextId++, token.Get(), std::string(), std::string(name), sender, std::move(block)});
    return token;
}

void NotificationCenter::RemoveObserver(const Object* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    std::erase_if(m_Registrations, [&](const Registration& r) { return r.observer == observer; });
}

// An empty name or null sender widens the removal to all of them. The reverse does not hold: a
// registration made for every name stays when a specific name is given, because its empty name is
// compared literally.
void NotificationCenter::RemoveObserver(const Object* observer, std::string_view name, const Object* sender)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    std::erase_if(m_Registrations,
                  [&](const Registration& r) {
                      return r.observer == observer && (name.empty() || r.name == name) &&
                             (sender == nullptr || r.sender == sender);
                  });
}

size_t NotificationCenter::RegistrationCount(const Object* observer) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    size_t count = 0;
    for (const Registration& r : m_Registrations)
        count += r.observer == observer;
    return count;
}

void NotificationCenter::Post(std::string_view name, Object* sender, Object* userInfo)
{
    Post(New<Notification>(std::string(name), Ref<Object>(sender), Ref<Object>(userInfo)));
}

// Delivers synchronously on the calling thread, in registration order, and returns after the last
// observer. Matching ids are collected first, so a registration added by an observer does not
// receive the notification being posted.
void NotificationCenter::Post(const Ref<Notification>& notification)
{
    // Observers run outside the lock and may add or remove registrations; one removed
    // during the post is not called any more.
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        for (const Registration& r : m_Registrations)
            if ((r.name.empty() || r.name == notification->Name()) &&
                (r.sender == nullptr || r.sender == notification->GetObject()))
                ids.push_back(r.id);
    }
    for (uint64_t id : ids)
    {
        const Object* observer = nullptr;
        std::string selector;
        std::function<void(Notification*)> block;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            // Looked up afresh by id because an earlier observer may have changed the vector,
            // which would make saved positions or iterators wrong.
            auto it = std::find_if(m_Registrations.begin(), m_Registrations.end(),
                                   [&](const Registration& r) { return r.id == id; });
            if (it == m_Registrations.end())
                continue;
            observer = it->observer;
            selector = it->selector;
            // A copy keeps the block alive while it runs, even if it removes its own registration.
            block = it->block;
        }
        if (block)
            block(notification.Get());
        else
            Send<void(Notification*)>(observer, selector, notification.Get());
    }
}

// ---- Frameworks ----------------------------------------------------------------------

void SetFrameworkAvailable(Framework framework, bool available)
{
    std::lock_guard<std::mutex> lock(gFrameworkMutex);
    for (FrameworkState& state : Frameworks())
        if (state.framework == framework)
            state.available = available;
}

bool IsFrameworkAvailable(Framework framework)
{
    std::lock_guard<std::mutex> lock(gFrameworkMutex);
    for (const FrameworkState& state : Frameworks())
        if (state.framework == framework)
            return state.available;
    return false;
}

// The three paths in the first test are available whatever the switches say. Comparison is exact,
// so a known path with a trailing slash counts as unavailable.
bool IsFrameworkPathAvailable(std::string_view path)
{
    if (path == kQuartzCoreFrameworkPath || path == "/System/Library/Frameworks/UIKit.framework" ||
        path == "/System/Library/Frameworks/Foundation.framework")
        return true;
    std::lock_guard<std::mutex> lock(gFrameworkMutex);
    for (const FrameworkState& state : Frameworks())
        if (path == state.path)
            return state.available;
    return false;
}

// Names are shared by all frameworks: registering one again replaces both the function and the
// framework it belongs to. The framework need not be switched on yet.
void RegisterFrameworkFunction(Framework framework, std::string_view name, void* function)
{
    std::lock_guard<std::mutex> lock(gFrameworkMutex);
    gFrameworkFunctions[std::string(name)] = {framework, function};
}

// Availability is checked at each lookup, so a function registered early gives null until its
// framework is switched on, and null again once it is switched off. Pointers already handed out
// are unaffected.
void* LookUpFrameworkFunction(std::string_view name)
{
    Framework framework;
    void* function;
    {
        // The scope ends before IsFrameworkAvailable, which locks the same non-recursive mutex and
        // would deadlock inside it.
        std::lock_guard<std::mutex> lock(gFrameworkMutex);
        auto it = gFrameworkFunctions.find(name);
        if (it == gFrameworkFunctions.end())
            return nullptr;
        framework = it->second.first;
        function = it->second.second;
    }
    return IsFrameworkAvailable(framework) ? function : nullptr;
}
} // namespace uikit
