#include "export/passes.h"

#include "export/chunked_series.h"
#include "export/export.h"
#include "subtitles/payload.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>

namespace {
enum Motion { Down, Up, Still };

struct Run {
    Motion motion;
    size_t first, last; // sample indices
    int prev, next;     // neighbouring runs, -1 at the ends
};

// A median of five samples by index (fewer at the ends): a lone spike moves no rate. Taken
// where it is looked at, not kept: a month's segment would hold millions of them.
template <class Depths> class MedianOfFive {
  public:
    MedianOfFive(const Depths& d, size_t n) : m_d(d), m_n(n) {}
    double operator[](size_t i) const {
        if (i >= 2 && i + 2 < m_n) {
            // The middle of five: the middle of the fifth, the larger of the pairs' smaller and
            // the smaller of their larger.
            const double a = m_d[i - 2], b = m_d[i - 1], c = m_d[i], e = m_d[i + 1], f = m_d[i + 2];
            const double x = std::max(std::min(a, b), std::min(c, e));
            const double y = std::min(std::max(a, b), std::max(c, e));
            return std::max(std::min(x, y), std::min(std::max(x, y), f));
        }
        const size_t lo = i >= 2 ? i - 2 : 0, hi = std::min(m_n, i + 3);
        std::array<double, 5> w{};
        const size_t k = hi - lo;
        for (size_t j = 0; j < k; ++j)
            w[j] = m_d[lo + j];
        std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(k / 2),
                         w.begin() + static_cast<std::ptrdiff_t>(k));
        return w[k / 2];
    }

  private:
    const Depths& m_d;
    size_t m_n;
};

// The least-squares slope of d over t (depth per second) across the samples [lo, hi), centred
// on sample i: the rate each sample is judged by.
template <class Times, class Depths>
double exactRate(const Times& t, const Depths& d, size_t lo, size_t hi, size_t i) {
    const double count = static_cast<double>(hi - lo);
    double st = 0, sd = 0;
    for (size_t j = lo; j < hi; ++j) {
        st += static_cast<double>(t[j] - t[i]) / 1000.0;
        sd += d[j];
    }
    const double mt = st / count, md = sd / count;
    double stt = 0, std_ = 0;
    for (size_t j = lo; j < hi; ++j) {
        const double x = static_cast<double>(t[j] - t[i]) / 1000.0 - mt;
        stt += x * x;
        std_ += x * (d[j] - md);
    }
    return stt > 0 ? std_ / stt : 0;
}

// The sums of a sliding window, so that a rate costs the same whatever the window's width. Times
// and depths are taken from an anchor that moves with the window (summed afresh every
// kReanchor samples, and after a gap) so that rounding can neither build up nor swamp a slow
// rate.
template <class Times, class Depths> class SlidingFit {
  public:
    SlidingFit(const Times& t, const Depths& d) : m_t(t), m_d(d) {}
    void add(size_t j) { change(j, 1); }
    void remove(size_t j) { change(j, -1); }
    void reanchor(size_t i, size_t lo, size_t hi) {
        m_anchorT = m_t[i];
        m_anchorD = m_d[i];
        m_sx = m_sy = m_sxx = m_sxy = 0;
        for (size_t j = lo; j < hi; ++j)
            change(j, 1);
    }
    // The slope over the window of `count` samples, or nullopt where the sums cannot tell it
    // reliably (the samples' times all but equal).
    std::optional<double> rate(size_t count) const {
        const double n = static_cast<double>(count);
        const double stt = m_sxx - m_sx * m_sx / n;
        if (!(stt > 1e-9 * (m_sxx + 1)))
            return std::nullopt;
        return (m_sxy - m_sx * m_sy / n) / stt;
    }
    qint64 anchor() const { return m_anchorT; }
    static constexpr size_t kReanchor = 64;

  private:
    void change(size_t j, int sign) {
        const double x = static_cast<double>(m_t[j] - m_anchorT) / 1000.0;
        const double y = m_d[j] - m_anchorD;
        m_sx += sign * x;
        m_sy += sign * y;
        m_sxx += sign * x * x;
        m_sxy += sign * x * y;
    }
    const Times& m_t;
    const Depths& m_d;
    qint64 m_anchorT = 0;
    double m_anchorD = 0;
    double m_sx = 0, m_sy = 0, m_sxx = 0, m_sxy = 0;
};

