#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/ObjectRuntime.h"

// Foundation objects the shell uses: exceptions and the uncaught-exception hook, the
// assertion handler, the device log, dictionaries, errors, UUIDs, URLs, notifications and
// the notification centre, and the framework switches.
namespace uikit
{
// ---- Exceptions ----------------------------------------------------------------------

class Exception : public Object
{
    UIKIT_OBJECT_CLASS(Exception)
public:
    Exception() = default;
    Exception(std::string name, std::string reason);
    const std::string& Name() const { return m_Name; }
    const std::string& Reason() const { return m_Reason; }
    // The call stack where it was raised, one symbol text a frame, innermost first.
    const std::vector<std::string>& CallStackSymbols() const { return m_CallStack; }
    void CaptureCallStack();

private:
    std::string m_Name;
    std::string m_Reason;
    std::vector<std::string> m_CallStack;
};

// What travels as a C++ exception when a platform exception is raised.
struct RaisedException
{
    Ref<Exception> exception;
};

// Raises a platform exception (its call stack captured now). Nobody catching it ends the
// process through the uncaught-exception handler, then abort().
[[noreturn]] void Raise(std::string name, std::string reason);
[[noreturn]] void Raise(const Ref<Exception>& exception);

using UncaughtExceptionHandler = void (*)(Exception* exception);
UncaughtExceptionHandler GetUncaughtExceptionHandler();
// Installs the handler called with an exception nobody caught, before the process ends.
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);
// What the process does with an exception nobody caught: calls the handler, then aborts.
[[noreturn]] void TerminateWithUncaughtException(Exception* exception);

// ---- Assertions and log --------------------------------------------------------------

// The platform's assertion handler as the shell uses it: prints "Assertion failure: "
// and the fixed text of the failed condition on standard error and continues.
void ReportAssertionFailure(const char* text, const char* file, int line);
#define TALVO_SHELL_ASSERT(condition, text)                                                                     \
    do                                                                                                          \
    {                                                                                                           \
        if (!(condition))                                                                                       \
            ::uikit::ReportAssertionFailure(text, __FILE__, __LINE__);                                          \
    } while (0)
// Tests watch assertion failures (null stops watching).
void SetAssertionObserver(std::function<void(const std::string& text)> observer);

// The device log: the formatted line on standard error (a newline added when missing).
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
// Tests take the log lines (null gives them back to standard error).
void SetLogSink(std::function<void(const std::string& line)> sink);

// ---- Values --------------------------------------------------------------------------

// Keys in order of first insertion; a key set again keeps its place.
class Dictionary : public Object
{
    UIKIT_OBJECT_CLASS(Dictionary)
public:
    void Set(std::string key, Ref<Object> value);
    Object* Get(std::string_view key) const;
    template <class T>
    const T* GetValue(std::string_view key) const
    {
        return Unbox<T>(Get(key));
    }
    size_t Count() const { return m_Entries.size(); }
    const std::vector<std::pair<std::string, Ref<Object>>>& Entries() const { return m_Entries; }

private:
    std::vector<std::pair<std::string, Ref<Object>>> m_Entries;
};

class Error : public Object
{
    UIKIT_OBJECT_CLASS(Error)
public:
    Error() = default;
    Error(std::string domain, int64_t code, std::string localizedDescription)
        : m_Domain(std::move(domain)), m_Code(code), m_Description(std::move(localizedDescription))
    {
    }
    const std::string& Domain() const { return m_Domain; }
    int64_t Code() const { return m_Code; }
    const std::string& LocalizedDescription() const { return m_Description; }
    // Why it failed, when the error says (empty otherwise).
    const std::string& LocalizedFailureReason() const { return m_FailureReason; }
    void SetLocalizedFailureReason(std::string reason) { m_FailureReason = std::move(reason); }

private:
    std::string m_Domain;
    int64_t m_Code = 0;
    std::string m_Description;
    std::string m_FailureReason;
};

class UUID : public Object
{
    UIKIT_OBJECT_CLASS(UUID)
public:
    UUID() = default;
    explicit UUID(const uint8_t bytes[16]);
    // Null for a text that is not 8-4-4-4-12 hexadecimal digits.
    static Ref<UUID> FromString(std::string_view text);
    // Upper-case 8-4-4-4-12 hexadecimal text.
    std::string UUIDString() const;
    const uint8_t* Bytes() const { return m_Bytes; }

private:
    uint8_t m_Bytes[16] = {};
};

// An address as the shell hands it around: the text and its parts (RFC 3986 generic
// syntax: scheme ":" ["//" authority] path ["?" query] ["#" fragment], authority
// [user [":" password] "@"] host [":" port]).
class URL : public Object
{
    UIKIT_OBJECT_CLASS(URL)
public:
    URL() = default;
    // Null for a text that is not an absolute URL (scheme, then ':'; printable ASCII
    // only, at most kMaxURLLength bytes) or whose port is not a number up to 65535.
    static Ref<URL> FromString(std::string_view text);
    // A reference (absolute, or relative such as "/b?c" or "../d") resolved against base
    // as RFC 3986 section 5 says; null when it cannot be made a valid absolute URL.
    static Ref<URL> FromString(std::string_view text, const URL* base);

