/*
 * Loads one segment on a worker thread and turns the result into the texts, window and per-track
 * data a view reads. open() sets the segment and calls load(), which hands copies of the settings
 * to the pool; when the job ends, apply() installs its result and resetView() fits the window to
 * it. A generation counter ties each result to the load that asked for it, so a result overtaken
 * by another load or by close() is dropped. Zooming, panning and the pointer work on the loaded
 * profile without reading the file again.
 */
#include "export/page/segment_profile.h"

#include "export/export_log.h"
#include "shell/console.h"
#include "shell/memory.h"
#include "store/data_files.h"
#include "subtitles/payload.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <future>

namespace {
// Runs `fn` on the global pool; a job outlives a state destroyed meanwhile: it holds its own
// promise.
template <class T, class F> QFuture<T> runInPool(F fn) {
    // Shared because the pool's job must be copyable, while a QPromise can only be moved.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn]() mutable {
        promise->addResult(fn());
        // Finishing is what makes a watcher of this future emit finished, so the result has to be
        // added first.
        promise->finish();
    });
    return future;
}
} // namespace

// What the worker hands to apply(). An empty member means that part was not asked for, so apply()
// leaves the matching state alone.
struct SegmentProfileState::Loaded {
    std::optional<FileStatistics> statistics; // not when only the tracks are added
    std::optional<DepthProfileLoad> depth;    // model 5 only
};

SegmentProfileState::SegmentProfileState(QObject* parent) : QObject(parent) {}

SegmentProfileState::~SegmentProfileState() = default;

void SegmentProfileState::setDocuments(const QString& documents) {
    if (documents == m_documents)
        return;
    m_documents = documents;
    emit documentsChanged();
}

void SegmentProfileState::setComputerClock(bool computer) {
    if (computer == m_computerClock)
        return;
    m_computerClock = computer;
    emit computerClockChanged();
    // Passes are timed by the chosen clock, so the segment is read again; with none open, the
    // choice waits for the next load.
    if (!m_fileName.isEmpty())
        open(m_fileName, m_segment);
}

// Everything is checked before any member changes, so a refused name leaves the current segment as
// it was. A slash is refused because load() appends the name to the data folder.
bool SegmentProfileState::open(const QString& fileName, int segment) {
    const ModelFromName model = modelFromFileName(fileName);
    if (!fileName.endsWith(QLatin1String(".txt")) || fileName.contains(QLatin1Char('/')) || !model.named ||
        !findModelLayout(model.model) || segment < 1)
        return false;
    m_fileName = fileName;
    m_segment = segment;
    m_available = model.model == 5;
    // Cleared here and not in forgetLoaded(), which also runs when only the tracks are loaded and
    // no new statistics line will come.
    m_statsText.clear();
    load(true);
    return true;
}

void SegmentProfileState::setDepthMode(bool depth) {
    if (depth == m_depthMode)
        return;
    m_depthMode = depth;
    emit depthModeChanged();
    // The tracks come with the mode: the time plot of a long segment needs only its passes.
    if (depth && m_available && !m_fileName.isEmpty() && !m_withTracks)
        load(false);
}

// Emits nothing itself: the callers signal once their own fields are set too. The reductions must
// go with the profile, as they are indexed by its tracks.
void SegmentProfileState::forgetLoaded() {
    m_depthLoaded = false;
    m_failed = false;
    m_noClockLog = false;
    m_notes.clear();
    m_profile = DepthProfile{};
    m_reduced.clear();
    m_readout.clear();
    m_pointerFraction = -1;
    m_pointerDepth.reset();
}

