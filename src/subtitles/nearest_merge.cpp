/*
 * Gives each grid item the values of its nearest sample within a second. fillItems picks the way:
 * a grid of exact one-second steps goes through NearestSampleMerge, any other through a sort and
 * binary searches. The merge object collects candidates by offer, and mergeInto then copies them
 * and empties it for the next batch. Both ways fill absent slots and leave present values alone,
 * so batches merged earlier win.
 */
#include "subtitles/nearest_merge.h"

#include "shell/memory.h"
#include "shell/numbers.h"

#include <algorithm>
#include <numeric>

namespace {
constexpr std::uint16_t kNone = 1000; // a candidate must be strictly nearer than 1000 ms

void copyAbsentSlots(SubtitleItem& item, const SlotValues& from) {
    for (int s = 0; s < SlotCount; ++s) {
        if (item.values[s] == kAbsentValue && from[s] != kAbsentValue)
            item.values[s] = from[s];
    }
}

// Any grid: samples sorted by time (stably, so among equal times the first in list order
// comes first); each item looks at the nearest time at or after it and the nearest before it.
void fillAnyGrid(std::vector<SubtitleItem>& grid, const std::vector<SubtitleItem>& samples) {
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort must be stable: the searches below rely on equal times keeping their list order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return samples[a].time < samples[b].time; });
    auto timeAt = [&](std::size_t k) { return samples[order[k]].time; };
    auto firstAtOrAfter = [&](qint64 t) {
        return static_cast<std::size_t>(
            std::partition_point(order.begin(), order.end(),
                                 [&](std::size_t i) { return samples[i].time < t; }) -
            order.begin());
    };
    for (SubtitleItem& item : grid) {
        const std::size_t after = firstAtOrAfter(item.time);
        // samples.size() stands for "no sample found yet".
        std::size_t best = samples.size();
        std::uint64_t bestDistance = 1000;
        if (after < order.size()) {
            best = order[after];
            bestDistance = absDiff(timeAt(after), item.time);
        }
        if (after > 0) {
            // The first in list order among the samples at that earlier time.
            const std::size_t first = firstAtOrAfter(timeAt(after - 1));
            const std::uint64_t d = absDiff(timeAt(first), item.time);
            // On equal distance the lower list index wins: for an item at 5000 with samples at
            // 4700 and 5300, whichever was listed first is taken.
            if (best == samples.size() || d < bestDistance || (d == bestDistance && order[first] < best)) {
                best = order[first];
                bestDistance = d;
            }
        }
        if (best < samples.size() && bestDistance < 1000)
            copyAbsentSlots(item, samples[best].values);
    }
}
} // namespace

// m_slots must be initialised before m_values, whose size depends on it. The touched range starts
// empty, low at count and high at 0.
NearestSampleMerge::NearestSampleMerge(qint64 firstTime, std::size_t count, std::vector<int> valueSlots)
    : m_first(firstTime), m_count(count), m_slots(std::move(valueSlots)),
      m_distance(makeLargeArray<std::uint16_t>(count)),
      m_values(makeLargeArray<qint64>(count * m_slots.size())), m_touchedLow(count), m_touchedHigh(0) {
    std::fill(m_distance.get(), m_distance.get() + count, kNone);
}

void NearestSampleMerge::consider(std::uint64_t index, std::uint16_t distance, const SlotValues& values) {
    // Rejects items past the grid's end, so offer need not check, and keeps the earlier sample on
    // a tie.
    if (index >= m_count || distance >= m_distance[index])
        return;
    m_distance[index] = distance;
    qint64* out = m_values.get() + index * m_slots.size();
    // Absent values are copied too: a slot the nearest sample lacks is not filled from a farther
    // one in the same batch.
    for (std::size_t k = 0; k < m_slots.size(); ++k)
        out[k] = values[m_slots[k]];
    m_touchedLow = std::min<std::size_t>(m_touchedLow, index);
    m_touchedHigh = std::max<std::size_t>(m_touchedHigh, index + 1);
}

void NearestSampleMerge::offer(qint64 time, const SlotValues& values) {
    if (time < m_first) {
        // Every item lies at or after m_first, so only item 0 can be near enough.
        const std::uint64_t d = absDiff(m_first, time);
        // Tested before the cast, since a distance such as 65546 would wrap to 10 in 16 bits.
        if (d < 1000)
            consider(0, static_cast<std::uint16_t>(d), values);
        return;
    }
    // With m_first 0, a sample at 2300 gives below 2 and remainder 300: item 2 is 300 ms away and
    // item 3 is 700.
    const std::uint64_t offset = absDiff(time, m_first);
    const std::uint64_t below = offset / 1000;
    const auto remainder = static_cast<std::uint16_t>(offset % 1000);
    consider(below, remainder, values);
    // With remainder 0 the next item is exactly 1000 ms away, which is too far.
    if (remainder != 0)
        consider(below + 1, static_cast<std::uint16_t>(1000 - remainder), values);
}

void NearestSampleMerge::mergeInto(std::vector<SubtitleItem>& grid) {
    // The grid must be the one the constructor described, as grid[i] is not bounds-checked.
    for (std::size_t i = m_touchedLow; i < m_touchedHigh; ++i) {
        if (m_distance[i] == kNone)
            continue;
        SubtitleItem& item = grid[i];
        const qint64* in = m_values.get() + i * m_slots.size();
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            qint64& slot = item.values[m_slots[k]];
            if (slot == kAbsentValue && in[k] != kAbsentValue)
                slot = in[k];
        }
    }
    clear();
}

void NearestSampleMerge::clear() {
    // Resetting just the touched range keeps a small file cheap on a long grid.
    if (m_touchedLow < m_touchedHigh)
        std::fill(m_distance.get() + m_touchedLow, m_distance.get() + m_touchedHigh, kNone);
    m_touchedLow = m_count;
    m_touchedHigh = 0;
}

bool isSecondGrid(const std::vector<SubtitleItem>& grid) {
    for (std::size_t i = 1; i < grid.size(); ++i) {
        qint64 step;
        // An overflowing difference cannot be 1000, so it counts as a wrong step. Empty and
        // one-item grids pass.
        if (__builtin_sub_overflow(grid[i].time, grid[i - 1].time, &step) || step != 1000)
            return false;
    }
    return true;
}

void fillItems(std::vector<SubtitleItem>& grid, const std::vector<SubtitleItem>& samples) {
    if (grid.empty() || samples.empty())
        return;
    if (!isSecondGrid(grid)) {
        fillAnyGrid(grid, samples);
        return;
    }
    NearestSampleMerge merge(grid.front().time, grid.size(), {0, 1, 2, 3, 4, 5});
    for (const SubtitleItem& sample : samples)
        merge.offer(sample.time, sample.values);
    merge.mergeInto(grid);
}
