#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the stored forms of 3D physics (see cmake/TalvoFuzz.cmake): the physics
// manager's settings or a rigid body read as player data stores them, then checked, woken
// (the body makes its actor), queried and written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the class's own
// type tree) and the class (bit 2: rigid body, else the physics manager), then the field
// bytes as a file stores them.
void PhysicsFieldsFuzzInitialize();
int PhysicsFieldsFuzzOneInput(const uint8_t* data, size_t size);