void SegmentProfileState::load(bool statistics) {
    forgetLoaded();
    m_loading = true;
    m_withTracks = m_depthMode;
    const quint64 generation = ++m_generation;
    // Replacing the watcher disconnects the previous load but does not stop it: that job runs to
    // its end and its result is discarded.
    m_watcher = std::make_unique<QFutureWatcher<std::shared_ptr<Loaded>>>();
    auto* watcher = m_watcher.get();
    // Connected before the future is set, or a job that ends quickly could finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation] { apply(*watcher->result(), generation); });
    // The job gets these copies and never touches a member, since the object may change or be
    // destroyed while it runs.
    const QString folder = dataFolderPath(m_documents);
    const QString fileName = m_fileName;
    const QString path = folder + QLatin1Char('/') + fileName;
    const int segment = m_segment;
    const bool depth = m_available;
    const bool tracks = m_withTracks;
    const RecordClock clock = m_computerClock ? RecordClock::Computer : RecordClock::Instrument;
    watcher->setFuture(runInPool<std::shared_ptr<Loaded>>(
        [folder, path, fileName, segment, statistics, depth, tracks, clock] {
            QElapsedTimer took;
            took.start();
            auto loaded = std::make_shared<Loaded>();
            // A depth file's statistics and its passes read the file each: side by side, a
            // month's segment shows in the time either takes.
            std::future<FileStatistics> stats;
            if (statistics)
                stats = std::async(depth ? std::launch::async : std::launch::deferred,
                                   [path, segment] { return fileStatistics(path, segment); });
            if (depth)
                loaded->depth = loadDepthProfile(folder, fileName, segment, clock, PassOptions{}, tracks);
            if (statistics)
                loaded->statistics = stats.get();
            // The passes of a month's segment took tens of megabytes in pieces this thread's
            // heap keeps unless asked: hand them back before the view settles.
            returnFreedMemory();
            qCDebug(lcExport).noquote() << "profile of segment" << segment << "of" << path
                                        << (tracks ? "with its tracks in" : "in") << took.elapsed() << "ms";
            return loaded;
        }));
    emit loadedChanged();
    emit viewChanged();
    emit readoutChanged();
}

void SegmentProfileState::apply(Loaded& loaded, quint64 generation) {
    if (generation != m_generation)
        return;
    m_loading = false;
    if (loaded.statistics && loaded.statistics->ok && !loaded.statistics->segments.empty())
        m_statsText = statisticsLine(loaded.statistics->columns, loaded.statistics->segments.front());
    if (loaded.depth) {
        DepthProfileLoad& d = *loaded.depth;
        m_depthLoaded = d.ok;
        m_failed = !d.ok;
        m_noClockLog = d.noClockLog;
        m_notes = d.notes;
        if (!d.ok)
            printConsole(d.error);
        m_profile = std::move(d.profile);
        // One empty slot per track, filled on demand. reduced() checks its index against the
        // tracks only, so both must have the same length.
        m_reduced.assign(m_profile.tracks.size(), std::nullopt);
    }
    // The window is fitted before loadedChanged, so whoever reacts to that signal already reads
    // the new range.
    resetView();
    emit loadedChanged();
}

void SegmentProfileState::close() {
    ++m_generation;
    m_withTracks = false;
    if (m_depthMode) {
        m_depthMode = false;
        emit depthModeChanged();
    }
    m_watcher.reset();
    m_fileName.clear();
    m_segment = 0;
    m_loading = false;
    m_available = false;
    m_statsText.clear();
    forgetLoaded();
    emit loadedChanged();
    resetView();
    // Needed on its own: forgetLoaded() has dropped the pointer's depth, so viewMoved() no longer
    // signals the readout.
    emit readoutChanged();
}

// Leaves 2% free at both ends: depths 0 to 50 give a window from -1 to 51 and a last argument of
// 0.05. A single depth of 10 has no range, so it gets 9 to 11 and 0.01.
void SegmentProfileState::resetView() {
    const double range = m_profile.maxDepth - m_profile.minDepth;
    const double margin = range > 0 ? range * 0.02 : 1.0;
    m_window.reset(m_profile.minDepth - margin, m_profile.maxDepth + margin, std::max(range / 1000, 0.01));
    viewMoved();
}

void SegmentProfileState::zoom(double factor, double anchor) {
    if (!ready())
        return;
    m_window.zoom(factor, anchor);
    viewMoved();
}

void SegmentProfileState::pan(double fraction) {
    if (!ready())
        return;
    m_window.pan(fraction);
    viewMoved();
}

