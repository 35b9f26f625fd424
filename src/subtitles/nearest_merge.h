#pragma once

#include "shell/memory.h"
#include "subtitles/generate.h"

#include <cstdint>
#include <memory>
#include <vector>

// The nearest-sample merge for a grid of whole seconds (item i at firstTime + 1000 * i).
// A sample can be less than 1000 ms from at most two such items, so each sample is offered in
// constant time and only the best candidate per item is kept: memory grows with the grid,
// not with the samples. Offering the samples in list order and replacing a candidate only by
// a strictly nearer one keeps the first of equally near samples, as a full scan would.
class NearestSampleMerge {
  public:
    // `valueSlots`: the value slots the samples can carry (the others are not kept).
    NearestSampleMerge(qint64 firstTime, std::size_t count, std::vector<int> valueSlots);

    void offer(qint64 time, const SlotValues& values);
    // Copies each item's candidate into the still-absent slots of grid[i], then forgets all
    // candidates (ready for the next file).
    void mergeInto(std::vector<SubtitleItem>& grid);
    // Forgets all candidates (a file that failed contributes nothing).
    void clear();

  private:
    void consider(std::uint64_t index, std::uint16_t distance, const SlotValues& values);

    qint64 m_first;
    std::size_t m_count;
    std::vector<int> m_slots;
    // Distance in ms of each item's candidate; kNone when there is none.
    LargeArray<std::uint16_t> m_distance;
    // m_slots.size() per item; read only where m_distance holds a candidate, so left
    // uninitialised (a month of seconds is tens of megabytes).
    LargeArray<qint64> m_values;
    std::size_t m_touchedLow;
    std::size_t m_touchedHigh; // one past the last item with a candidate
};

// Whether item i of `grid` has time grid[0].time + 1000 * i for every i.
bool isSecondGrid(const std::vector<SubtitleItem>& grid);
