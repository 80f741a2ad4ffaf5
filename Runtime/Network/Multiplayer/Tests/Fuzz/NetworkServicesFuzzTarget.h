#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entries of the messages the outside services send (see cmake/TalvoFuzz.cmake).
//
// MasterServerReply input: packets, each a byte length and the bytes, handed to the
// master-server client as coming from the master server, while a server runs and is
// registered (query replies, row identifiers, redirects, text messages).
void MasterServerReplyFuzzInitialize();
int MasterServerReplyFuzzOneInput(const uint8_t* data, size_t size);

// ProxyRelay input: a byte choosing the side (a server registered with the proxy, or a
// client connected through it), then packets as above, handed to the manager's dispatch as
// coming from the proxy (relay headers, relayed handshakes, state and calls).
void ProxyRelayFuzzInitialize();
int ProxyRelayFuzzOneInput(const uint8_t* data, size_t size);
