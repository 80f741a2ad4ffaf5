#pragma once

#include <cstdint>
#include <string_view>

#include "Platform/UIKit/FoundationObjects.h"

// Capture devices in place of the platform's. For now: the user's authorisation of each
// media type, which tests (and the headless host) script. The class "AVCaptureDevice"
// answers "authorizationStatusForMediaType:" unless a test models a system without it.
namespace avfoundation
{
// Media types (the platform's four-character names).
extern const char* const kMediaTypeVideo; // "vide"
extern const char* const kMediaTypeAudio; // "soun"

enum AuthorizationStatus : int64_t
{
    kAuthorizationStatusNotDetermined = 0,
    kAuthorizationStatusRestricted = 1,
    kAuthorizationStatusDenied = 2,
    kAuthorizationStatusAuthorized = 3,
};

class CaptureDevice : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureDevice)
public:
    // authorizationStatusForMediaType: — the scripted status; authorised until scripted
    // otherwise; an unknown media type is not determined.
    static int64_t AuthorizationStatusForMediaType(std::string_view mediaType);
};

// Whether the class answers "authorizationStatusForMediaType:" (systems before the query
// existed do not).
bool HasAuthorizationQuery();

// Scripting for tests and the host.
void SetAuthorizationStatus(std::string_view mediaType, int64_t status);
void SetAuthorizationQueryAvailable(bool available);
// Everything back to authorised with the query available.
void ResetCaptureAuthorization();
} // namespace avfoundation
