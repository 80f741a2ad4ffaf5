#pragma once

#include <cstdint>
#include <vector>

#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/UIKit.h"

// The location manager the shell starts, with scripted fixes, headings and errors.
// Main thread only: fixes reach the delegates of the managers whose updates run, by
// selector:
//   "locationManager:didUpdateLocations:"  void(LocationManager*, const std::vector<Ref<Location>>&)
//   "locationManager:didUpdateHeading:"    void(LocationManager*, Heading*)
//   "locationManager:didFailWithError:"    void(LocationManager*, uikit::Error*)
namespace corelocation
{
constexpr double kLocationAccuracyBest = -1;
constexpr double kLocationAccuracyKilometer = 1000;
constexpr double kDistanceFilterNone = -1;
extern const char* const kLocationErrorDomain; // "kCLErrorDomain"
constexpr int64_t kLocationErrorUnknown = 0;
constexpr int64_t kLocationErrorDenied = 1;

class Location : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Location)
public:
    Location() = default;
    Location(double latitude, double longitude, double altitude, double horizontalAccuracy, double verticalAccuracy,
             double timestamp)
        : m_Latitude(latitude), m_Longitude(longitude), m_Altitude(altitude),
          m_HorizontalAccuracy(horizontalAccuracy), m_VerticalAccuracy(verticalAccuracy), m_Timestamp(timestamp)
    {
    }
    double Latitude() const { return m_Latitude; }
    double Longitude() const { return m_Longitude; }
    double Altitude() const { return m_Altitude; }
    double HorizontalAccuracy() const { return m_HorizontalAccuracy; }
    double VerticalAccuracy() const { return m_VerticalAccuracy; }
    // Seconds since 1970.
    double Timestamp() const { return m_Timestamp; }

private:
    double m_Latitude = 0, m_Longitude = 0, m_Altitude = 0;
    double m_HorizontalAccuracy = 0, m_VerticalAccuracy = 0;
    double m_Timestamp = 0;
};

class Heading : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Heading)
public:
    Heading() = default;
    Heading(double magnetic, double trueHeading, double x, double y, double z, double timestamp)
        : m_Magnetic(magnetic), m_True(trueHeading), m_X(x), m_Y(y), m_Z(z), m_Timestamp(timestamp)
    {
    }
    double MagneticHeading() const { return m_Magnetic; }
    double TrueHeading() const { return m_True; }
    // The raw magnetometer reading, microtesla.
    double X() const { return m_X; }
    double Y() const { return m_Y; }
    double Z() const { return m_Z; }
    double Timestamp() const { return m_Timestamp; }

private:
    double m_Magnetic = 0, m_True = 0, m_X = 0, m_Y = 0, m_Z = 0, m_Timestamp = 0;
};

class LocationManager : public uikit::Object
{
    UIKIT_OBJECT_CLASS(LocationManager)
public:
    LocationManager();
    ~LocationManager() override;

    // Not retained.
    uikit::Object* Delegate() const { return m_Delegate; }
    void SetDelegate(uikit::Object* delegate) { m_Delegate = delegate; }
    double DesiredAccuracy() const { return m_DesiredAccuracy; }
    void SetDesiredAccuracy(double metres) { m_DesiredAccuracy = metres; }
    double DistanceFilter() const { return m_DistanceFilter; }
    void SetDistanceFilter(double metres) { m_DistanceFilter = metres; }

    // Asks the user once; the answer is the one SetAuthorizationAnswer scripted.
    void RequestWhenInUseAuthorization();
    // A refused user gets the denied error instead of updates.
    void StartUpdatingLocation();
    void StopUpdatingLocation() { m_UpdatingLocation = false; }
    bool IsUpdatingLocation() const { return m_UpdatingLocation; }
    void StartUpdatingHeading() { m_UpdatingHeading = true; }
    void StopUpdatingHeading() { m_UpdatingHeading = false; }
    bool IsUpdatingHeading() const { return m_UpdatingHeading; }

private:
    uikit::Object* m_Delegate = nullptr;
    double m_DesiredAccuracy = kLocationAccuracyBest;
    double m_DistanceFilter = kDistanceFilterNone;
    bool m_UpdatingLocation = false;
    bool m_UpdatingHeading = false;
};

// ---- The device, as hosts and tests script it ----------------------------------------

// Whether the user allows location when asked (default yes).
void SetAuthorizationAnswer(bool allowed);
// How often the user was asked (tests).
int AuthorizationRequestCount();
// A fix reaches every manager updating location, a heading every manager updating heading,
// an error every manager updating either.
void DeliverLocation(Location* location);
void DeliverHeading(Heading* heading);
void DeliverError(uikit::Error* error);
// A host's sensor reading (time stamps: seconds since 1970); false when it is no location
// or heading reading.
bool DeliverHostSensorEvent(const uikit::SensorEvent& event);
void ResetForTesting();
} // namespace corelocation
