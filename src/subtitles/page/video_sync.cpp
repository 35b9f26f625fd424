/*
 * Keeps a video's position and the data's readings in step through one offset. Opening a video
 * starts a read of the data around it on a worker thread; the result comes back to this object's
 * thread, where the subtitle lines and the plot are rebuilt. From then on a change of position or
 * offset goes through its setter, which stores the value, signals it and rebuilds both again.
 * Keys, step buttons, plot clicks and the player's own reports all end in those two setters. The
 * player is reached only by its "position" property, so this code needs no media type.
 */
#include "subtitles/page/video_sync.h"

#include "screens/video_feedback.h"
#include "shell/numbers.h"
#include "store/file_store.h"
#include "subtitles/subtitles_log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaProperty>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
struct PlotValue {
    const char* label;
    int slot;
};
// The row number is the plot choice that the view passes back and m_plotChoice stores, so names
// and slots must keep the same order. QT_TRANSLATE_NOOP only marks the text; plotChoices()
// translates it, with the same "values" context.
constexpr PlotValue kPlotValues[] = {
    {QT_TRANSLATE_NOOP("values", "深度"), SlotDepth},   {QT_TRANSLATE_NOOP("values", "速度"), SlotSpeed},
    {QT_TRANSLATE_NOOP("values", "方位"), SlotHeading}, {QT_TRANSLATE_NOOP("values", "俯仰"), SlotPitch},
    {QT_TRANSLATE_NOOP("values", "横滚"), SlotRoll},    {QT_TRANSLATE_NOOP("values", "伽玛"), SlotGamma},
};
// The offset's steps: a frame (1/fps), a tenth of a second, a second, a minute, an hour, each
// either way. `frames` steps by frames, `ms` by time.
struct OffsetStep {
    const char* name;
    const char* label;
    int frames;
    qint64 ms;
};
// The view names a step by its row here, through offsetSteps() and applyOffsetStep(), so both must
// read the same table. A row fills either `frames` or `ms`; a nonzero `frames` wins.
constexpr OffsetStep kOffsetSteps[] = {
    {"minusHour", QT_TRANSLATE_NOOP("VideoView", "−1时"), 0, -3600000},
    {"minusMinute", QT_TRANSLATE_NOOP("VideoView", "−1分"), 0, -60000},
    {"minusSecond", QT_TRANSLATE_NOOP("VideoView", "−1秒"), 0, -1000},
    {"minusTenth", QT_TRANSLATE_NOOP("VideoView", "−0.1秒"), 0, -100},
    {"minusFrame", QT_TRANSLATE_NOOP("VideoView", "−1帧"), -1, 0},
    {"plusFrame", QT_TRANSLATE_NOOP("VideoView", "+1帧"), 1, 0},
    {"plusTenth", QT_TRANSLATE_NOOP("VideoView", "+0.1秒"), 0, 100},
    {"plusSecond", QT_TRANSLATE_NOOP("VideoView", "+1秒"), 0, 1000},
    {"plusMinute", QT_TRANSLATE_NOOP("VideoView", "+1分"), 0, 60000},
    {"plusHour", QT_TRANSLATE_NOOP("VideoView", "+1时"), 0, 3600000},
};

// The readings are read this far around the video's span, so that offsets within it move the
// drawn readings at once; beyond, they are read again.
constexpr qint64 kReadMarginMs = 3600000;
constexpr qint64 kMinPlotSpanMs = 10000;

// One frame's length in ms, exactly (25 a second when the video does not say).
double framePeriod(const VideoInfo& info) {
    // The 1000.0 keeps the division in floating point: 30000/1001 gives 33.3667 ms, where integers
    // would cut it to 33.
    return info.hasFrameRate() ? 1000.0 * info.frameRateDen / info.frameRateNum : 40.0;
}
constexpr qint64 kMaxPlotSpanMs = 3600000;
} // namespace

VideoSyncState::VideoSyncState(const FileStore& files, const Clock& clock, QObject* parent)
    : QObject(parent), m_files(files), m_clock(clock) {
    // With one thread a replaced load ends before its successor starts, so two reads of the files
    // never run side by side for this object.
    m_pool.setMaxThreadCount(1);
}

VideoSyncState::~VideoSyncState() {
    // The flag goes up before the wait so that a load that heeds it can stop early. The wait
    // itself is needed because the task uses `this` and m_files.
    if (m_cancel)
        m_cancel->store(true);
    m_pool.waitForDone();
}

