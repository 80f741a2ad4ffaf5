#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the multiplayer message dispatch (see cmake/TalvoFuzz.cmake).
//
// Input: a byte choosing the side (bit 0: server with one connected player, or a client whose
// server handed it an identity; bit 1: the packets are also the connection tester's
// replies; bit 2: the server's NAT facilitator is the connected peer), then packets, each a byte length and the bytes, handed
// to the manager's dispatch as coming from the connected peer. A view observing a
// Transform exists with a scene ID and an allocated ID of each side.
void NetworkMessageFuzzInitialize();
int NetworkMessageFuzzOneInput(const uint8_t* data, size_t size);
