/*
 * Delivers location, heading and error events to the delegates of live location managers. Each
 * manager enters a shared list on construction and leaves it on destruction; a delivery picks
 * managers from that list by their update flags and calls their delegates by selector. Host sensor
 * events are first turned into Location or Heading objects, then take the same path. A global
 * authorization answer decides whether starting location updates succeeds or reports an error, so
 * it has to be set before the start.
 */
#include "Platform/CoreLocation/CoreLocation.h"

#include <algorithm>
#include <chrono>

namespace corelocation
{
const char* const kLocationErrorDomain = "kCLErrorDomain";

namespace
{
std::vector<LocationManager*>& Managers()
{
    // Allocated once and never deleted, so a manager destroyed during static destruction can still
    // remove itself from the list.
    static std::vector<LocationManager*>* managers = new std::vector<LocationManager*>();
    return *managers;
}

bool gAuthorizationAllowed = true;
int gAuthorizationRequests = 0;

// Managers of the moment, kept alive while their delegates run (a delegate may release
// its manager).
template <class Wanted>
std::vector<uikit::Ref<LocationManager>> ManagersWhere(Wanted wanted)
{
    // Delegates run over this copy, not the live list, because creating or destroying a manager
    // inside a callback changes the list and would invalidate an iteration over it. The filter is
    // applied once, here, so a manager stopped by an earlier delegate in the same round is still
    // told.
    std::vector<uikit::Ref<LocationManager>> out;
    for (LocationManager* manager : Managers())
        if (wanted(*manager))
            out.emplace_back(manager);
    return out;
}

template <class Signature, class... Args>
void TellDelegate(LocationManager& manager, const char* selector, Args&&... args)
{
    uikit::Object* delegate = manager.Delegate();
    // Delegate methods are optional: without a delegate, or without this selector, the event is
    // dropped silently. Signature is spelled out by the caller and must match the delegate's
    // method.
    if (delegate != nullptr && delegate->RespondsToSelector(selector))
        uikit::Send<Signature>(delegate, selector, &manager, std::forward<Args>(args)...);
}

// A fix's date is the calendar's, as on a device (also on a stepped run).
double SecondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

uikit::Class& Location::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CLLocation", &uikit::Object::StaticClass(), uikit::FactoryFor<Location>(), nullptr);
    return cls;
}

uikit::Class& Heading::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CLHeading", &uikit::Object::StaticClass(), uikit::FactoryFor<Heading>(), nullptr);
    return cls;
}

uikit::Class& LocationManager::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "CLLocationManager", &uikit::Object::StaticClass(), uikit::FactoryFor<LocationManager>(),
        [](uikit::Class::Definition& d)
        {
            d.Method("requestWhenInUseAuthorization", &LocationManager::RequestWhenInUseAuthorization);
            d.Method("startUpdatingLocation", &LocationManager::StartUpdatingLocation);
            d.Method("stopUpdatingLocation", &LocationManager::StopUpdatingLocation);
            d.Method("startUpdatingHeading", &LocationManager::StartUpdatingHeading);
            d.Method("stopUpdatingHeading", &LocationManager::StopUpdatingHeading);
        });
    return cls;
}

LocationManager::LocationManager()
{
    // The list holds plain pointers and does not keep managers alive, so the destructor has to
    // take this one out again.
    Managers().push_back(this);
}

LocationManager::~LocationManager()
{
    Managers().erase(std::remove(Managers().begin(), Managers().end(), this), Managers().end());
}

void LocationManager::RequestWhenInUseAuthorization()
{
    // Just counts the request; the answer stays as set and no delegate is called.
    ++gAuthorizationRequests;
}

void LocationManager::StartUpdatingLocation()
{
    // The answer is read only at this point. Changing it to denied later does not stop a manager
    // that is already updating.
    if (gAuthorizationAllowed)
    {
        m_UpdatingLocation = true;
        return;
    }
    // The delegate may release the last reference to this manager during the error callback; keep
    // holds it until the call has returned.
    uikit::Ref<LocationManager> keep(this);
    uikit::Ref<uikit::Error> error =
        uikit::New<uikit::Error>(kLocationErrorDomain, kLocationErrorDenied, "The user denied location services.");
    TellDelegate<void(LocationManager*, uikit::Error*)>(*this, "locationManager:didFailWithError:", error.Get());
}

void SetAuthorizationAnswer(bool allowed)
{
    gAuthorizationAllowed = allowed;
}

int AuthorizationRequestCount()
{
    return gAuthorizationRequests;
}

void DeliverLocation(Location* location)
{
    if (location == nullptr)
        return;
    // The delegate method takes a list, so the single location is wrapped in a vector of one,
    // shared by all managers in this delivery.
    const std::vector<uikit::Ref<Location>> locations{uikit::Ref<Location>(location)};
    for (const uikit::Ref<LocationManager>& manager :
         ManagersWhere([](const LocationManager& m) { return m.IsUpdatingLocation(); }))
        TellDelegate<void(LocationManager*, const std::vector<uikit::Ref<Location>>&)>(
            *manager, "locationManager:didUpdateLocations:", locations);
}

void DeliverHeading(Heading* heading)
{
    if (heading == nullptr)
        return;
    for (const uikit::Ref<LocationManager>& manager :
         ManagersWhere([](const LocationManager& m) { return m.IsUpdatingHeading(); }))
        TellDelegate<void(LocationManager*, Heading*)>(*manager, "locationManager:didUpdateHeading:", heading);
}

void DeliverError(uikit::Error* error)
{
    // One filter covers both kinds of updates, so a manager receiving location and heading gets
    // the error once.
    for (const uikit::Ref<LocationManager>& manager : ManagersWhere(
             [](const LocationManager& m) { return m.IsUpdatingLocation() || m.IsUpdatingHeading(); }))
        TellDelegate<void(LocationManager*, uikit::Error*)>(*manager, "locationManager:didFailWithError:", error);
}

bool DeliverHostSensorEvent(const uikit::SensorEvent& event)
{
    const double* v = event.values;
    if (event.kind == uikit::SensorEvent::kLocation)
    {
        // The temporary reference returned by New lives until the end of this statement, which
        // keeps the location alive for the whole delivery.
        DeliverLocation(uikit::New<Location>(v[0], v[1], v[2], v[3], v[4], SecondsSince1970()).Get());
        return true;
    }
    if (event.kind == uikit::SensorEvent::kHeading)
    {
        // The script gives the magnetic heading; true north is taken as magnetic north.
        DeliverHeading(uikit::New<Heading>(v[0], v[0], 0, 0, 0, SecondsSince1970()).Get());
        return true;
    }
    // Any other kind of event is left untouched, and false tells the caller so. True means the
    // kind was recognized, even if no manager was listening.
    return false;
}

void ResetForTesting()
{
    // Restores the authorization state only; existing managers stay listed and keep their update
    // flags.
    gAuthorizationAllowed = true;
    gAuthorizationRequests = 0;
}
} // namespace corelocation