    const std::string& AbsoluteString() const { return m_Text; }
    const std::string& Scheme() const { return m_Scheme; }
    // The parts as written (percent-encoding kept), except user and password, which are
    // percent-decoded. A part that is absent is nullopt; one that is present may be empty.
    bool HasAuthority() const { return m_HasAuthority; }
    const std::optional<std::string>& User() const { return m_User; }
    const std::optional<std::string>& Password() const { return m_Password; }
    // As written; an IPv6 address keeps its brackets.
    const std::string& Host() const { return m_Host; }
    const std::optional<int32_t>& Port() const { return m_Port; }
    // The path without the parameter string (";..." in its last segment).
    std::string Path() const { return m_Path.substr(0, m_ParameterStart); }
    // The parameter string after its ';', nullopt when the last segment has none.
    std::optional<std::string> ParameterString() const;
    const std::optional<std::string>& Query() const { return m_Query; }
    const std::optional<std::string>& Fragment() const { return m_Fragment; }
    // The scheme is "file", in any case.
    bool IsFileURL() const;
    // Path() percent-decoded (the file a file URL names); may hold any byte, NUL too.
    std::string DecodedPath() const;

private:
    bool Parse(std::string_view text);

    std::string m_Text;
    std::string m_Scheme;
    bool m_HasAuthority = false;
    std::string m_Authority; // raw, for resolving references
    std::optional<std::string> m_User;
    std::optional<std::string> m_Password;
    std::string m_Host;
    std::optional<int32_t> m_Port;
    std::string m_Path; // with the parameter string
    size_t m_ParameterStart = std::string::npos;
    std::optional<std::string> m_Query;
    std::optional<std::string> m_Fragment;
};
constexpr size_t kMaxURLLength = 8192;
// The URL rule of FromString.
bool IsValidURLText(std::string_view text);
// %XX sequences decoded; a '%' not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);

// The domain of URL-loading errors and its code for an address that cannot be loaded.
extern const char* const kURLErrorDomain;
constexpr int64_t kURLErrorUnsupportedURL = -1002;
extern const char* const kUnsupportedURLDescription;

// ---- Notifications -------------------------------------------------------------------

class Notification : public Object
{
    UIKIT_OBJECT_CLASS(Notification)
public:
    Notification() = default;
    Notification(std::string name, Ref<Object> object, Ref<Object> userInfo)
        : m_Name(std::move(name)), m_Object(std::move(object)), m_UserInfo(std::move(userInfo))
    {
    }
    const std::string& Name() const { return m_Name; }
    Object* GetObject() const { return m_Object.Get(); }
    // Usually a Dictionary; the shell also passes records of its own.
    Object* UserInfo() const { return m_UserInfo.Get(); }
    const Dictionary* UserInfoDictionary() const { return dynamic_cast<const Dictionary*>(m_UserInfo.Get()); }

private:
    std::string m_Name;
    Ref<Object> m_Object;
    Ref<Object> m_UserInfo;
};

// Observers are not retained: an observer removes itself before it goes away.
class NotificationCenter : public Object
{
    UIKIT_OBJECT_CLASS(NotificationCenter)
public:
    static NotificationCenter& Default();

    // The observer gets selector(Notification*) for notifications of that name (empty:
    // any name) from that sender (null: any sender).
    void AddObserver(Object* observer, std::string_view selector, std::string_view name, const Object* sender);
    // A block observer; the answer is the token that RemoveObserver takes.
    Ref<Object> AddObserverForName(std::string_view name, const Object* sender,
                                   std::function<void(Notification*)> block);
    void RemoveObserver(const Object* observer);
    void RemoveObserver(const Object* observer, std::string_view name, const Object* sender);

    void Post(const Ref<Notification>& notification);
    void Post(std::string_view name, Object* sender, Object* userInfo = nullptr);

    // Number of registrations of an observer (tests).
    size_t RegistrationCount(const Object* observer) const;

private:
    struct Registration
    {
        uint64_t id;
        const Object* observer;
        std::string selector;
        std::string name;
        const Object* sender;
        std::function<void(Notification*)> block;
    };
    mutable std::recursive_mutex m_Mutex;
    std::vector<Registration> m_Registrations;
    uint64_t m_NextId = 1;
};

// ---- Frameworks ----------------------------------------------------------------------

// Frameworks a device may lack; the shell finds them by bundle path and class name at
// run time. All absent by default here, so the shell takes its fallback paths.
enum class Framework
{
    kMetal,
    kAVKit,
    kGameController,
    kAdSupport,
};
extern const char* const kMetalFrameworkPath;          // "/System/Library/Frameworks/Metal.framework"
extern const char* const kAVKitFrameworkPath;          // "/System/Library/Frameworks/AVKit.framework"
extern const char* const kGameControllerFrameworkPath; // "/System/Library/Frameworks/GameController.framework"
extern const char* const kAdSupportFrameworkPath;      // "/System/Library/Frameworks/AdSupport.framework"
extern const char* const kQuartzCoreFrameworkPath;     // always there
void SetFrameworkAvailable(Framework framework, bool available);
bool IsFrameworkAvailable(Framework framework);
// True for the path of an available framework (or QuartzCore, UIKit, Foundation).
bool IsFrameworkPathAvailable(std::string_view path);

// A function of a framework looked up by name in the running program (null when the
// name is unknown or its framework absent). Framework layers register their functions.
void RegisterFrameworkFunction(Framework framework, std::string_view name, void* function);
void* LookUpFrameworkFunction(std::string_view name);

// Defines the layer's own classes, so that lookups by name find them.
void EnsureBuiltInClassesRegistered();
} // namespace uikit