// The runs of samples moving down, up or neither, by the depth per second at each sample: the
// least-squares slope over the samples within half a window either side. Each rate is taken as
// it is computed: a month's segment keeps no rate per sample. The sliding sums decide a sample
// unless their rate lies within a hair of a threshold; there the sample's own fit decides, so
// that every sample is judged as by its own fit.
template <class Times, class Depths>
std::vector<Run> motionRuns(const Times& t, const Depths& d, size_t n, const PassOptions& options) {
    std::vector<Run> runs;
    const qint64 half = std::max<qint64>(options.rateWindowMs / 2, 1);
    const double hair = 1e-6 * std::max(1.0, std::abs(options.minRate));
    SlidingFit<Times, Depths> fit(t, d);
    size_t lo = 0, hi = 0; // the window [lo, hi)
    for (size_t i = 0; i < n; ++i) {
        while (t[i] - t[lo] > half)
            fit.remove(lo++);
        while (hi < n && t[hi] - t[i] <= half)
            fit.add(hi++);
        // Afresh every so often, and after a gap (a damaged record far back in time, put in
        // order), so that no window is summed far from its anchor.
        if (i % SlidingFit<Times, Depths>::kReanchor == 0 || t[i] - fit.anchor() > 4 * half)
            fit.reanchor(i, lo, hi);
        double rate = 0;
        if (hi - lo >= 2) {
            const std::optional<double> quick = fit.rate(hi - lo);
            const bool nearThreshold = !quick || std::abs(*quick - options.minRate) <= hair ||
                                       std::abs(*quick + options.minRate) <= hair;
            rate = nearThreshold ? exactRate(t, d, lo, hi, i) : *quick;
        }
        const Motion m = rate >= options.minRate ? Down : rate <= -options.minRate ? Up : Still;
        if (!runs.empty() && runs.back().motion == m) {
            runs.back().last = i;
            continue;
        }
        const int id = static_cast<int>(runs.size());
        runs.push_back(Run{m, i, i, id - 1, -1});
        if (id > 0)
            runs[static_cast<size_t>(id - 1)].next = id;
    }
    return runs;
}

// Joins stretches shorter than `minMs` into their neighbours, shortest first, keeping
// neighbouring runs of different motions.
template <class Times>
void absorbShortRuns(std::vector<Run>& runs, const Times& t, qint64 intervalMs, qint64 minMs) {
    auto duration = [&](const Run& r) { return t[r.last] - t[r.first] + intervalMs; };
    std::set<std::pair<qint64, int>> shortRuns;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (duration(runs[i]) < minMs)
            shortRuns.insert({duration(runs[i]), static_cast<int>(i)});
    }
    auto forget = [&](int id) { shortRuns.erase({duration(runs[static_cast<size_t>(id)]), id}); };
    auto unlink = [&](int id) {
        Run& r = runs[static_cast<size_t>(id)];
        if (r.prev >= 0)
            runs[static_cast<size_t>(r.prev)].next = r.next;
        if (r.next >= 0)
            runs[static_cast<size_t>(r.next)].prev = r.prev;
        r.prev = r.next = -2; // gone
    };
    while (!shortRuns.empty()) {
        const int id = shortRuns.begin()->second;
        Run& r = runs[static_cast<size_t>(id)];
        if (r.prev < 0 && r.next < 0)
            break; // the whole segment is one stretch
        forget(id);
        const int p = r.prev, n = r.next;
        int into;
        if (p >= 0 && n >= 0 && runs[static_cast<size_t>(p)].motion == runs[static_cast<size_t>(n)].motion) {
            forget(p);
            forget(n);
            runs[static_cast<size_t>(p)].last = runs[static_cast<size_t>(n)].last;
            unlink(id);
            unlink(n);
            into = p;
        } else if (p < 0 || (n >= 0 && duration(runs[static_cast<size_t>(n)]) >
                                           duration(runs[static_cast<size_t>(p)]))) {
            forget(n);
            runs[static_cast<size_t>(n)].first = r.first;
            unlink(id);
            into = n;
        } else {
            forget(p);
            runs[static_cast<size_t>(p)].last = r.last;
            unlink(id);
            into = p;
        }
        const Run& merged = runs[static_cast<size_t>(into)];
        if (duration(merged) < minMs)
            shortRuns.insert({duration(merged), into});
    }
}
} // namespace

