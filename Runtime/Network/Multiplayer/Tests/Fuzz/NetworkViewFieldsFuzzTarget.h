#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of a network view's stored fields (see cmake/TalvoFuzz.cmake): the view read
// from scene data (synchronisation mode, observed component, view ID) onto an object that
// holds a Transform and, optionally, a second view, for a manager that is idle or a
// server; then checked and woken as the loader does, a state update of the input's last
// bytes received, its state sent, and the object destroyed.
//
// Input: one byte choosing the reader (value mod 3: 0 stream, 1 byte-swapped stream, 2 the
// class's own type tree) and the fixture (value / 3: bit 0 the manager a server, bit 1 a
// second view on the object, bit 2 the observed reference mapped onto the object's
// Transform); one byte giving the length of the field bytes; the field bytes as a file
// stores them (references as instance IDs, which may name any of the fixture's objects);
// the rest a state update.
void NetworkViewFieldsFuzzInitialize();
int NetworkViewFieldsFuzzOneInput(const uint8_t* data, size_t size);
