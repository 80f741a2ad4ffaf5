#pragma once

// The hardware report: its command line, settings, preference, device facts, clock, request
// and pause listener.

void InstallHardwareReport();
void RemoveHardwareReport();
