/*
 * Answers what the subtitles show at a second of a video from data files read once into memory.
 * load() keeps each file's samples with their instrument times and their times on the chosen
 * clock, and the times of samples that failed to decode. covers() tells whether a sample window
 * can be answered from that; itemAt() replays the window against the files and merges the nearest
 * samples into one item, which momentText() turns into text. subtitleLinesForSecond() runs this
 * chain in the order it needs: itemAt() does not check the cover itself.
 */
#include "subtitles/video_moments.h"

#include "shell/numbers.h"
#include "store/file_store.h"
#include "subtitles/ass_text.h"
#include "subtitles/nearest_merge.h"
#include "subtitles/subtitles_log.h"

#include <QDir>
#include <QFile>

#include <algorithm>

// One data file as read for a stretch of time. The generator drops a whole file on the first
// sample in its window that fails to decode, so the failures are kept by time: a window decides
// for itself whether the file counts.
struct MomentReadings::FileReading {
    QString name;
    std::vector<int> valueSlots;
    // A failure every window meets (unreadable, a time or payload that does not parse): the file
    // contributes nothing to any run.
    bool failed = false;
    // On the computer's clock: the file's clock log, or why it has none.
    std::optional<ClockMapping> mapping;
    // Kept at load time, but it becomes an error only when itemAt() finds samples of this file in
    // the window asked for.
    QString clockError;
    SampleWindow readWindow{0, 0};       // on the instrument's clock
    std::vector<qint64> badTimes;        // samples that failed to decode, instrument times, ascending
    std::vector<qint64> instrumentTimes; // file order
    std::vector<qint64> times;           // on the chosen clock, file order
    // Stored row by row: with 3 slots, the second slot of sample 2 is at 2 * 3 + 1 = 7.
    std::vector<qint64> values;          // slots.size() per sample
    bool ascending = true;               // `times` never goes back
    // A sorted copy for anyIn(). `instrumentTimes` itself must stay in file order, because its
    // indexes pair with those of `times` and `values`.
    std::vector<qint64> sortedInstrumentTimes;

    // The window is half-open: the first time not below `from` decides, and a sample exactly at
    // `until` does not count. `sorted` must ascend.
    bool anyIn(const std::vector<qint64>& sorted, SampleWindow w) const {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), w.from);
        return it != sorted.end() && *it < w.until;
    }
};

namespace {
bool inside(SampleWindow inner, SampleWindow outer) {
    return inner.from >= outer.from && inner.until <= outer.until;
}
} // namespace

// With 10 seconds the items are 0 to 9: 3500 ms gives 3, -200 ms gives 0 and 12000 ms gives 9. An
// empty span returns early because clamp needs an upper bound that is not below the lower one.
qint64 VideoSpan::secondAt(qint64 positionMs) const {
    const qint64 n = seconds();
    if (n <= 0)
        return 0;
    return std::clamp<qint64>(positionMs >= 0 ? positionMs / 1000 : 0, 0, n - 1);
}

