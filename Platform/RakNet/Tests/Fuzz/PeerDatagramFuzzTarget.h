#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the peer's datagram reader (see cmake/TalvoFuzz.cmake).
//
// Input: a sequence of datagrams, each a byte length then that many bytes, all from one
// address; every message the peer queues is then taken and remote calls among them run.
void PeerDatagramFuzzInitialize();
int PeerDatagramFuzzOneInput(const uint8_t* data, size_t size);
