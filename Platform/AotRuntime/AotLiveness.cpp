// The liveness walk: finds every object of a class that is reachable from the
// static fields or from given roots, for the unloading of unused assets. It
// scans conservatively, as the collector does, and holds collection off while
// it runs.

#include <unordered_set>

#include "Platform/AotRuntime/AotDeclare.h"
#include "Platform/AotRuntime/AotGC.h"

namespace aot
{
struct LivenessState
{
    Class* filter = nullptr;
    int32_t maxCount = 0;
    LivenessReport report = nullptr;
    void* userData = nullptr;
    WorldHook onStart = nullptr;
    std::unordered_set<const void*> visited;
    std::vector<void*> pending;
    std::vector<System::Object*> batch;
};

namespace
{
void Flush(LivenessState* state)
{
    if (!state->batch.empty() && state->report != nullptr)
        state->report(state->batch.data(), static_cast<int32_t>(state->batch.size()), state->userData);
    state->batch.clear();
}

void Consider(LivenessState* state, const void* word)
{
    if (word == nullptr)
        return;
    void* base = GC_base(const_cast<void*>(word));
    if (base == nullptr || !state->visited.insert(base).second)
        return;
    state->pending.push_back(base);
}

void ScanRange(LivenessState* state, const void* begin, size_t bytes)
{
    const auto* words = static_cast<const void* const*>(begin);
    for (size_t i = 0; i < bytes / sizeof(void*); ++i)
        Consider(state, words[i]);
}

void Drain(LivenessState* state)
{
    while (!state->pending.empty())
    {
        void* base = state->pending.back();
        state->pending.pop_back();
        size_t size = GC_size(base);
        Class* klass = ClassOfVTable(*static_cast<const void* const*>(base));
        if (klass != nullptr)
        {
            if (ClassIsSubclassOf(klass, state->filter))
            {
                state->batch.push_back(static_cast<System::Object*>(base));
                if (static_cast<int32_t>(state->batch.size()) >= state->maxCount)
                    Flush(state);
            }
            if (klass->pointerFree)
                continue;
        }
        ScanRange(state, base, size);
    }
}
} // namespace

LivenessState* LivenessBegin(Class* filter, int32_t maxCount, LivenessReport report, void* userData, WorldHook onStop, WorldHook onStart)
{
    EnsureCollector();
    auto* state = new LivenessState();
    state->filter = filter;
    state->maxCount = maxCount > 0 ? maxCount : 1;
    state->report = report;
    state->userData = userData;
    state->onStart = onStart;
    GC_disable();
    if (onStop != nullptr)
        onStop(userData);
    return state;
}

void LivenessFromStatics(LivenessState* state)
{
    if (state == nullptr)
        return;
    std::vector<Class*> classes;
    {
        std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
        classes = GetAllClasses();
    }
    for (const Class* klass : classes)
        for (const Field* field : klass->fields)
        {
            if ((field->flags & kFieldStatic) == 0 || (field->flags & kFieldLiteral) != 0 || field->staticAddress == nullptr)
                continue;
            Class* type = field->type != nullptr ? field->type->klass : nullptr;
            if (ClassIsValueType(type))
                ScanRange(state, field->staticAddress, static_cast<size_t>(type->instanceSize - kObjectHeaderSize));
            else
                Consider(state, *static_cast<void* const*>(field->staticAddress));
        }
    Drain(state);
}

void LivenessFromRoot(System::Object* root, LivenessState* state)
{
    if (state == nullptr || root == nullptr)
        return;
    Consider(state, root);
    Drain(state);
}

void LivenessEnd(LivenessState* state)
{
    if (state == nullptr)
        return;
    Flush(state);
    GC_enable();
    if (state->onStart != nullptr)
        state->onStart(state->userData);
    delete state;
}
} // namespace aot