// Files are read one after another: each read is queued and waited for, so the locals its hooks
// capture outlive it. On cancellation `readings` stays null and the files read so far are dropped.
MomentReadings::Load MomentReadings::load(const FileStore& files, SampleWindow cover, RecordClock clock,
                                          const std::atomic<bool>* cancel) {
    Load out;
    auto readings = std::shared_ptr<MomentReadings>(new MomentReadings);
    readings->m_clock = clock;
    readings->m_cover = cover;
    const QString folder = files.folder();
    QString error;
    const auto entries = listDataFiles(folder, &error);
    if (!entries) {
        out.error = error;
        return out;
    }
    auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    for (const DataFileEntry& entry : *entries) {
        if (cancelled()) {
            out.cancelled = true;
            return out;
        }
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.name));
        const ModelFromName model = modelFromFileName(name);
        const ModelLayout* layout = model.named ? findModelLayout(model.model) : nullptr;
        if (!layout)
            continue;
        auto file = std::make_shared<FileReading>();
        file->name = name;
        file->valueSlots = layout->valueSlots;
        const QString path = QDir(folder).filePath(name);
        if (clock == RecordClock::Computer)
            file->mapping = clockMappingFor(path, &file->clockError);
        // Must follow the clock mapping, which readWindowFor() uses to turn the cover into
        // instrument times.
        file->readWindow = readings->readWindowFor(*file, cover);
        DataFileHooks hooks;
        hooks.sample = [&](qint64 time, const SlotValues& values) {
            const qint64 onClock = file->mapping ? file->mapping->toComputer(time) : time;
            // Equal times still count as ascending; a step back makes itemAt() look at all samples
            // instead of searching.
            if (!file->times.empty() && onClock < file->times.back())
                file->ascending = false;
            file->instrumentTimes.push_back(time);
            file->times.push_back(onClock);
            for (const int slot : file->valueSlots)
                file->values.push_back(values[static_cast<std::size_t>(slot)]);
        };
        hooks.badSample = [&](qint64 time) { file->badTimes.push_back(time); };
        // Lets a long file be given up midway; the Stopped outcome below is taken as a
        // cancellation.
        hooks.line = [&](std::string_view, qint64) { return !cancelled(); };
        QString readError;
        const ReadOutcome outcome =
            files.queue()
                .run(path,
                     [&] { return readDataFile(path, name, *layout, file->readWindow, hooks, &readError); })
                .get();
        if (outcome == ReadOutcome::Stopped) {
            out.cancelled = true;
            return out;
        }
        // Samples gathered before the failure are dropped too. The file stays in the list, marked,
        // so that the other methods pass over it, and loading goes on with the next one.
        if (outcome == ReadOutcome::Failed) {
            qCDebug(lcSubtitles).noquote() << "moments:" << readError;
            file->failed = true;
            file->times.clear();
            file->instrumentTimes.clear();
            file->values.clear();
        }
        std::sort(file->badTimes.begin(), file->badTimes.end());
        file->sortedInstrumentTimes = file->instrumentTimes;
        std::sort(file->sortedInstrumentTimes.begin(), file->sortedInstrumentTimes.end());
        readings->m_files.push_back(std::move(file));
    }
    out.readings = std::move(readings);
    return out;
}

// The stretch of the file, in its instrument times, that a run over `window` reads. load() and
// itemAt() both ask here, so what was kept and what is wanted are widened by the same rule.
SampleWindow MomentReadings::readWindowFor(const FileReading& file, SampleWindow window) const {
    if (m_clock == RecordClock::Instrument || !file.mapping)
        return window;
    // As the generator widens it: the window's image on the instrument's clock, with slack.
    return SampleWindow{saturatingAdd(file.mapping->toInstrument(window.from), -kClockSlackMs),
                        saturatingAdd(file.mapping->toInstrument(window.until), kClockSlackMs)};
}

// Two tests: the window must lie in the cover, and its widened image must lie in what was read of
// each file. Failed files add nothing to an item, so they need no check.
bool MomentReadings::covers(SampleWindow window) const {
    if (!inside(window, m_cover))
        return false;
    return std::all_of(m_files.begin(), m_files.end(), [&](const auto& file) {
        return file->failed || inside(readWindowFor(*file, window), file->readWindow);
    });
}

// Starts with an unfilled item and lets the files add to it in list order. A bad sample in the
// window costs only its own file, while records without a clock log end the whole call. The caller
// must have checked covers() first.
std::optional<SubtitleItem> MomentReadings::itemAt(qint64 time, SampleWindow window, QString* error) const {
    std::vector<SubtitleItem> grid{SubtitleItem(time)};
    for (const auto& file : m_files) {
        if (file->failed)
            continue;
        const SampleWindow readWindow = readWindowFor(*file, window);
        // The generator's reading of this window would fail on one of these and drop the file.
        if (file->anyIn(file->badTimes, readWindow))
            continue;
        // Comes after the test for bad samples, so a file already dropped for one cannot end the
        // run over its missing clock log.
        if (m_clock == RecordClock::Computer && !file->mapping) {
            if (file->anyIn(file->sortedInstrumentTimes, window)) {
                *error = file->clockError;
                return std::nullopt;
            }
            continue;
        }
        NearestSampleMerge merge(time, 1, file->valueSlots);
        const std::size_t width = file->valueSlots.size();
        // Checks sample `i` on both clocks, since load() may have kept samples far outside this
        // window, then spreads its stored row over a full slot array. Slots the file's layout
        // lacks stay marked absent.
        auto offer = [&](std::size_t i) {
            if (!window.contains(file->times[i]) || !readWindow.contains(file->instrumentTimes[i]))
                return;
            SlotValues values;
            values.fill(kAbsentValue);
            for (std::size_t s = 0; s < width; ++s)
                values[static_cast<std::size_t>(file->valueSlots[s])] = file->values[i * width + s];
            merge.offer(file->times[i], values);
        };
        // Only samples less than a second away can fill the item; in a file that keeps its order
        // they lie together, and offering them in file order keeps the merge's tie rule.
        if (file->ascending) {
            // For time 5000 this offers 4001 to 5999; samples at 4000 or 6000 are a full second
            // away. The saturating sums keep times near the type's limits from wrapping.
            const auto first =
                std::lower_bound(file->times.begin(), file->times.end(), saturatingAdd(time, -999));
            const auto last = std::upper_bound(first, file->times.end(), saturatingAdd(time, 999));
            for (auto it = first; it != last; ++it)
                offer(static_cast<std::size_t>(it - file->times.begin()));
        } else {
            // Somewhere the times go back, so a binary search could miss samples; offer() sorts
            // out those outside the window.
            for (std::size_t i = 0; i < file->times.size(); ++i)
                offer(i);
        }
        merge.mergeInto(grid);
    }
    return grid.front();
}

