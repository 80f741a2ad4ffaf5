#pragma once

#include <cstdint>
#include <cstring>

// The devices talvo-player knows: each a screen in points (portrait), the scale it has and
// the model it answers ("hw.machine"), whose generation gives the screen's density. A run
// whose --screen is one of these sizes (either way up) stands for that device unless
// TALVO_DEVICE_MODEL names another; the window's title names it.
struct DeviceProfile
{
    const char* name;
    const char* model;
    int32_t width;  // points, portrait
    int32_t height; // points, portrait
    double scale;
    bool phone;
};

inline constexpr DeviceProfile kDeviceProfiles[] = {
    {"iPhone 4s", "iPhone4,1", 320, 480, 2.0, true},  {"iPhone 5s", "iPhone6,1", 320, 568, 2.0, true},
    {"iPhone 6s", "iPhone8,1", 375, 667, 2.0, true},  {"iPhone 6s Plus", "iPhone8,2", 414, 736, 3.0, true},
    {"iPad Air 2", "iPad5,3", 768, 1024, 2.0, false}, {"iPad Pro", "iPad6,7", 1024, 1366, 2.0, false},
};

// The profile of a screen of this many points, held either way (null: none).
inline const DeviceProfile* DeviceProfileForScreen(double width, double height)
{
    for (const DeviceProfile& profile : kDeviceProfiles)
        if ((width == profile.width && height == profile.height) || (width == profile.height && height == profile.width))
            return &profile;
    return nullptr;
}

// The profile answering this model (null: none).
inline const DeviceProfile* DeviceProfileForModel(const char* model)
{
    for (const DeviceProfile& profile : kDeviceProfiles)
        if (model != nullptr && std::strcmp(model, profile.model) == 0)
            return &profile;
    return nullptr;
}
