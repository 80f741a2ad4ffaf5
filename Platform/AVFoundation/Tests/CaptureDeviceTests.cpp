/*
 * Drives the scripted capture permissions through a full round: defaults after a reset, one status
 * per media type, a missing query, and a second reset.
 */
#include <gtest/gtest.h>

#include "Platform/AVFoundation/CaptureDevice.h"

using namespace avfoundation;

TEST(CaptureAuthorization, StatusesAreScriptedPerMediaType)
{
    // The script is state shared by the whole process, so start from the defaults.
    ResetCaptureAuthorization();
    EXPECT_TRUE(HasAuthorizationQuery());
    EXPECT_EQ(CaptureDevice::AuthorizationStatusForMediaType(kMediaTypeVideo), kAuthorizationStatusAuthorized);
    SetAuthorizationStatus(kMediaTypeVideo, kAuthorizationStatusDenied);
    SetAuthorizationStatus(kMediaTypeAudio, kAuthorizationStatusNotDetermined);
    SetAuthorizationStatus("text", kAuthorizationStatusAuthorized); // not a capture type: ignored
    EXPECT_EQ(CaptureDevice::AuthorizationStatusForMediaType(kMediaTypeVideo), kAuthorizationStatusDenied);
    EXPECT_EQ(CaptureDevice::AuthorizationStatusForMediaType(kMediaTypeAudio), kAuthorizationStatusNotDetermined);
    EXPECT_EQ(CaptureDevice::AuthorizationStatusForMediaType("text"), kAuthorizationStatusNotDetermined);
    SetAuthorizationQueryAvailable(false);
    EXPECT_FALSE(HasAuthorizationQuery());
    // One reset restores both halves: the query is back, and audio goes from not determined to
    // authorized.
    ResetCaptureAuthorization();
    EXPECT_TRUE(HasAuthorizationQuery());
    EXPECT_EQ(CaptureDevice::AuthorizationStatusForMediaType(kMediaTypeAudio), kAuthorizationStatusAuthorized);
}