const char* passKindName(PassKind kind) {
    switch (kind) {
    case PassKind::Down:
        return "down";
    case PassKind::Bottom:
        return "bottom";
    case PassKind::Up:
        return "up";
    case PassKind::Surface:
        return "surface";
    }
    return "";
}

QString passKindLabel(PassKind kind) {
    switch (kind) {
    case PassKind::Down:
        return QCoreApplication::translate("plot", "下行");
    case PassKind::Bottom:
        return QCoreApplication::translate("plot", "底部");
    case PassKind::Up:
        return QCoreApplication::translate("plot", "上行");
    case PassKind::Surface:
        return QCoreApplication::translate("plot", "水面");
    }
    return QString();
}

namespace {
// The passes of the first `n` samples of a series (times ascending), read through `t` and `d`
// where they lie: a month's segment is neither copied nor held twice.
template <class Times, class Depths>
std::vector<Pass> passesOf(const Times& t, const Depths& d, size_t n, qint64 intervalMs,
                           const PassOptions& options) {
    std::vector<Pass> passes;
    if (n == 0)
        return passes;
    const MedianOfFive<Depths> filtered(d, n);
    std::vector<Run> runs = motionRuns(t, filtered, n, options);
    absorbShortRuns(runs, t, intervalMs, options.minDurationMs);

    // The surviving runs in order, each with the kind of pass it becomes.
    struct Piece {
        PassKind kind;
        size_t first, last;
    };
    std::vector<Run> order;
    int head = 0;
    while (runs[static_cast<size_t>(head)].prev != -1) // the first run may have joined the second
        ++head;
    for (int id = head; id >= 0; id = runs[static_cast<size_t>(id)].next) {
        Run r = runs[static_cast<size_t>(id)];
        // A stretch that took in its still neighbours may no longer get anywhere: from its first
        // to its last sample it must keep half the rate that counts as moving.
        if (r.motion != Still && r.last > r.first) {
            const double seconds = static_cast<double>(t[r.last] - t[r.first]) / 1000.0;
            const double net = (filtered[r.last] - filtered[r.first]) / seconds;
            if ((r.motion == Down ? net : -net) < options.minRate / 2)
                r.motion = Still;
        }
        if (!order.empty() && order.back().motion == r.motion)
            order.back().last = r.last;
        else
            order.push_back(r);
    }
    std::vector<Piece> pieces;
    for (size_t k = 0; k < order.size(); ++k) {
        const Run& r = order[k];
        PassKind kind;
        if (r.motion == Down) {
            kind = PassKind::Down;
        } else if (r.motion == Up) {
            kind = PassKind::Up;
        } else {
            // Neighbours of a still run move (runs alternate), or there are none.
            const bool afterDown = k > 0 && order[k - 1].motion == Down;
            const bool afterUp = k > 0 && order[k - 1].motion == Up;
            const bool beforeDown = k + 1 < order.size() && order[k + 1].motion == Down;
            const bool beforeUp = k + 1 < order.size() && order[k + 1].motion == Up;
            if (afterDown && beforeDown)
                kind = PassKind::Down; // a pause on the way down
            else if (afterUp && beforeUp)
                kind = PassKind::Up;
            else if (afterDown || (!afterUp && beforeUp))
                kind = PassKind::Bottom;
            else
                kind = PassKind::Surface;
        }
        if (!pieces.empty() && pieces.back().kind == kind)
            pieces.back().last = r.last;
        else
            pieces.push_back(Piece{kind, r.first, r.last});
    }

    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        Pass p;
        p.kind = piece.kind;
        p.start = t[piece.first];
        p.end = k + 1 < pieces.size() ? t[pieces[k + 1].first] : t[piece.last] + intervalMs;
        p.samples = static_cast<qint64>(piece.last - piece.first + 1);
        p.startDepth = d[piece.first];
        p.endDepth = d[piece.last];
        p.minDepth = p.maxDepth = d[piece.first];
        for (size_t i = piece.first + 1; i <= piece.last; ++i) {
            p.minDepth = std::min(p.minDepth, d[i]);
            p.maxDepth = std::max(p.maxDepth, d[i]);
        }
        const qint64 span = t[piece.last] - t[piece.first];
        p.meanRate = span > 0 ? (p.endDepth - p.startDepth) / (static_cast<double>(span) / 1000.0) : 0;
        passes.push_back(p);
    }
    return passes;
}
} // namespace

