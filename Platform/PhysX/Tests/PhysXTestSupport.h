#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/PhysX/PhysX.h"

// What the kit's tests give a foundation: memory that counts its live blocks, and an error
// callback that keeps what it is told.
namespace physx_test
{
class CountingAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void deallocate(void* ptr) override
    {
        --live;
        std::free(ptr);
    }
    int live = 0;
};

class RecordingErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
};
} // namespace physx_test
