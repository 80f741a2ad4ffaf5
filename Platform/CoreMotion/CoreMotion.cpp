/*
 * Feeds motion readings from the host or from tests to the motion managers. Acceleration is
 * pushed: it goes to each active manager's handler through that manager's operation queue.
 * Rotation, gravity, user acceleration and attitude are stored in one shared state, and managers
 * copy them out when asked. A single mutex guards the registry, the readings and the managers'
 * queue and handler; it is not recursive, so code holding it must not call a method that locks it
 * again.
 */
#include "Platform/CoreMotion/CoreMotion.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace coremotion
{
namespace
{
// Managers register themselves; samples come from the main thread (hosts) or a test's
// thread, so the registry and the readings are locked.
struct SensorState
{
    std::mutex mutex;
    std::vector<MotionManager*> managers;
    bool accelerometer = true, gyro = true, deviceMotion = true;
    std::optional<coremotion::GyroData> gyroData;
    std::optional<DeviceMotion> motion;
};

SensorState& State()
{
    // Allocated once and never deleted, so a manager destroyed while the process exits still finds
    // the mutex and the list.
    static SensorState* state = new SensorState();
    return *state;
}

// The caller must hold the mutex. The first reading creates a default DeviceMotion, and after this
// call state.motion is set, which the injectors rely on when they write the timestamp.
DeviceMotion& MotionLocked(SensorState& state)
{
    if (!state.motion)
        state.motion = DeviceMotion();
    return *state.motion;
}
} // namespace

uikit::Class& MotionManager::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CMMotionManager", &uikit::Object::StaticClass(), uikit::FactoryFor<MotionManager>(), nullptr);
    return cls;
}

MotionManager::MotionManager()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().managers.push_back(this);
}

// Leaves the registry under the lock, so a later injection does not find a pointer to a destroyed
// manager.
MotionManager::~MotionManager()
{
    SensorState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.managers.erase(std::remove(state.managers.begin(), state.managers.end(), this), state.managers.end());
}

bool MotionManager::IsAccelerometerAvailable() const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().accelerometer;
}

bool MotionManager::IsGyroAvailable() const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().gyro;
}

bool MotionManager::IsDeviceMotionAvailable() const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().deviceMotion;
}

void MotionManager::StartAccelerometerUpdatesToQueue(uikit::OperationQueue* queue, AccelerometerHandler handler)
{
    // This check takes the mutex itself, so it has to come before the lock below; the other order
    // would deadlock. A refused start leaves an earlier queue and handler in place.
    if (!IsAccelerometerAvailable() || queue == nullptr || !handler)
        return;
    std::lock_guard<std::mutex> lock(State().mutex);
    m_AccelerometerQueue = uikit::Ref<uikit::OperationQueue>(queue);
    m_AccelerometerHandler = std::move(handler);
}

void MotionManager::StopAccelerometerUpdates()
{
    // Declared outside the locked block so that this reference to the queue is dropped after the
    // mutex is released.
    uikit::Ref<uikit::OperationQueue> queue;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        queue = std::move(m_AccelerometerQueue);
        m_AccelerometerQueue = nullptr;
        m_AccelerometerHandler = nullptr;
    }
}

bool MotionManager::IsAccelerometerActive() const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<bool>(m_AccelerometerQueue);
}

void MotionManager::StartGyroUpdates()
{
    // Starting while the sensor is unavailable leaves updates off, and making it available later
    // does not turn them on; start has to be called again.
    m_GyroActive = IsGyroAvailable();
}

void MotionManager::StopGyroUpdates()
{
    m_GyroActive = false;
}

void MotionManager::StartDeviceMotionUpdates()
{
    m_DeviceMotionActive = IsDeviceMotionAvailable();
}

void MotionManager::StopDeviceMotionUpdates()
{
    m_DeviceMotionActive = false;
}

bool MotionManager::GyroData(coremotion::GyroData& out) const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Gives the latest stored reading, even one injected before the updates were started. On
    // false, out is left as it was.
    if (!m_GyroActive || !State().gyroData)
        return false;
    out = *State().gyroData;
    return true;
}

bool MotionManager::DeviceMotionData(DeviceMotion& out) const
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!m_DeviceMotionActive || !State().motion)
        return false;
    out = *State().motion;
    return true;
}

