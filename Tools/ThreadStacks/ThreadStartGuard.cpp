// Loaded with LD_PRELOAD in front of the C library's thread creation, it stops the process
// at its first new thread. The sanitizer builds load it into the test programs that
// scripts/tsan-left-out.txt leaves out of the ThreadSanitizer step because they start no
// thread, so that reason cannot go stale: a program that starts one fails until it is
// checked under the sanitizer (taken off that list). $TALVO_THREAD_START_GUARD names the
// program in the message.
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
void Say(const char* text)
{
    const size_t length = std::strlen(text);
    // Nothing to do if stderr is gone: the abort below still fails the run.
    if (write(STDERR_FILENO, text, length) < 0)
        return;
}
}

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    const char* program = std::getenv("TALVO_THREAD_START_GUARD");
    Say("error: ");
    Say(program != nullptr ? program : "this program");
    Say(" started a thread, but scripts/tsan-left-out.txt leaves it out of the ThreadSanitizer"
        " step as starting none: take it off that list\n");
    std::abort();
}
