#pragma once

// Web requests over the shell's connection, the multiplayer layer's outside services and Game
// Center.

// The multiplayer layer's probe address and outside services (the TALVO_MASTER_SERVER,
// TALVO_NETWORK_PROXY, TALVO_NAT_FACILITATOR and TALVO_CONNECTION_TESTER settings).
void InstallNetworkEndpoints();
// The web connection's classes and the URL connection's class method: class registrations
// that last for the process.
void InstallWebConnectionClasses();
void InstallWebRequests();
void RemoveWebRequests();
// The kit's local player and the delivery of its answers to scripts.
void InstallGameCenter();
void RemoveGameCenter();
