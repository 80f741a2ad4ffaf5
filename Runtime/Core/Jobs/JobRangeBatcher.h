#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

// Packs index ranges of successive calls into jobs of at most maxIndicesPerJob
// indices each, continuing the current job across calls. Ranges and owners are
// std::vector-like arrays of the caller's; the job records live in a fixed array.
struct JobRangeBatcher
{
    struct Range
    {
        uint64_t start;
        uint64_t count;
    };
    struct Job
    {
        uint64_t firstRange;
        uint64_t rangeCount;
        uint64_t reserved;
    };

    JobRangeBatcher(Job* jobArray, uint64_t jobCapacity, uint64_t maxIndices)
        : currentJob(0), indicesInJob(0), callCounter(0), jobs(jobArray), capacity(jobCapacity),
          maxIndicesPerJob(maxIndices == 0 ? 1 : maxIndices)
    {
        if (capacity > 0)
            jobs[0] = Job{0, 0, 0};
    }

    // Returns (index of this call's first range, number of ranges added). Stops adding
    // when the job array is full.
    template <typename RangeArray, typename OwnerArray>
    std::pair<uint64_t, uint64_t> AddIndices(uint64_t count, RangeArray& ranges, OwnerArray& owners)
    {
        uint64_t firstRange = ranges.size();
        uint64_t start = 0;
        while (count > 0 && capacity > 0)
        {
            if (indicesInJob == maxIndicesPerJob)
            {
                if (currentJob + 1 >= capacity)
                    break;
                ++currentJob;
                jobs[currentJob] = Job{static_cast<uint64_t>(ranges.size()), 0, 0};
                indicesInJob = 0;
            }
            uint64_t take = std::min(maxIndicesPerJob - indicesInJob, count);
            ranges.push_back(Range{start, take});
            owners.push_back(callCounter);
            ++jobs[currentJob].rangeCount;
            indicesInJob += take;
            start += take;
            count -= take;
        }
        ++callCounter;
        return {firstRange, static_cast<uint64_t>(ranges.size()) - firstRange};
    }

    // Jobs that hold at least one range.
    uint64_t JobCount() const { return capacity == 0 || jobs[0].rangeCount == 0 ? 0 : currentJob + 1; }

    uint64_t currentJob;
    uint64_t indicesInJob;
    uint64_t callCounter;
    Job* jobs;
    uint64_t capacity;
    uint64_t maxIndicesPerJob;
};
