#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <type_traits>

// The part of a range a chart shows: [first, last] within [min, max], never narrower than
// its least span, zoomed about a point and panned by a share of itself. A plot's times are
// whole milliseconds (rounded to the nearest), a depth any number.
template <typename T> class SpanWindow {
  public:
    // An empty or reversed range becomes one unit long; the least span is at least the smallest
    // step (1 ms, 1 µm) and at most the whole range.
    void reset(T min, T max, T minSpan) {
        if (!(max > min))
            max = min + 1;
        m_min = min;
        m_max = max;
        m_minSpan = std::clamp<T>(minSpan, kSmallest, m_max - m_min);
        m_first = m_min;
        m_last = m_max;
    }
    // Scales the span by `factor` (< 1 zooms in), keeping the point at `anchor` (0..1 of the
    // span) in place.
    void zoom(double factor, double anchor) {
        if (!(factor > 0))
            return;
        anchor = std::clamp(anchor, 0.0, 1.0);
        const double span = static_cast<double>(m_last - m_first);
        const double at = static_cast<double>(m_first) + span * anchor;
        const double newSpan = std::max(span * factor, static_cast<double>(m_minSpan));
        m_first = rounded(at - newSpan * anchor);
        m_last = m_first + rounded(newSpan);
        clamp();
    }
    // Moves by `fraction` of the span (positive: towards max).
    void pan(double fraction) {
        const T shift = rounded(static_cast<double>(m_last - m_first) * fraction);
        m_first += shift;
        m_last += shift;
        clamp();
    }
    T first() const { return m_first; }
    T last() const { return m_last; }
    T at(double fraction) const {
        return m_first + rounded(static_cast<double>(m_last - m_first) * fraction);
    }

  private:
    static constexpr T kSmallest = std::is_integral_v<T> ? T(1) : T(1e-6);
    static T rounded(double v) {
        if constexpr (std::is_integral_v<T>)
            return static_cast<T>(std::llround(v));
        else
            return v;
    }
    void clamp() {
        const T span = std::clamp<T>(m_last - m_first, m_minSpan, m_max - m_min);
        m_first = std::clamp<T>(m_first, m_min, m_max - span);
        m_last = m_first + span;
    }
    T m_min = 0, m_max = 1, m_minSpan = kSmallest;
    T m_first = 0, m_last = 1;
};
