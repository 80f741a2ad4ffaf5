#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of push payloads (see cmake/TalvoFuzz.cmake).
//
// Input: a push payload as a property list in either form. The shell hands what reads to
// the notifications' store, which keeps the alert, badge, sound and user info of an "aps"
// dictionary or refuses the payload; the received list is emptied after each input.
void PushPayloadFuzzInitialize();
int PushPayloadFuzzOneInput(const uint8_t* data, size_t size);
