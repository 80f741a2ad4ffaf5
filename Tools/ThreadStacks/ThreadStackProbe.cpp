// The deepest stack every thread of a process reaches: loaded with LD_PRELOAD, it starts each
// new thread on a fresh stack of its own (16 MiB, reserved only as it is touched) and, when
// the thread ends, appends one line to the file $TALVO_THREAD_STACK_LOG: the process ID, the
// thread's name, the bytes between the stack's top and the deepest page the thread touched
// (what it used, its thread-local storage and the library's thread record included), the
// stack size the starter asked for (0: the platform's default) and where its entry lies
// ("module+offset"; for std::thread, whose entry is the library's, the table of the callable
// it holds; platform::SizedThread's entry is one of its own per callable).
// scripts/thread-stacks.sh builds it, runs a command under it and sums the lines up by
// thread; docs/PERFORMANCE.md ("Thread stacks") has what it measured.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kProbeStackSize = 16u << 20;

struct ProbedStart
{
    void* (*entry)(void*);
    void* userData;
    char* stack;
    size_t askedSize;
    char where[256];
};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction RealCreate()
{
    static CreateFunction real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

// Bytes from the stack's top down to the lowest page the thread touched.
size_t DeepestUse(char* stack)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kProbeStackSize / page);
    if (mincore(stack, kProbeStackSize, resident.data()) != 0)
        return 0;
    size_t first = 0;
    while (first < resident.size() && (resident[first] & 1) == 0)
        ++first;
    return (resident.size() - first) * page;
}

void NoteThreadEnd(void* userData)
{
    const ProbedStart& start = *static_cast<ProbedStart*>(userData);
    const char* path = std::getenv("TALVO_THREAD_STACK_LOG");
    if (path == nullptr)
        return;
    char name[32] = "?";
    pthread_getname_np(pthread_self(), name, sizeof(name));
    char line[400];
    const int length = std::snprintf(line, sizeof(line), "%d\t%s\t%zu\t%zu\t%s\n", static_cast<int>(getpid()), name,
                                     DeepestUse(start.stack), start.askedSize, start.where);
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (file < 0)
        return;
    // One write per line: lines of threads that end at once arrive whole.
    if (write(file, line, static_cast<size_t>(length)) < 0)
        std::perror("thread stack probe");
    close(file);
}

void* ProbedEntry(void* userData)
{
    ProbedStart& start = *static_cast<ProbedStart*>(userData);
    void* result = nullptr;
    pthread_cleanup_push(&NoteThreadEnd, userData);
    result = start.entry(start.userData);
    pthread_cleanup_pop(1);
    return result;
}

// Where the thread's work lies: its entry, or for std::thread's entry in the C++ library the
// table its callable's object starts with.
void DescribeEntry(ProbedStart& start)
{
    void* key = reinterpret_cast<void*>(start.entry);
    Dl_info entry{};
    dladdr(key, &entry);
    const bool holder = entry.dli_fname != nullptr && std::strstr(entry.dli_fname, "libstdc++") != nullptr;
    if (holder && start.userData != nullptr)
        key = *static_cast<void**>(start.userData);
    Dl_info where{};
    if (dladdr(key, &where) != 0 && where.dli_fname != nullptr)
        std::snprintf(start.where, sizeof(start.where), "%s+0x%zx", where.dli_fname,
                      static_cast<size_t>(static_cast<char*>(key) - static_cast<char*>(where.dli_fbase)));
    else
        std::snprintf(start.where, sizeof(start.where), "?");
}
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*),
                              void* userData)
{
    void* memory = mmap(nullptr, kProbeStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    if (memory == MAP_FAILED)
        return RealCreate()(thread, attributes, entry, userData);
    // The stack stays mapped after the thread ends: a finished thread's stack may still be
    // in use while the library ends it, and a probed run is short.
    auto* start = new ProbedStart{entry, userData, static_cast<char*>(memory), 0, {}};
    DescribeEntry(*start);
    pthread_attr_t probed;
    pthread_attr_init(&probed);
    if (attributes != nullptr)
    {
        pthread_attr_getstacksize(attributes, &start->askedSize);
        int detached = PTHREAD_CREATE_JOINABLE;
        pthread_attr_getdetachstate(attributes, &detached);
        pthread_attr_setdetachstate(&probed, detached);
    }
    pthread_attr_setstack(&probed, memory, kProbeStackSize);
    const int result = RealCreate()(thread, &probed, &ProbedEntry, start);
    pthread_attr_destroy(&probed);
    return result;
}
