#pragma once

#include <functional>

#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/UIKit.h"

// The motion manager the shell starts: accelerometer samples delivered on an operation
// queue, the latest gyroscope and device-motion readings polled. The device's sensors are
// scripted: hosts and tests inject readings and switch sensors off.
namespace coremotion
{
struct Vector3
{
    double x = 0, y = 0, z = 0;
};
struct Quaternion
{
    double x = 0, y = 0, z = 0, w = 1;
};
struct AccelerometerData
{
    Vector3 acceleration; // in g
    double timestamp = 0; // seconds since the device started
};
struct GyroData
{
    Vector3 rotationRate; // rad/s
    double timestamp = 0;
};
struct DeviceMotion
{
    Vector3 rotationRate; // unbiased, rad/s
    Vector3 gravity;
    Vector3 userAcceleration;
    Quaternion attitude;
    double timestamp = 0;
};
// Runs on a worker of the queue given at start.
using AccelerometerHandler = std::function<void(const AccelerometerData* data, uikit::Error* error)>;

class MotionManager : public uikit::Object
{
    UIKIT_OBJECT_CLASS(MotionManager)
public:
    MotionManager();
    ~MotionManager() override;

    bool IsAccelerometerAvailable() const;
    bool IsGyroAvailable() const;
    bool IsDeviceMotionAvailable() const;

    double AccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double GyroUpdateInterval() const { return m_GyroInterval; }
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    double DeviceMotionUpdateInterval() const { return m_DeviceMotionInterval; }
    void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }

    // Nothing starts for an unavailable sensor. The queue is retained until updates stop.
    void StartAccelerometerUpdatesToQueue(uikit::OperationQueue* queue, AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const;
    void StartGyroUpdates();
    void StopGyroUpdates();
    bool IsGyroActive() const { return m_GyroActive; }
    void StartDeviceMotionUpdates();
    void StopDeviceMotionUpdates();
    bool IsDeviceMotionActive() const { return m_DeviceMotionActive; }

    // The latest readings while their updates run; false (nothing written) before the
    // first reading or while stopped.
    bool GyroData(coremotion::GyroData& out) const;
    bool DeviceMotionData(DeviceMotion& out) const;

    // Delivers a sample to this manager's handler on its queue (the device's sampling).
    void DeliverAcceleration(const AccelerometerData& data);

private:
    double m_AccelerometerInterval = 0.01;
    double m_GyroInterval = 0.01;
    double m_DeviceMotionInterval = 0.01;
    uikit::Ref<uikit::OperationQueue> m_AccelerometerQueue;
    AccelerometerHandler m_AccelerometerHandler;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
};

// ---- The device's sensors, as hosts and tests script them ---------------------------------

// All present by default.
void SetSensorsAvailable(bool accelerometer, bool gyro, bool deviceMotion);
// A sample reaches every manager whose accelerometer updates run, on its queue.
void InjectAcceleration(const Vector3& acceleration, double timestamp);
// The gyroscope's rate; device motion's unbiased rate follows it.
void InjectRotationRate(const Vector3& rate, double timestamp);
void InjectGravity(const Vector3& gravity, double timestamp);
void InjectUserAcceleration(const Vector3& acceleration, double timestamp);
void InjectAttitude(const Quaternion& attitude, double timestamp);
// A host's sensor reading; false when it is not a motion reading.
bool DeliverHostSensorEvent(const uikit::SensorEvent& event);
// Sensors present, no readings.
void ResetForTesting();
} // namespace coremotion
