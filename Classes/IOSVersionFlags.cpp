/*
 * Keeps one set of version flags for the whole program, filled from the device's system version
 * and computed on first request if nobody did so earlier.
 */
#include "Classes/IOSVersionFlags.h"

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/UIKit.h"

namespace
{
IOSVersionFlags gFlags;
bool gComputed = false;
} // namespace

void ComputeIOSVersionFlags()
{
    // The comparison is by number: 10.0 is at least 9.1, though as text it sorts lower.
    const std::string& version = uikit::Device::Current().SystemVersion();
    // True unless the system version compares as lower.
    auto atLeast = [&](const char* other) { return foundation::CompareNumeric(version, other) >= 0; };
    gFlags.isAtLeast70 = atLeast("7.0");
    gFlags.isAtLeast80 = atLeast("8.0");
    gFlags.isAtLeast81 = atLeast("8.1");
    gFlags.isAtLeast82 = atLeast("8.2");
    gFlags.isAtLeast90 = atLeast("9.0");
    gFlags.isAtLeast91 = atLeast("9.1");
    gComputed = true;
}

const IOSVersionFlags& GetIOSVersionFlags()
{
    if (!gComputed)
        ComputeIOSVersionFlags();
    return gFlags;
}