std::vector<MomentReadings::Point> MomentReadings::series(int slot, qint64 from, qint64 until) const {
    std::vector<Point> points;
    for (const auto& file : m_files) {
        const auto at = std::find(file->valueSlots.begin(), file->valueSlots.end(), slot);
        if (file->failed || at == file->valueSlots.end())
            continue;
        const std::size_t width = file->valueSlots.size();
        const std::size_t column = static_cast<std::size_t>(at - file->valueSlots.begin());
        for (std::size_t i = 0; i < file->times.size(); ++i) {
            const qint64 t = file->times[i];
            const qint64 held = file->values[i * width + column];
            if (t >= from && t < until && held != kAbsentValue)
                points.push_back(Point{t, slotValue(slot, held)});
        }
        // One file supplies the whole series. A later file is looked at only while no value has
        // been found in the range.
        if (!points.empty())
            break;
    }
    // Stable, so samples with equal times keep their file order.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.time < b.time; });
    return points;
}

// A held depth of 12345 gives 12.345 and a held heading of 9050 gives 90.5; other slots are not
// scaled. The absent marker gets no special treatment here, so series() filters it out before
// calling.
double slotValue(int slot, qint64 held) {
    switch (slot) {
    case SlotDepth:
        return static_cast<double>(held) / 1000.0;
    case SlotHeading:
    case SlotPitch:
    case SlotRoll:
        return static_cast<double>(held) / 100.0;
    default:
        return static_cast<double>(held);
    }
}

// Lets DialogueText write the item's lines, then cuts the texts out by their style fields. When no
// line carries a style, its text stays empty and its shown flag false.
MomentText momentText(const SubtitleItem& item, qint64 firstTime, const Clock& clock,
                      const std::optional<SubtitleLayout>& layout) {
    std::string out;
    DialogueText text(clock, firstTime, layout ? &*layout : nullptr);
    text.append(out, item);
    MomentText moment;
    // Each line is "Dialogue: 0,START,END,StyleN,,,,,,TEXT"; the text follows the style's fields.
    const QLatin1String first(",Style0,,,,,,"), second(",Style1,,,,,,");
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const qsizetype at = line.indexOf(first); at >= 0) {
            moment.firstShown = true;
            moment.first = line.mid(at + first.size());
        } else if (const qsizetype at2 = line.indexOf(second); at2 >= 0) {
            moment.secondShown = true;
            moment.second = line.mid(at2 + second.size());
        }
    }
    return moment;
}

std::optional<MomentText> subtitleLinesForSecond(const MomentReadings& readings, const VideoSpan& span,
                                                 qint64 second, const Clock& clock,
                                                 const std::optional<SubtitleLayout>& layout,
                                                 QString* error) {
    const SampleWindow window = span.window();
    // Outside the cover itemAt() would find too few samples and return a poorer item without an
    // error, so such a window is refused first.
    if (!readings.covers(window)) {
        *error = QStringLiteral("the readings were read for another stretch of time");
        return std::nullopt;
    }
    // In a span from 10000, second 3 is the item at 13000. `second` is not clamped here;
    // VideoSpan::secondAt() gives one within the grid.
    const std::optional<SubtitleItem> item = readings.itemAt(span.from() + 1000 * second, window, error);
    if (!item)
        return std::nullopt;
    return momentText(*item, span.from(), clock, layout);
}
