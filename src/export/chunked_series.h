#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

// A series that grows without moving or doubling what it holds: a month's segment is collected
// in pieces of 64K values, never copied into a larger block, so that what it takes is what it
// holds (a vector grown value by value holds up to twice that, and three times while it moves).
template <class T> class ChunkedSeries {
  public:
    static constexpr std::size_t kShift = 16, kChunk = std::size_t{1} << kShift, kMask = kChunk - 1;

    void push_back(T v) {
        if ((m_size & kMask) == 0)
            m_chunks.emplace_back(new T[kChunk]);
        m_chunks.back()[m_size & kMask] = v;
        ++m_size;
    }
    T operator[](std::size_t i) const { return m_chunks[i >> kShift][i & kMask]; }
    T& operator[](std::size_t i) { return m_chunks[i >> kShift][i & kMask]; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_chunks.clear();
        m_size = 0;
    }
    // The values [from, to) as contiguous runs, in order:
    // fn(const T* values, size_t first, size_t count).
    template <class F> void forEachRun(std::size_t from, std::size_t to, F&& fn) const {
        while (from < to) {
            const std::size_t count = std::min(to, (from | kMask) + 1) - from;
            fn(&m_chunks[from >> kShift][from & kMask], from, count);
            from += count;
        }
    }

  private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

// Integer values as recorded, four bytes each while they fit (an instrument's readings do),
// eight once one does not: a damaged record's value is kept as it is.
class RawSeries {
  public:
    void push_back(qint64 v) {
        if (!m_wide && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())) {
            for (std::size_t i = 0; i < m_narrow.size(); ++i)
                m_wideValues.push_back(m_narrow[i]);
            m_narrow.clear();
            m_wide = true;
        }
        if (m_wide)
            m_wideValues.push_back(v);
        else
            m_narrow.push_back(static_cast<qint32>(v));
    }
    qint64 operator[](std::size_t i) const { return m_wide ? m_wideValues[i] : m_narrow[i]; }
    std::size_t size() const { return m_wide ? m_wideValues.size() : m_narrow.size(); }

  private:
    bool m_wide = false;
    ChunkedSeries<qint32> m_narrow;
    ChunkedSeries<qint64> m_wideValues;
};

// Times in milliseconds, four bytes each while they lie within 49 days from the first one (a
// segment's do), eight once one does not.
class TimeSeries {
  public:
    void push_back(qint64 t) {
        if (m_offsets.size() == 0)
            m_first = t;
        m_offsets.push_back(t - m_first - kShift);
    }
    qint64 operator[](std::size_t i) const { return m_offsets[i] + m_first + kShift; }
    std::size_t size() const { return m_offsets.size(); }

  private:
    // The offsets from the first time, shifted so that the 49 days after it fit four signed
    // bytes. Times are those of dates (years 1 to 9999): nothing overflows.
    static constexpr qint64 kShift = qint64{1} << 31;
    qint64 m_first = 0;
    RawSeries m_offsets;
};
