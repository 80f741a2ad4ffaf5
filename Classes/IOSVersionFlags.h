#pragma once

// Whether the system version is at least 7.0, 8.0, 8.1, 8.2, 9.0 and 9.1, compared
// numerically, computed once at program start from the device's system version. The
// shell and the platform layer read these instead of asking the system again.
struct IOSVersionFlags
{
    bool isAtLeast70 = false;
    bool isAtLeast80 = false;
    bool isAtLeast81 = false;
    bool isAtLeast82 = false;
    bool isAtLeast90 = false;
    bool isAtLeast91 = false;
};

// Computes the flags (again) from the current device; the program entry calls it first.
void ComputeIOSVersionFlags();
// The flags, computed on first use when the entry has not done so.
const IOSVersionFlags& GetIOSVersionFlags();
