#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// The shared record of one sort: up to four parts handed to sub-jobs, each with its range,
// depth budget and fence. Slots are claimed with an atomic increment; a job claims only
// slots after its own, so waiting on the slots in index order sees every job.
struct ParallelSortJobs
{
    static constexpr int kMaxSubJobs = 4;
    // Parts below this size are always sorted by the thread that split them.
    static constexpr ptrdiff_t kMinSubJobRecords = 32;

    struct Slot
    {
        void* owner = nullptr;
        void* first = nullptr;
        void* last = nullptr;
        ptrdiff_t budget = 0;
        JobFence fence;
    };

    Slot slots[kMaxSubJobs];
    std::atomic<int32_t> nextSlot{-1};
    int32_t limit = 0;

    // clamp(floor(log2 n) - 5, 0, 4): no sub-job below 64 records, four from 512 on.
    static int32_t LimitForCount(size_t count)
    {
        if (count == 0)
            return 0;
        int32_t log2 = 0;
        while ((count >> (log2 + 1)) != 0)
            ++log2;
        return std::clamp(log2 - 5, 0, kMaxSubJobs);
    }

    // How many sub-jobs this sort started.
    int32_t GetSubJobCount() const { return std::min(nextSlot.load() + 1, limit); }

    // Waits for every slot's job in index order.
    void SyncSlots()
    {
        for (Slot& slot : slots)
            if (!slot.fence.IsEmpty())
                SyncFence(slot.fence);
    }
};

namespace parallel_sort_detail
{
template <class T, class Less>
struct Sorter
{
    ParallelSortJobs* jobs;
    Less less;
};

template <class T, class Less>
void Sort(T* first, T* last, ptrdiff_t budget, Sorter<T, Less>& sorter);

template <class T, class Less>
void SubJob(void* userData)
{
    ParallelSortJobs::Slot& slot = *static_cast<ParallelSortJobs::Slot*>(userData);
    Sort(static_cast<T*>(slot.first), static_cast<T*>(slot.last), slot.budget,
         *static_cast<Sorter<T, Less>*>(slot.owner));
}

template <class T, class Less>
void Sort3(T& a, T& b, T& c, Less& less)
{
    using std::swap;
    if (less(b, a))
        swap(a, b);
    if (less(c, b))
    {
        swap(b, c);
        if (less(b, a))
            swap(a, b);
    }
}

template <class T, class Less>
T* MedianOf3(T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

// Moves the pivot to the last record: the ninther for large ranges, else the median of
// the first, middle and last record.
template <class T, class Less>
void ChoosePivot(T* first, T* last, Less& less)
{
    using std::swap;
    const ptrdiff_t m = (last - first) - 1;
    T* mid = first + m / 2;
    T* end = last - 1;
    T* median;
    if (m > 64)
    {
        const ptrdiff_t step = m / 8;
        T* a = MedianOf3(first, first + step, first + 2 * step, less);
        T* b = MedianOf3(mid - step, mid, mid + step, less);
        T* c = MedianOf3(end - 2 * step, end - step, end, less);
        median = MedianOf3(a, b, c, less);
    }
    else
        median = MedianOf3(first, mid, end, less);
    if (median != end)
        swap(*median, *end);
}

// Partitions [first, last - 1) around the pivot at last - 1 and puts the pivot in place.
template <class T, class Less>
T* Partition(T* first, T* last, Less& less)
{
    using std::swap;
    T* pivot = last - 1;
    T* i = first;
    T* j = last - 2;
    for (;;)
    {
        while (less(*i, *pivot))
            ++i;
        while (j > i && less(*pivot, *j))
            --j;
        if (i >= j)
            break;
        swap(*i, *j);
        ++i;
        --j;
    }
    if (i != pivot)
        swap(*i, *pivot);
    return i;
}

template <class T, class Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template <class T, class Less>
void HandOff(T* first, T* last, Sorter<T, Less>& sorter)
{
    const ptrdiff_t count = last - first;
    if (count < ParallelSortJobs::kMinSubJobRecords)
    {
        Sort(first, last, count, sorter);
        return;
    }
    ParallelSortJobs& jobs = *sorter.jobs;
    const int32_t index = jobs.nextSlot.fetch_add(1) + 1;
    if (index >= jobs.limit)
    {
        jobs.nextSlot.store(jobs.limit);
        Sort(first, last, count, sorter);
        return;
    }
    ParallelSortJobs::Slot& slot = jobs.slots[index];
    slot.owner = &sorter;
    slot.first = first;
    slot.last = last;
    slot.budget = count;
    if (JobSystemExists())
        ScheduleJob(slot.fence, &SubJob<T, Less>, &slot);
    else
        SubJob<T, Less>(&slot);
}

template <class T, class Less>
void Sort(T* first, T* last, ptrdiff_t budget, Sorter<T, Less>& sorter)
{
    Less& less = sorter.less;
    while (last - first > 31 && budget >= 1)
    {
        ChoosePivot(first, last, less);
        T* pivot = Partition(first, last, less);
        budget = budget / 4 + budget / 2;
        // The smaller part goes elsewhere; this thread keeps the larger.
        if (pivot - first < last - (pivot + 1))
        {
            HandOff(first, pivot, sorter);
            first = pivot + 1;
        }
        else
        {
            HandOff(pivot + 1, last, sorter);
            last = pivot;
        }
    }
    if (last - first > 31)
    {
        std::make_heap(first, last, less);
        std::sort_heap(first, last, less);
    }
    else if (last - first >= 2)
        InsertionSort(first, last, less);
}

template <class T, class Less>
struct Completion
{
    ParallelSortJobs jobs;
    Sorter<T, Less> sorter;

    static void Run(void* userData)
    {
        Completion* self = static_cast<Completion*>(userData);
        self->jobs.SyncSlots();
        self->~Completion();
        TALVO_FREE(kMemTempJobAlloc, self);
    }
};
} // namespace parallel_sort_detail

// Sorts [first, last) by less (a total order gives one result however the work is split)
// with the given fresh record and waits: the calling thread sorts, parts of 32 records or
// more may go to at most four sub-jobs (none below 64 records).
template <class T, class Less>
void ParallelSort(T* first, T* last, Less less, ParallelSortJobs& jobs)
{
    jobs.limit = ParallelSortJobs::LimitForCount(static_cast<size_t>(last - first));
    parallel_sort_detail::Sorter<T, Less> sorter{&jobs, less};
    parallel_sort_detail::Sort(first, last, last - first, sorter);
    jobs.SyncSlots();
}

// The render loops' form: sorts on the calling thread with sub-jobs, and hands back a
// fence of a completion job that waits for the sub-jobs and frees the job record, so the
// caller can render something else before it waits. Without a job system the fence is
// empty and the records are sorted on return.
template <class T, class Less>
void ParallelSortAsync(T* first, T* last, Less less, JobFence& fence)
{
    using Completion = parallel_sort_detail::Completion<T, Less>;
    void* memory = TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(Completion), 16);
    Completion* completion = new (memory) Completion{{}, {nullptr, less}};
    completion->jobs.limit = ParallelSortJobs::LimitForCount(static_cast<size_t>(last - first));
    completion->sorter.jobs = &completion->jobs;
    parallel_sort_detail::Sort(first, last, last - first, completion->sorter);
    if (JobSystemExists())
        ScheduleJobDepends(fence, &Completion::Run, completion, JobFence());
    else
        Completion::Run(completion);
}
