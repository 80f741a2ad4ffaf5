/*
 * Checks the motion manager by scripting the device's sensors with the free Inject functions and
 * observing what managers report. Accelerometer samples are pushed to a handler on an operation
 * queue, so those tests wait for the queue to drain before they read what the handler recorded.
 * Gyroscope and device-motion readings are polled on the test's own thread and need no wait.
 * Sensor state lies outside the managers, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/CoreMotion/CoreMotion.h"

using namespace coremotion;

namespace
{
class CoreMotionTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }
};

// Filled by the handler on a queue worker and read by the test thread, hence the mutex. The
// handler appends to the three vectors under one lock, so index i describes the same delivery in
// each.
struct Received
{
    std::mutex mutex;
    std::vector<AccelerometerData> samples;
    std::vector<uikit::OperationQueue*> queues;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST_F(CoreMotionTest, AccelerometerSamplesArriveOnTheQueueGivenAtStart)
{
    uikit::Ref<uikit::OperationQueue> queue = uikit::New<uikit::OperationQueue>();
    queue->SetMaxConcurrentOperationCount(1); // in order, as the shell's queue
    uikit::Ref<MotionManager> manager = uikit::New<MotionManager>();
    Received received;
    manager->StartAccelerometerUpdatesToQueue(queue.Get(),
                                              [&received](const AccelerometerData* data, uikit::Error* error)
                                              {
                                                  std::lock_guard<std::mutex> lock(received.mutex);
                                                  EXPECT_EQ(error, nullptr);
                                                  received.samples.push_back(*data);
                                                  received.queues.push_back(uikit::OperationQueue::Current());
                                                  received.threads.push_back(std::this_thread::get_id());
                                              });
    ASSERT_TRUE(manager->IsAccelerometerActive());
    InjectAcceleration({0.5, -1, 0.25}, 12.5);
    InjectAcceleration({1, 2, 3}, 12.6);
    // The handler holds a reference to a local of this test, so the queue has to be drained before
    // the checks and before that local goes away.
    queue->WaitUntilAllOperationsAreFinished();

    std::lock_guard<std::mutex> lock(received.mutex);
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(received.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(received.samples[0].acceleration.y, -1);
    EXPECT_DOUBLE_EQ(received.samples[0].timestamp, 12.5);
    EXPECT_DOUBLE_EQ(received.samples[1].acceleration.z, 3);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(received.queues[i], queue.Get());
        // A handler called directly inside InjectAcceleration would record the test's own thread
        // and fail here.
        EXPECT_NE(received.threads[i], std::this_thread::get_id());
    }
}

TEST_F(CoreMotionTest, StoppedOrUnavailableSensorsDeliverNothing)
{
    uikit::Ref<uikit::OperationQueue> queue = uikit::New<uikit::OperationQueue>();
    std::atomic<int> calls{0};
    auto count = [&calls](const AccelerometerData*, uikit::Error*) { ++calls; };

    uikit::Ref<MotionManager> stopped = uikit::New<MotionManager>();
    stopped->StartAccelerometerUpdatesToQueue(queue.Get(), count);
    stopped->StopAccelerometerUpdates();
    EXPECT_FALSE(stopped->IsAccelerometerActive());

    // Switched off after the first manager has started, so that its start is not refused for want
    // of a sensor.
    SetSensorsAvailable(false, false, false);
    uikit::Ref<MotionManager> absent = uikit::New<MotionManager>();
    EXPECT_FALSE(absent->IsAccelerometerAvailable());
    absent->StartAccelerometerUpdatesToQueue(queue.Get(), count);
    absent->StartGyroUpdates();
    absent->StartDeviceMotionUpdates();
    EXPECT_FALSE(absent->IsAccelerometerActive());
    EXPECT_FALSE(absent->IsGyroActive());
    EXPECT_FALSE(absent->IsDeviceMotionActive());

    // One sample tries both managers: they share the counter, so a delivery through either makes
    // it nonzero.
    InjectAcceleration({1, 1, 1}, 1);
    queue->WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(CoreMotionTest, LatestReadingsOnlyWhileTheirUpdatesRun)
{
    uikit::Ref<MotionManager> manager = uikit::New<MotionManager>();
    GyroData gyro;
    DeviceMotion motion;
    // Injected before any updates start. The polls after the start still see this rate, so a
    // manager need not be running when a reading comes in.
    InjectRotationRate({1, 2, 3}, 5);
    EXPECT_FALSE(manager->GyroData(gyro)) << "gyro updates not started";

    manager->StartGyroUpdates();
    manager->StartDeviceMotionUpdates();
    ASSERT_TRUE(manager->GyroData(gyro));
    EXPECT_DOUBLE_EQ(gyro.rotationRate.y, 2);

    // Device motion's pieces come in separately and keep the others.
    InjectGravity({0, -1, 0}, 6);
    InjectUserAcceleration({0.1, 0.2, 0.3}, 6);
    // Not of unit length (0.25 + 0.25 = 0.5): the w of 0.5 expected below holds only if the
    // attitude is passed on without normalising, which would give about 0.707.
    InjectAttitude({0, 0, 0.5, 0.5}, 7);
    ASSERT_TRUE(manager->DeviceMotionData(motion));
    EXPECT_DOUBLE_EQ(motion.rotationRate.z, 3);
    EXPECT_DOUBLE_EQ(motion.gravity.y, -1);
    EXPECT_DOUBLE_EQ(motion.userAcceleration.x, 0.1);
    EXPECT_DOUBLE_EQ(motion.attitude.w, 0.5);
    // The time of the last piece injected, the attitude at 7, although the rate dates from 5 and
    // gravity from 6.
    EXPECT_DOUBLE_EQ(motion.timestamp, 7);

    manager->StopDeviceMotionUpdates();
    EXPECT_FALSE(manager->DeviceMotionData(motion));
}

TEST_F(CoreMotionTest, HostReadingsRouteByKind)
{
    uikit::Ref<MotionManager> manager = uikit::New<MotionManager>();
    manager->StartDeviceMotionUpdates();
    uikit::SensorEvent event;
    event.kind = uikit::SensorEvent::kAttitude;
    event.values[0] = 0.1;
    event.values[3] = 0.9;
    event.count = 4;
    EXPECT_TRUE(DeliverHostSensorEvent(event));
    DeviceMotion motion;
    ASSERT_TRUE(manager->DeviceMotionData(motion));
    EXPECT_DOUBLE_EQ(motion.attitude.x, 0.1);
    EXPECT_DOUBLE_EQ(motion.attitude.w, 0.9);

    // Only the kind differs from the event accepted above, so the refusal comes from the kind and
    // not from the values or count.
    event.kind = uikit::SensorEvent::kLocation;
    EXPECT_FALSE(DeliverHostSensorEvent(event));
    event.kind = uikit::SensorEvent::kHeading;
    EXPECT_FALSE(DeliverHostSensorEvent(event));
}

// A stress test for ThreadSanitizer (the tsan preset runs the Concurrency tests).
using ConcurrencyCoreMotion = CoreMotionTest;

TEST_F(ConcurrencyCoreMotion, SamplesFromAnotherThreadWhileUpdatesStartAndStop)
{
    uikit::Ref<uikit::OperationQueue> queue = uikit::New<uikit::OperationQueue>();
    uikit::Ref<MotionManager> manager = uikit::New<MotionManager>();
    manager->StartGyroUpdates();
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::thread sampler(
        [&stop]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                InjectAcceleration({double(i), 0, 0}, i);
                InjectRotationRate({0, double(i), 0}, i);
            }
        });
    GyroData gyro;
    for (int round = 0; round < 200; ++round)
    {
        manager->StartAccelerometerUpdatesToQueue(queue.Get(),
                                                  [&delivered](const AccelerometerData*, uikit::Error*) { ++delivered; });
        // The result is ignored: the sampler may not have injected its first rate yet, in which
        // case this returns false.
        manager->GyroData(gyro);
        manager->StopAccelerometerUpdates();
    }
    // The order matters: once the sampler is joined nothing more is queued, and only then does the
    // wait leave a final count to compare against.
    stop = true;
    sampler.join();
    queue->WaitUntilAllOperationsAreFinished();
    // Still whole afterwards: a start delivers the next sample.
    const int before = delivered.load();
    manager->StartAccelerometerUpdatesToQueue(queue.Get(),
                                              [&delivered](const AccelerometerData*, uikit::Error*) { ++delivered; });
    InjectAcceleration({1, 1, 1}, 1);
    queue->WaitUntilAllOperationsAreFinished();
    // How many samples arrived during the rounds depends on scheduling, so only the increase is
    // checked. Exactly one more also shows that no handler from the 200 earlier starts still
    // receives samples.
    EXPECT_EQ(delivered.load(), before + 1);
    InjectRotationRate({0, 7, 0}, 2);
    ASSERT_TRUE(manager->GyroData(gyro));
    EXPECT_DOUBLE_EQ(gyro.rotationRate.y, 7);
}
