/*
 * Runs scripted fixes, headings, errors and host sensor readings through location managers and
 * checks what their delegates were told. Tests attach a RecordingDelegate to a LocationManager,
 * start updates, call the free Deliver functions and then read the delegate's log. The user's
 * answer and the request count are set and read through free functions, not through a manager, so
 * the fixture resets that state around every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CoreLocation/CoreLocation.h"

using namespace corelocation;

namespace
{
// A delegate recording what its manager tells it.
class RecordingDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(RecordingDelegate)
public:
    // One entry per delegate call, in order of arrival, so a test can check the sequence as well
    // as the number.
    std::vector<std::string> calls;
    // Replaced on each call, not appended to. The references keep the fixes alive after the
    // temporary that delivered them is gone.
    std::vector<uikit::Ref<Location>> lastLocations;
    uikit::Ref<Heading> lastHeading;
    // -1 stands for no error so far, or a null one; 0 would not do, since kLocationErrorUnknown is
    // 0.
    int64_t lastErrorCode = -1;

    void DidUpdateLocations(LocationManager*, const std::vector<uikit::Ref<Location>>& locations)
    {
        calls.push_back("locations");
        lastLocations = locations;
    }
    void DidUpdateHeading(LocationManager*, Heading* heading)
    {
        calls.push_back("heading");
        lastHeading = uikit::Ref<Heading>(heading);
    }
    void DidFail(LocationManager*, uikit::Error* error)
    {
        calls.push_back("error");
        lastErrorCode = error != nullptr ? error->Code() : -1;
    }
};

uikit::Class& RecordingDelegate::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "CoreLocationTestsDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<RecordingDelegate>(),
        [](uikit::Class::Definition& d)
        {
            // Delivery finds these methods by selector, so the strings must match the ones listed
            // in CoreLocation.h exactly.
            d.Method("locationManager:didUpdateLocations:", &RecordingDelegate::DidUpdateLocations);
            d.Method("locationManager:didUpdateHeading:", &RecordingDelegate::DidUpdateHeading);
            d.Method("locationManager:didFailWithError:", &RecordingDelegate::DidFail);
        });
    return cls;
}

class CoreLocationTest : public ::testing::Test
{
protected:
    // Runs before the test too, so a scripted refusal or a request count from elsewhere cannot
    // leak in.
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }
};
} // namespace

TEST_F(CoreLocationTest, FixesReachOnlyManagersThatUpdate)
{
    // Delegates are declared before the managers and so destroyed after them: a manager does not
    // retain its delegate and must not outlive it.
    uikit::Ref<RecordingDelegate> updating = uikit::New<RecordingDelegate>();
    uikit::Ref<RecordingDelegate> idle = uikit::New<RecordingDelegate>();
    uikit::Ref<LocationManager> a = uikit::New<LocationManager>();
    uikit::Ref<LocationManager> b = uikit::New<LocationManager>();
    a->SetDelegate(updating.Get());
    b->SetDelegate(idle.Get());
    EXPECT_DOUBLE_EQ(a->DesiredAccuracy(), kLocationAccuracyBest);
    a->StartUpdatingLocation();

    DeliverLocation(uikit::New<Location>(60.17, 24.94, 12, 5, 8, 1.5e9).Get());
    ASSERT_EQ(updating->calls, std::vector<std::string>{"locations"});
    ASSERT_EQ(updating->lastLocations.size(), 1u);
    EXPECT_DOUBLE_EQ(updating->lastLocations[0]->Latitude(), 60.17);
    EXPECT_DOUBLE_EQ(updating->lastLocations[0]->VerticalAccuracy(), 8);
    EXPECT_TRUE(idle->calls.empty());

    // Headings need heading updates; errors reach any manager that updates.
    DeliverHeading(uikit::New<Heading>(10, 12, 1, 2, 3, 1.5e9).Get());
    // Still 1: only location updates run so far, so the heading was dropped rather than kept for
    // later.
    EXPECT_EQ(updating->calls.size(), 1u);
    a->StartUpdatingHeading();
    DeliverHeading(uikit::New<Heading>(10, 12, 1, 2, 3, 1.5e9).Get());
    ASSERT_TRUE(updating->lastHeading);
    EXPECT_DOUBLE_EQ(updating->lastHeading->TrueHeading(), 12);
    // Manager a now updates both location and heading, yet the error must arrive once, not once
    // per kind.
    DeliverError(uikit::New<uikit::Error>(kLocationErrorDomain, kLocationErrorUnknown, "lost").Get());
    EXPECT_EQ(updating->calls, (std::vector<std::string>{"locations", "heading", "error"}));
    EXPECT_TRUE(idle->calls.empty());

    a->StopUpdatingLocation();
    a->StopUpdatingHeading();
    DeliverLocation(uikit::New<Location>().Get());
    // The count stays at the three earlier calls: locations, heading, error.
    EXPECT_EQ(updating->calls.size(), 3u);
}

TEST_F(CoreLocationTest, RefusedUserGetsTheDeniedError)
{
    uikit::Ref<RecordingDelegate> delegate = uikit::New<RecordingDelegate>();
    uikit::Ref<LocationManager> manager = uikit::New<LocationManager>();
    manager->SetDelegate(delegate.Get());
    // Scripted before the request, which takes its answer from here.
    SetAuthorizationAnswer(false);
    EXPECT_TRUE(manager->RespondsToSelector("requestWhenInUseAuthorization"));
    manager->RequestWhenInUseAuthorization();
    EXPECT_EQ(AuthorizationRequestCount(), 1);
    manager->StartUpdatingLocation();
    EXPECT_FALSE(manager->IsUpdatingLocation());
    // The error has already arrived when StartUpdatingLocation returns, and request and start
    // together produce just one.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"error"});
    EXPECT_EQ(delegate->lastErrorCode, kLocationErrorDenied);
}

TEST_F(CoreLocationTest, HostReadingsBecomeFixesAndHeadings)
{
    uikit::Ref<RecordingDelegate> delegate = uikit::New<RecordingDelegate>();
    uikit::Ref<LocationManager> manager = uikit::New<LocationManager>();
    manager->SetDelegate(delegate.Get());
    manager->StartUpdatingLocation();
    manager->StartUpdatingHeading();

    uikit::SensorEvent fix;
    fix.kind = uikit::SensorEvent::kLocation;
    // Distinct values expose swapped slots: longitude must come from index 1 (2) and horizontal
    // accuracy from index 3 (4).
    const double values[5] = {1, 2, 3, 4, 5};
    std::copy(values, values + 5, fix.values);
    fix.count = 5;
    EXPECT_TRUE(DeliverHostSensorEvent(fix));
    ASSERT_EQ(delegate->lastLocations.size(), 1u);
    const Location& location = *delegate->lastLocations[0];
    EXPECT_DOUBLE_EQ(location.Longitude(), 2);
    EXPECT_DOUBLE_EQ(location.HorizontalAccuracy(), 4);
    // The test sets no time on the event. 1.0e9 seconds falls in 2001, so a clock counting from
    // startup would fail here.
    EXPECT_GT(location.Timestamp(), 1.0e9) << "seconds since 1970";

    uikit::SensorEvent heading;
    heading.kind = uikit::SensorEvent::kHeading;
    heading.values[0] = 275;
    // One value is enough for a heading; it becomes the magnetic one.
    heading.count = 1;
    EXPECT_TRUE(DeliverHostSensorEvent(heading));
    ASSERT_TRUE(delegate->lastHeading);
    EXPECT_DOUBLE_EQ(delegate->lastHeading->MagneticHeading(), 275);

    uikit::SensorEvent motion;
    motion.kind = uikit::SensorEvent::kGyro;
    // Refused by its kind, even though the manager is updating both location and heading.
    EXPECT_FALSE(DeliverHostSensorEvent(motion));
}