void VideoSyncState::open(const Opening& opening) {
    m_open = true;
    m_path = opening.path;
    m_info = opening.info;
    m_span = VideoSpan{opening.startMs, opening.info.durationMs, opening.offsetMs};
    // Kept apart from the span's offset, which moves later, so that close() can tell whether the
    // offset ended up different.
    m_openedOffset = opening.offsetMs;
    m_hasLayout = opening.layout.has_value();
    // A missing layout still needs a frame size and geometry for the view, so the default one
    // fills in. m_hasLayout remembers the difference, and refreshReadings() then passes no layout
    // on.
    m_layout = opening.layout.value_or(SubtitleLayout{});
    m_geometry = subtitleGeometry(m_layout);
    m_recordClock = opening.recordClock;
    m_position = 0;
    m_mediaMessage.clear();
    m_marking = false;
    m_markedPosition.reset();
    m_syncText = feedback::syncHint();
    m_readings.reset();
    // The fields are set before the first signal, because handlers read them back at once. load()
    // comes last, as it takes its window from m_span and its clock from m_recordClock.
    emit openedChanged();
    emit positionChanged();
    emit offsetChanged();
    emit mediaChanged();
    emit syncChanged();
    load();
}

QUrl VideoSyncState::source() const {
    return m_path.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_path);
}

QString VideoSyncState::title() const {
    return QFileInfo(m_path).fileName();
}

bool VideoSyncState::readingsReady() const {
    // The cover is checked against the offset as it is now, so readings taken for an earlier
    // offset count only while they still span the video.
    return m_readings && !m_loading && m_readings->covers(m_span.window());
}

void VideoSyncState::load() {
    if (m_cancel)
        m_cancel->store(true);
    // Each load gets a flag of its own. Reusing one would mean clearing it for the new load, which
    // could revive the old one before it noticed the cancel.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // Numbers the load so that a late result can be told from the current one: if load 1 reports
    // after load 2 was started, it finds m_loadRun at 2 and is dropped.
    const quint64 run = ++m_loadRun;
    const SampleWindow window = m_span.window();
    // A video lying from 10:00 to 10:20 on the data clock is read from 9:00 to 11:20. The
    // additions saturate, so an extreme offset stops at the number's limit and does not wrap
    // round.
    const SampleWindow cover{saturatingAdd(window.from, -kReadMarginMs),
                             saturatingAdd(window.until, kReadMarginMs)};
    m_loading = true;
    m_readingsNote = feedback::readingsLoading();
    emit readingsChanged();
    // The record clock is copied into the task, since open() may change the member while the task
    // runs. The members are written only in the queued call, on this object's thread, so they need
    // no lock.
    m_pool.start([this, run, cancel, cover, clock = m_recordClock] {
        MomentReadings::Load loaded = MomentReadings::load(m_files, cover, clock, cancel.get());
        // The state waits for this task before it goes, so `this` is alive here; a result for a
        // load that was replaced meanwhile is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, run, loaded = std::move(loaded)] {
                if (run != m_loadRun || loaded.cancelled)
                    return;
                // Cleared before the two refreshes, which would otherwise still show the loading
                // note and an empty plot.
                m_loading = false;
                m_readings = loaded.readings;
                if (!m_readings)
                    qCDebug(lcSubtitles).noquote() << "video view: cannot read the data:" << loaded.error;
                refreshReadings();
                refreshPlot();
                emit readingsLoaded();
            },
            Qt::QueuedConnection);
    });
}

void VideoSyncState::refreshReadings() {
    QString note;
    MomentText text;
    if (m_loading) {
        note = feedback::readingsLoading();
        // The old lines stay on the picture while the data are read again, so an offset moved out
        // of the cover does not blank them.
        text = m_text;
    } else if (!m_readings) {
        note = feedback::readingsUnreadable();
    } else {
        QString error;
        const auto lines =
            subtitleLinesForSecond(*m_readings, m_span, m_span.secondAt(m_position), m_clock,
                                   m_hasLayout ? std::optional(m_layout) : std::nullopt, &error);
        if (lines)
            text = *lines;
        else
            note = error;
    }
    // This runs at each change of position, yet the lines are those of a whole second, so most
    // calls within one second can end here without redrawing.
    if (text == m_text && note == m_readingsNote)
        return;
    m_text = text;
    m_readingsNote = note;
    emit readingsChanged();
}

void VideoSyncState::refreshPlot() {
    const qint64 moment = dataTimeAt(m_position);
    // The plot is centred on the moment shown: a span of 60000 runs from 30000 ms before it to
    // 30000 ms after it.
    m_plotFrom = saturatingAdd(moment, -m_plotSpan / 2);
    m_plotTo = saturatingAdd(m_plotFrom, m_plotSpan);
    m_points.clear();
    if (m_readings && !m_loading)
        m_points = m_readings->series(kPlotValues[m_plotChoice].slot, m_plotFrom, m_plotTo);
    emit plotChanged();
}

