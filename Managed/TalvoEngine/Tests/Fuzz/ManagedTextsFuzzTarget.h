#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fuzz entry of the managed engine's readers of outside text (see cmake/TalvoFuzz.cmake):
// a script event's stored listener as scene data holds it (its type name resolved with
// Type.GetType) and a stack-trace text handed to StackTraceUtility.PostprocessStacktrace.
//
// Input: two bytes, then up to three texts separated by 0 bytes.
//   byte 0: listener mode (int8, so also modes out of range)
//   byte 1: bits 0-1 call state, bits 2-4 the stored object (a live Glow, a live Rigid,
//           a destroyed Glow, a destroyed Rigid, null, the target itself), bit 5 strip
//   texts: method name, object argument type name, stack trace (each cut to 4096 bytes)
// A listener may be left out, pass null, be refused with System.ArgumentException or
// raise what its method raises; a crash, an argument of the wrong class, Type.GetType or
// PostprocessStacktrace raising, or a post-processed trace longer than its input allows
// stops the process.
constexpr size_t kManagedTextsMaxText = 4096;

inline std::vector<uint8_t> MakeManagedTextsFuzzInput(int8_t mode, uint8_t flags, const std::string& method, const std::string& typeName,
                                                      const std::string& trace)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(mode), flags};
    for (const std::string* text : {&method, &typeName, &trace})
    {
        if (text != &method)
            out.push_back(0);
        out.insert(out.end(), text->begin(), text->end());
    }
    return out;
}

void ManagedTextsFuzzInitialize();
int ManagedTextsFuzzOneInput(const uint8_t* data, size_t size);