// Copies queue and handler under the lock but adds the operation outside it. The operation owns
// its copy of the handler, so stopping updates does not withdraw one already queued. The data is
// copied too, and the pointer the handler receives is good only during the call.
void MotionManager::DeliverAcceleration(const AccelerometerData& data)
{
    uikit::Ref<uikit::OperationQueue> queue;
    AccelerometerHandler handler;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        queue = m_AccelerometerQueue;
        handler = m_AccelerometerHandler;
    }
    if (!queue || !handler)
        return;
    queue->AddOperationWithBlock([handler, data] { handler(&data, nullptr); });
}

// Affects later starts and injections. Readings already stored and managers already started are
// left alone.
void SetSensorsAvailable(bool accelerometer, bool gyro, bool deviceMotion)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().accelerometer = accelerometer;
    State().gyro = gyro;
    State().deviceMotion = deviceMotion;
}

void InjectAcceleration(const Vector3& acceleration, double timestamp)
{
    // References are collected under the lock and used after it, because DeliverAcceleration locks
    // the same mutex. They also keep the managers alive during the loop. A manager with a retain
    // count of zero is passed over.
    std::vector<uikit::Ref<MotionManager>> managers;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().accelerometer)
            return;
        for (MotionManager* manager : State().managers)
            if (manager->RetainCount() > 0)
                managers.emplace_back(manager);
    }
    for (const uikit::Ref<MotionManager>& manager : managers)
        manager->DeliverAcceleration({acceleration, timestamp});
}

void InjectRotationRate(const Vector3& rate, double timestamp)
{
    SensorState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // One rotation rate can update two readings, the plain gyro one and the one within the device
    // motion, each depending on its own availability flag.
    if (state.gyro)
        state.gyroData = coremotion::GyroData{rate, timestamp};
    if (state.deviceMotion)
    {
        MotionLocked(state).rotationRate = rate;
        state.motion->timestamp = timestamp;
    }
}

void InjectGravity(const Vector3& gravity, double timestamp)
{
    SensorState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.deviceMotion)
        return;
    // Only this field and the timestamp change. The others keep their last values, so a device
    // motion may combine parts that arrived at different times under the newest timestamp.
    MotionLocked(state).gravity = gravity;
    state.motion->timestamp = timestamp;
}

void InjectUserAcceleration(const Vector3& acceleration, double timestamp)
{
    SensorState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.deviceMotion)
        return;
    MotionLocked(state).userAcceleration = acceleration;
    state.motion->timestamp = timestamp;
}

void InjectAttitude(const Quaternion& attitude, double timestamp)
{
    SensorState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.deviceMotion)
        return;
    MotionLocked(state).attitude = attitude;
    state.motion->timestamp = timestamp;
}

// Sends a host event to the matching injector. True means that the kind is known, not that a
// reading was stored: with the sensor unavailable the injector drops it and the answer is still
// true.
bool DeliverHostSensorEvent(const uikit::SensorEvent& event)
{
    const double* v = event.values;
    const Vector3 vector{v[0], v[1], v[2]};
    switch (event.kind)
    {
    case uikit::SensorEvent::kAccelerometer:
        InjectAcceleration(vector, event.timestamp);
        return true;
    case uikit::SensorEvent::kGyro:
        InjectRotationRate(vector, event.timestamp);
        return true;
    case uikit::SensorEvent::kGravity:
        InjectGravity(vector, event.timestamp);
        return true;
    case uikit::SensorEvent::kUserAcceleration:
        InjectUserAcceleration(vector, event.timestamp);
        return true;
    case uikit::SensorEvent::kAttitude:
        // Attitude is the one kind that uses a fourth value.
        InjectAttitude({v[0], v[1], v[2], v[3]}, event.timestamp);
        return true;
    default:
        return false;
    }
}

void ResetForTesting()
{
    // Managers stay registered and keep their handlers and active flags, so a test that leaves one
    // started must stop it itself.
    std::lock_guard<std::mutex> lock(State().mutex);
    State().accelerometer = State().gyro = State().deviceMotion = true;
    State().gyroData.reset();
    State().motion.reset();
}
} // namespace coremotion