qint64 VideoSyncState::clampPosition(qint64 ms) const {
    // The upper limit is the time of the last frame, found from the video's last millisecond, not
    // the duration itself. Both max calls guard a zero duration: the inner one keeps a negative
    // time out of frameAt, the outer one keeps the limits in the order std::clamp requires.
    const qint64 last =
        std::max<qint64>(0, m_info.frameTimeMs(m_info.frameAt(std::max<qint64>(0, m_info.durationMs - 1))));
    return std::clamp<qint64>(ms, 0, last);
}

void VideoSyncState::setPositionMs(qint64 ms) {
    // Also ends the echo of a seek: the player reports the position that seek() has already
    // stored, and nothing is rebuilt twice.
    if (ms == m_position)
        return;
    m_position = ms;
    emit positionChanged();
    refreshReadings();
    refreshPlot();
}

QString VideoSyncState::positionText() const {
    return feedback::videoPosition(m_position, m_info.frameAt(m_position));
}

void VideoSyncState::setOffsetMs(qint64 ms) {
    if (ms == m_span.offsetMs)
        return;
    // Must be stored before the cover check, since window() is worked out from it.
    m_span.offsetMs = ms;
    emit offsetChanged();
    // Read again only when the offset left the stretch read around the video.
    if (!m_loading && m_readings && !m_readings->covers(m_span.window()))
        load();
    refreshReadings();
    refreshPlot();
}

QString VideoSyncState::offsetText() const {
    return feedback::offsetText(m_span.offsetMs);
}

QStringList VideoSyncState::plotChoices() {
    QStringList out;
    for (const PlotValue& value : kPlotValues)
        out.append(QCoreApplication::translate("values", value.label));
    return out;
}

void VideoSyncState::setPlotChoice(int choice) {
    if (choice < 0 || choice >= static_cast<int>(std::size(kPlotValues)) || choice == m_plotChoice)
        return;
    m_plotChoice = choice;
    refreshPlot();
}

double VideoSyncState::momentFraction() const {
    // Usually 0.5, as refreshPlot() centres the plot. The divisor is not zero: the span is at
    // least 10000, and before the first refresh the ends are 0 and 1.
    return static_cast<double>(dataTimeAt(m_position) - m_plotFrom) /
           static_cast<double>(m_plotTo - m_plotFrom);
}

double VideoSyncState::markFraction() const {
    // -1 stands for no mark. A real mark may also fall outside 0 to 1 when its moment lies beyond
    // the plot's ends.
    if (!m_markedPosition)
        return -1;
    return static_cast<double>(dataTimeAt(*m_markedPosition) - m_plotFrom) /
           static_cast<double>(m_plotTo - m_plotFrom);
}

QString VideoSyncState::plotNote() const {
    if (m_loading)
        return feedback::readingsLoading();
    return m_points.empty() ? feedback::plotEmpty(plotChoices().value(m_plotChoice)) : QString();
}

QString VideoSyncState::plotSpanText() const {
    return feedback::plotSpan(m_plotSpan);
}

QVariantList VideoSyncState::offsetSteps() {
    QVariantList out;
    for (const OffsetStep& step : kOffsetSteps)
        out.append(
            QVariantMap{{QStringLiteral("name"), QString::fromUtf8(step.name)},
                        {QStringLiteral("label"), QCoreApplication::translate("VideoView", step.label)}});
    return out;
}

void VideoSyncState::applyOffsetStep(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kOffsetSteps)))
        return;
    const OffsetStep& step = kOffsetSteps[index];
    if (step.frames != 0)
        nudgeOffsetFrames(step.frames);
    else
        nudgeOffset(step.ms);
}

void VideoSyncState::nudgeOffset(qint64 ms) {
    setOffsetMs(saturatingAdd(m_span.offsetMs, ms));
}

void VideoSyncState::nudgeOffsetFrames(int frames) {
    // Whole frames: n frames of 30000/1001 are n x 33.37 ms, not n x 33.
    nudgeOffset(std::llround(frames * framePeriod(m_info)));
}

void VideoSyncState::stepFrames(int frames) {
    // Goes by frame number, so a step from the middle of a frame lands on its neighbour's own
    // time. Steps past either end are held by the clamp in seek().
    seek(m_info.frameTimeMs(m_info.frameAt(m_position) + frames));
}

void VideoSyncState::seek(qint64 ms) {
    const qint64 target = clampPosition(ms);
    // The state moves first and does not depend on the player, so the readings follow even with
    // none attached; playerWorks() later sends a loaded player to this position.
    setPositionMs(target);
    // Qt 6.4 has no frame step: a step is a seek to the frame's time, which a paused player
    // shows.
    if (m_player)
        m_player->setProperty("position", QVariant::fromValue(target));
}

