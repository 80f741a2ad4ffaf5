#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

// Told the advertising identifier once, after it asked for it.
class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() = default;
    virtual void AdvertisingIdentifierReceived(const char* identifier, bool trackingEnabled, const char* errorText) = 0;
};

// Holds the advertising identifier and the one-shot listeners waiting for it. The platform
// layer installs the fetcher; this platform has no advertising identifier, so the default
// answers at once with the all-zero identifier and tracking off.
class AdvertisingIdService
{
public:
    // A value fetched within this many seconds is used without a new fetch.
    static constexpr double kFreshSeconds = 120.0;

    // Fills identifier and tracking flag (and the error text on failure); returns whether
    // the value is available now. When it is not, the platform calls
    // FetchCompleted later, from any thread.
    typedef bool (*Fetcher)(AdvertisingIdService& service);
    // Seconds since start-up; replaceable so that freshness can be tested.
    typedef double (*Clock)();

    AdvertisingIdService();

    // Registers the listener and tells every waiting listener once the value is there.
    // Returns false only while the state is 1.
    bool RequestAdvertisingIdentifier(IAdsIdListener* listener);
    // Drops a listener that has not been told yet (for listeners that go away first).
    void CancelRequest(IAdsIdListener* listener);
    // The platform's asynchronous fetch finished: store the value and tell the listeners.
    // A value with an error text is not held, so the next request fetches again.
    void FetchCompleted(const char* identifier, bool trackingEnabled, const char* errorText);

    void SetFetcher(Fetcher fetcher);
    void SetClock(Clock clock);

    void SetIdentifier(const char* identifier, bool trackingEnabled);
    void SetErrorText(const char* errorText);
    size_t GetWaitingListenerCount() const;
    int32_t GetState() const { return m_State; }

private:
    void NotifyListeners();

    EngineString m_Identifier;
    bool m_TrackingEnabled;
    EngineString m_ErrorText;
    double m_FetchTime;
    bool m_Fresh;
    int32_t m_State;
    dynamic_array<IAdsIdListener*> m_Listeners;
    mutable Mutex m_Mutex;
    Fetcher m_Fetcher;
    Clock m_Clock;
};

// The process-wide handler.
AdvertisingIdService& GetAdvertisingIdService();

// The identifier reported where the platform has none.
extern const char kZeroAdvertisingIdentifier[];
