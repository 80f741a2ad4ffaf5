#pragma once

#include <cstddef>
#include <cstdint>

// A capability profile narrows what the driver reports to what another device offers, so
// the back end can run on Mesa (llvmpipe offers S3TC, 16-bit normalised formats, float
// colour buffers, geometry and tessellation shaders) and still take the decisions it takes
// on the device the game ships for. It acts where the GL layer learns about the driver:
// extension queries answer only names the profile lists, and integer limits read for
// capability detection are clamped to the profile's values.
struct CapsLimitGLES
{
    uint32_t pname;   // glGetIntegerv name
    int32_t maximum;  // the driver's value is clamped to this
};

struct CapsProfileGLES
{
    const char* name;
    const char* const* extensions; // the only extensions that may be reported
    size_t extensionCount;
    const CapsLimitGLES* limits;
    size_t limitCount;

    bool AllowsExtension(const char* extension) const;
    // The driver's value clamped to the profile's limit for pname (unchanged when none).
    int32_t ClampLimit(uint32_t pname, int32_t driverValue) const;
};

// An iOS-class device of the OpenGL ES 3.0 generation (PowerVR Series 6): its ES 3 and
// ES 2 contexts' extensions (PVRTC, the APPLE and EXT extensions of that platform) and
// limits, version 3.0.
const CapsProfileGLES& GetIOSES3CapsProfile();

// "ios-es3" gives the profile above, "driver" (or an empty or null name) no profile; null
// for any other name.
const CapsProfileGLES* FindCapsProfileGLES(const char* name, bool& known);