void VideoSyncState::followPlayer(QObject* player) {
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (!player)
        return;
    const QMetaObject* meta = player->metaObject();
    const QMetaProperty position = meta->property(meta->indexOfProperty("position"));
    // Looked up by its text at run time, so the slot must keep this exact name and stay declared
    // under slots. Otherwise the index is -1 and the player is not followed.
    const int slot = metaObject()->indexOfSlot("playerPositionChanged()");
    if (position.isValid() && position.hasNotifySignal() && slot >= 0)
        connect(player, position.notifySignal(), this, metaObject()->method(slot));
}

void VideoSyncState::playerPositionChanged() {
    if (m_player)
        setPositionMs(m_player->property("position").toLongLong());
}

void VideoSyncState::markVideoMoment() {
    // The frame's own time, not the position the player reports inside it.
    const qint64 frame = m_info.frameAt(m_position);
    // With 40 ms frames, frame 25 is marked as 1000 wherever inside it the player stood.
    m_markedPosition = std::llround(static_cast<double>(frame) * framePeriod(m_info));
    m_marking = true;
    m_syncText = feedback::syncMarked(feedback::videoPosition(*m_markedPosition, frame));
    emit syncChanged();
    emit plotChanged();
}

void VideoSyncState::plotClicked(double fraction) {
    if (!std::isfinite(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    qint64 time = m_plotFrom + std::llround(fraction * static_cast<double>(m_plotTo - m_plotFrom));
    // The event is a reading: the nearest one under the click.
    if (!m_points.empty()) {
        const auto nearest =
            std::min_element(m_points.begin(), m_points.end(), [time](const auto& a, const auto& b) {
                return absDiff(a.time, time) < absDiff(b.time, time);
            });
        // Copied out here because setOffsetMs() below rebuilds m_points and would leave the
        // iterator dangling.
        time = nearest->time;
    }
    if (!m_marking || !m_markedPosition) {
        seek(time - m_span.from());
        return;
    }
    m_marking = false;
    // Solves data time = start + position + offset for the offset. With a start of 1000000, a mark
    // at 5000 and a reading at 1012000, the offset becomes 7000.
    const qint64 offset = time - (m_span.startMs + *m_markedPosition);
    setOffsetMs(offset);
    // Follows setOffsetMs() so that the text shows the new offset. The signals are sent here too,
    // as that setter stays silent when the offset comes out unchanged.
    m_syncText = feedback::syncSet(offsetText());
    emit syncChanged();
    emit plotChanged();
}

void VideoSyncState::zoomPlot(double factor) {
    // Written as a negation so that NaN is turned away along with zero and negative factors.
    if (!(factor > 0))
        return;
    const qint64 span = std::clamp<qint64>(std::llround(static_cast<double>(m_plotSpan) * factor),
                                           kMinPlotSpanMs, kMaxPlotSpanMs);
    if (span == m_plotSpan)
        return;
    m_plotSpan = span;
    refreshPlot();
}

bool VideoSyncState::key(int key, int modifiers) {
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    switch (key) {
    case Qt::Key_Space:
        emit playToggleRequested();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int sign = key == Qt::Key_Right ? 1 : -1;
        if (shift)
            seek(m_position + sign * 1000);
        else
            stepFrames(sign);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int sign = key == Qt::Key_Up ? 1 : -1;
        // Ctrl is tested first, so Ctrl with Shift moves one frame. Shift alone moves a second,
        // and neither moves a tenth.
        if (ctrl)
            nudgeOffsetFrames(sign);
        else
            nudgeOffset(sign * (shift ? 1000 : 100));
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int sign = key == Qt::Key_PageUp ? 1 : -1;
        nudgeOffset(sign * (ctrl ? 3600000 : 60000));
        return true;
    }
    case Qt::Key_M:
        markVideoMoment();
        return true;
    default:
        return false;
    }
}

void VideoSyncState::playerFailed(const QString& error) {
    const QString message = feedback::playerFailed(error);
    if (message == m_mediaMessage)
        return;
    m_mediaMessage = message;
    emit mediaChanged();
}

void VideoSyncState::playerWorks() {
    // A seek asked for while the video was still loading went nowhere: the player goes there now.
    if (m_player && m_player->property("position").toLongLong() != m_position)
        m_player->setProperty("position", QVariant::fromValue(m_position));
    if (m_mediaMessage.isEmpty())
        return;
    m_mediaMessage.clear();
    emit mediaChanged();
}

void VideoSyncState::close() {
    if (!m_open)
        return;
    // Cleared before the signals, so a handler that calls close() again returns at once and
    // `closed` is sent once for each opening.
    m_open = false;
    if (m_cancel)
        m_cancel->store(true);
    emit openedChanged();
    emit closed(m_span.offsetMs, m_span.offsetMs != m_openedOffset);
}
