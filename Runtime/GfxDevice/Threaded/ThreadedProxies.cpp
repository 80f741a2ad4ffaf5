#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include "Runtime/Core/Memory/MemoryManager.h"

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const ChannelInfo*)
{
    // The real declaration is made by whoever replays the creating command.
    return TALVO_NEW(ThreadedVertexDeclaration, kMemGfxThread)();
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    TALVO_DELETE(static_cast<ThreadedVertexDeclaration*>(declaration), kMemGfxThread);
}
