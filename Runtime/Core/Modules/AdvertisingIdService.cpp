/*
 * Keeps one advertising identifier with its tracking flag and error text, and hands it to
 * listeners that each wait for one answer. A request queues its listener, then either reuses a
 * fresh value or runs the installed fetcher; a value available at once is delivered before the
 * request returns, otherwise delivery waits for FetchCompleted. One mutex guards all of this state
 * and is taken again by nested calls on the same thread, so it has to be re-entrant.
 */
#include "Runtime/Core/Modules/AdvertisingIdService.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Threads/Time.h"

const char kZeroAdvertisingIdentifier[] = "00000000-0000-0000-0000-000000000000";

namespace
{
bool FetchWithoutAdvertisingIdentifier(AdvertisingIdService& service)
{
    // Runs inside RequestAdvertisingIdentifier, which already holds the mutex that SetIdentifier
    // locks again.
    service.SetIdentifier(kZeroAdvertisingIdentifier, false);
    return true;
}

LazyStaticHolder<AdvertisingIdService> g_AdvertisingIdService(kMemManager, 16, kLazyStaticCreateAtInit, 0, "Core",
                                                              "AdvertisingIdService");
} // namespace

AdvertisingIdService& GetAdvertisingIdService()
{
    return *g_AdvertisingIdService.Get();
}

AdvertisingIdService::AdvertisingIdService()
    : m_TrackingEnabled(false), m_FetchTime(0.0), m_Fresh(false), m_State(0), m_Listeners(kMemDefault),
      m_Fetcher(&FetchWithoutAdvertisingIdentifier), m_Clock(&GetTimeSinceStartup)
{
}

void AdvertisingIdService::SetFetcher(Fetcher fetcher)
{
    Mutex::AutoLock lock(m_Mutex);
    // Null restores the default, so the request can call m_Fetcher without a check.
    m_Fetcher = fetcher != nullptr ? fetcher : &FetchWithoutAdvertisingIdentifier;
}

void AdvertisingIdService::SetClock(Clock clock)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Clock = clock != nullptr ? clock : &GetTimeSinceStartup;
}

void AdvertisingIdService::SetIdentifier(const char* identifier, bool trackingEnabled)
{
    Mutex::AutoLock lock(m_Mutex);
    // Null is stored as empty text, so listeners get a valid string from c_str().
    m_Identifier = identifier != nullptr ? identifier : "";
    m_TrackingEnabled = trackingEnabled;
}

void AdvertisingIdService::SetErrorText(const char* errorText)
{
    Mutex::AutoLock lock(m_Mutex);
    m_ErrorText = errorText != nullptr ? errorText : "";
}

size_t AdvertisingIdService::GetWaitingListenerCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Listeners.size();
}

bool AdvertisingIdService::RequestAdvertisingIdentifier(IAdsIdListener* listener)
{
    Mutex::AutoLock lock(m_Mutex);
    // A null listener still refreshes the value and releases those already waiting.
    if (listener != nullptr)
        m_Listeners.push_back(listener);

    bool available = false;
    // The limit is inclusive: a value fetched at 10.0 is reused at 130.0 and fetched again at
    // 130.5.
    if (m_Fresh && m_Clock() - m_FetchTime <= kFreshSeconds)
    {
        available = true;
    }
    else
    {
        // Cleared before the fetch, so a fetcher that answers false leaves no old value counted as
        // fresh.
        m_Fresh = false;
        available = m_Fetcher(*this);
        if (available)
        {
            // Read after the fetcher returns, so the time spent fetching does not use up the fresh
            // period.
            m_FetchTime = m_Clock();
            m_Fresh = true;
        }
    }
    if (available)
        NotifyListeners();
    return m_State != 1;
}

void AdvertisingIdService::CancelRequest(IAdsIdListener* listener)
{
    Mutex::AutoLock lock(m_Mutex);
    // Removes one entry only; a listener queued twice stays queued once. An unknown listener is
    // ignored.
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it != m_Listeners.end())
        m_Listeners.erase(it);
}

void AdvertisingIdService::FetchCompleted(const char* identifier, bool trackingEnabled, const char* errorText)
{
    // Held across the whole update, so no other thread can see the new identifier with the old
    // error text or fetch time.
    Mutex::AutoLock lock(m_Mutex);
    SetIdentifier(identifier, trackingEnabled);
    SetErrorText(errorText);
    m_FetchTime = m_Clock();
    // A failed fetch is reported but not held: the next request tries again.
    m_Fresh = errorText == nullptr || errorText[0] == 0;
    NotifyListeners();
}

void AdvertisingIdService::NotifyListeners()
{
    Mutex::AutoLock lock(m_Mutex);
    // The list is emptied before anyone is told: a listener that asks again from inside its
    // callback registers into the new, empty list and so waits for the next value instead
    // of being wiped out together with the listeners just told.
    dynamic_array<IAdsIdListener*> told(kMemDefault);
    told.swap(m_Listeners);
    // Copies: a listener may replace the value from inside its callback.
    const EngineString identifier = m_Identifier;
    const EngineString errorText = m_ErrorText;
    const bool tracking = m_TrackingEnabled;
    for (IAdsIdListener* listener : told)
        listener->AdvertisingIdentifierReceived(identifier.c_str(), tracking, errorText.c_str());
}