void SegmentProfileState::viewMoved() {
    // Each reduction covers the old visible depths. Only the contents are dropped; the slots stay,
    // one per track.
    for (auto& r : m_reduced)
        r.reset();
    emit viewChanged();
    // The readout keeps its depth; the pointer moves with the view.
    if (m_pointerDepth) {
        m_pointerFraction = m_window.fractionOf(*m_pointerDepth);
        emit readoutChanged();
    }
}

void SegmentProfileState::pointAt(double fraction) {
    if (!ready())
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double depth = m_window.depthAt(fraction);
    // A few pixels' worth on a view of some hundred: what the eye takes as "at this depth".
    const double reach = (m_window.bottom() - m_window.top()) / 100;
    m_pointerDepth = depth;
    m_pointerFraction = fraction;
    m_readout = depthReadoutText(m_profile, readingsAt(m_profile, depth, reach), depth);
    emit readoutChanged();
}

void SegmentProfileState::clearPointer() {
    m_readout.clear();
    m_pointerFraction = -1;
    m_pointerDepth.reset();
    emit readoutChanged();
}

double SegmentProfileState::yOfDepth(double depth, double height) const {
    return m_window.fractionOf(depth) * height;
}

// The order matters: loading hides the rest, and the missing clock log comes before the general
// failure it would otherwise be reported as. Missing tracks count only if this load asked for
// them.
QString SegmentProfileState::message() const {
    if (m_loading)
        return QCoreApplication::translate("SegmentPlot", "正在读取…");
    if (!m_available)
        return QCoreApplication::translate("plot", "按深度只用于深度文件（型号 5）");
    if (m_failed && m_noClockLog)
        return QCoreApplication::translate("SegmentPlot", "此文件没有时钟记录，无法按电脑时钟校正");
    if (m_failed || (m_depthLoaded && m_withTracks && m_profile.tracks.empty()))
        return QCoreApplication::translate("plot", "此段没有可按深度显示的读数");
    return QString();
}

QStringList SegmentProfileState::trackLabels() const {
    QStringList labels;
    for (const DepthTrack& t : m_profile.tracks) {
        // Two instruments of one model: the file tells their tracks apart.
        const bool shared =
            std::count_if(m_profile.tracks.begin(), m_profile.tracks.end(), [&](const DepthTrack& o) {
                return std::strcmp(o.column.name, t.column.name) == 0;
            }) > 1;
        QString stem = t.source;
        // Cuts the four characters of ".txt".
        stem.chop(4);
        labels << columnLabel(t.column) + (shared ? QStringLiteral(" ") + stem : QString());
    }
    return labels;
}

QString SegmentProfileState::passColor(PassKind kind) {
    switch (kind) {
    case PassKind::Down:
        return downColor();
    case PassKind::Up:
        return upColor();
    case PassKind::Bottom:
        return QStringLiteral("#8d6e63");
    case PassKind::Surface:
        return restColor();
    }
    return restColor();
}

QString SegmentProfileState::depthSpanText() const {
    if (!ready())
        return QString();
    // The first model 5 column is the depth, so the span shows as many decimals as the depth is
    // recorded with.
    const int d = valueColumns(5).front().decimals;
    return QCoreApplication::translate("plot", "深度 %1 — %2")
        .arg(QString::number(viewTop(), 'f', d), QString::number(viewBottom(), 'f', d));
}

// The reference points into the cache: it holds until the view moves, another load begins, or the
// same track is asked for with other rows. An index out of range gets a shared empty track.
const ReducedTrack& SegmentProfileState::reduced(int track, int rows) {
    static const ReducedTrack none;
    if (track < 0 || track >= static_cast<int>(m_profile.tracks.size()))
        return none;
    std::optional<ReducedTrack>& r = m_reduced[static_cast<size_t>(track)];
    // Only the rows need comparing, because viewMoved() has already emptied the slot if the
    // visible depths changed.
    if (!r || r->rows != rows)
        r = reduceTrack(m_profile, static_cast<size_t>(track), viewTop(), viewBottom(), rows);
    return *r;
}
