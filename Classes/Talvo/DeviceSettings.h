#pragma once

#include <cstdint>
#include <string>

// Device facts the engine asks the shell for. Texts are heap copies the shell makes once
// (or when the value changes) and keeps for the life of the process: callers never free
// them. Main thread only; the caches take no lock.

// The build's feature switches, set by ApplyBuildFeatures at program start: both off, so
// gyroscope and device-motion updates never start and the touch table never uses a
// stylus's precise input.
void ApplyBuildFeatures();
bool GetGyroscopeBuildFeature();
bool GetStylusPreciseInputBuildFeature();
// Tests of the gyroscope paths turn the switch on.
void SetGyroscopeBuildFeatureForTesting(bool enabled);

// The advertising identifier (null without the AdSupport framework) and its tracking flag.
// When the platform reports a new identifier a new copy is made; earlier copies stay valid.
const char* QueryAdvertisingId();
bool QueryAdTrackingEnabled();
const char* QueryVendorId();
// Before system 7.0 the MD5 of the "en0" hardware address (see
// DeviceIdentifierFromHardwareAddress); from 7.0 on, or without that interface (always on
// Linux unless a test adds one), the vendor identifier.
const char* QueryDeviceIdentifier();
const char* QuerySystemName();
const char* QuerySystemVersion();
// "hw.machine".
const char* QueryMachineModel();
int32_t QueryProcessorCount();
// The first of the user defaults' "AppleLanguages"; null (asked again next time) when empty.
const char* QueryPreferredLanguage();
// The device generation of the machine model (0, uncached, when unknown), whether it
// takes a stylus (generations 27 and 30) and its screen density in dots per inch.
uint32_t QueryDeviceGeneration();
bool QueryStylusCapable();
float QueryScreenDpi();

// The tables behind the queries.
uint32_t ClassifyDeviceGeneration(const char* machineModel);
float ScreenDpiForGeneration(uint32_t generation);
// The 32 lower-case hexadecimal digits of the MD5 of "%02X:%02X:%02X:%02X:%02X:%02X".
std::string DeviceIdentifierFromHardwareAddress(const uint8_t address[6]);

// Empties every cache (tests).
void ResetDeviceSettingsForTesting();