std::vector<Pass> detectPasses(const std::vector<qint64>& times, const std::vector<double>& depths,
                               qint64 intervalMs, const PassOptions& options) {
    return passesOf(times, depths, std::min(times.size(), depths.size()), intervalMs, options);
}

namespace {
// One segment's depth at a time, its passes added to the list when the next segment begins.
class PassCollector : public SampleSink {
  public:
    PassCollector(PassList& list, const PassOptions& options, qint64 intervalMs, int decimals)
        : m_list(list), m_options(options), m_interval(intervalMs), m_divisor(std::pow(10.0, decimals)) {}

    void recordSegment(qint64 segment) override {
        if (segment != m_segment)
            close();
        m_segment = segment;
    }
    bool sample(qint64 time, const SlotValues& values) override {
        m_times.push_back(time);
        m_depths.push_back(static_cast<double>(values[SlotDepth]) / m_divisor);
        return true;
    }
    void close() {
        if (m_times.empty())
            return;
        // A damaged file may hold records out of order: the passes need time order.
        bool sorted = true;
        for (size_t i = 1; i < m_times.size() && sorted; ++i)
            sorted = m_times[i - 1] <= m_times[i];
        if (!sorted) {
            std::vector<size_t> order(m_times.size());
            std::iota(order.begin(), order.end(), size_t{0});
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return m_times[a] < m_times[b]; });
            ChunkedSeries<qint64> t;
            ChunkedSeries<double> d;
            for (size_t i : order) {
                t.push_back(m_times[i]);
                d.push_back(m_depths[i]);
            }
            m_times = std::move(t);
            m_depths = std::move(d);
        }
        for (Pass p : passesOf(m_times, m_depths, m_times.size(), m_interval, m_options)) {
            p.segment = m_segment;
            p.number = static_cast<qint64>(m_list.passes.size()) + 1;
            m_list.passes.push_back(p);
        }
        m_withDepth.push_back(m_segment);
        m_times.clear();
        m_depths.clear();
    }
    const std::vector<qint64>& segmentsWithDepth() const { return m_withDepth; }

  private:
    PassList& m_list;
    const PassOptions& m_options;
    qint64 m_interval;
    double m_divisor;
    qint64 m_segment = 0;
    ChunkedSeries<qint64> m_times;
    ChunkedSeries<double> m_depths;
    std::vector<qint64> m_withDepth;
};
} // namespace

PassList filePasses(const QString& path, const PassOptions& options) {
    PassList list;
    const QString name = QFileInfo(path).fileName();
    const ModelFromName model = modelFromFileName(name);
    if (!model.named || model.model != 5) {
        list.noDepth = true;
        list.error = model.named && model.error.isEmpty()
                         ? QStringLiteral("%1 records no depth (model %2); passes come from a model 5 file")
                               .arg(name)
                               .arg(model.model)
                         : QStringLiteral(
                               "%1 records no depth (no model in its name); passes come from a model 5 file")
                               .arg(name);
        return list;
    }
    const ModelLayout* layout = findModelLayout(5);
    const int decimals = valueColumns(5).front().decimals;
    PassCollector collector(list, options, layout->intervalMs, decimals);
    const SampleReadResult read = readSamples(path, *layout, SampleSelection{}, collector);
    if (!read.ok) {
        list.error = QStringLiteral("%1: %2").arg(name, read.error);
        return list;
    }
    collector.close();
    list.segments = read.counts.segments;
    const std::vector<qint64>& with = collector.segmentsWithDepth();
    for (qint64 s = 1; s <= list.segments; ++s) {
        if (std::find(with.begin(), with.end(), s) == with.end())
            list.segmentsWithoutDepth.push_back(s);
    }
    list.ok = true;
    return list;
}

std::optional<Pass> findPass(const PassList& list, qint64 number) {
    if (number < 1 || number > static_cast<qint64>(list.passes.size()))
        return std::nullopt;
    return list.passes[static_cast<size_t>(number - 1)];
}
