/*
 * Presents the page state to the views as groups of values and as row models, and paces the
 * updates by the frames the display reports. A page change enters through redraw(), which runs
 * apply() or, during a hold, only notes that one is due. apply() compares each group with the
 * state, signals those that differ and, if something changed, starts a hold. framePresented() then
 * sets how much longer the hold lasts, and release() ends it and applies what was waiting. Before
 * the first reported frame no hold starts, so changes are applied at once.
 */
#include "screens/page/home_face.h"

#include "screens/video_feedback.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

HomeFace::HomeFace(MyHomeStateBuilder& page, QObject* parent)
    : QObject(parent), m_page(page), m_instruments(new RowsModel(instrumentRoles(), this)),
      m_log(new LogModel(this)), m_files(new RowsModel(fileRoles(), this)),
      m_segments(new RowsModel(segmentRoles(), this)) {
    connect(&m_page, &MyHomePageState::changed, this, &HomeFace::redraw);
    connect(&m_page, &MyHomePageState::noticeChanged, this, &HomeFace::noticeChanged);
    // The models announce row changes themselves instead of passing through update(), so they must
    // set m_changed too; otherwise a change that only adds rows would start no hold.
    for (QAbstractItemModel* model :
         std::initializer_list<QAbstractItemModel*>{m_instruments, m_log, m_files, m_segments}) {
        const auto changed = [this] { m_changed = true; };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }
    m_frameWait.setSingleShot(true);
    m_frameWait.setInterval(kFrameWaitMs);
    connect(&m_frameWait, &QTimer::timeout, this, &HomeFace::release);
    // Comes last because it fills the models created above and gives the groups their first
    // values.
    apply();
}

void HomeFace::redraw() {
    if (m_holding) {
        // Any number of changes during a hold end in one apply(), which reads the state as it is
        // by then.
        m_redrawWaiting = true;
        return;
    }
    apply();
}

void HomeFace::retranslate() {
    // Forgotten, every area compares unequal and signals; the rows are made again.
    m_instrument = {};
    m_schedule = {};
    m_controls = {};
    m_read = {};
    m_fileState = {};
    m_generate = {};
    m_video = {};
    m_burn = {};
    // The inputs of these rows do not change with the language, so without the reset syncFiles()
    // and syncSegments() would return early and keep the old texts.
    m_fileRowsFrom.reset();
    m_segmentRowsFrom.reset();
    apply();
    emit languageChanged();
}

void HomeFace::framePresented() {
    // From here on apply() may hold; without frame reports each hold would last until its timeout.
    m_framesReported = true;
    if (!m_holding || m_presented)
        return;
    // The display took this long to show the last changes; it gets as long again before the
    // next, so that drawing a stream of changes takes at most about half of the time.
    m_presented = true;
    const qint64 took = m_sinceApply.elapsed();
    qint64 rest = std::min<qint64>(took, kFrameWaitMs);
    // While read progress is visible, the time from one apply() to the next is stretched to at
    // least kReadFrameMs. If the frame already took longer, the difference is negative and rest
    // stays as it was.
    if (m_read.visible)
        rest = std::max(rest, kReadFrameMs - took);
    // Replaces the timeout that apply() started for the case that no frame is reported.
    m_frameWait.start(static_cast<int>(rest));
}

void HomeFace::release() {
    // The hold ends and the timer stops before apply() runs, because apply() may start both again.
    m_holding = false;
    m_frameWait.stop();
    // Clears the flag before applying, so a redraw that arrives during the new hold is noted
    // afresh.
    if (std::exchange(m_redrawWaiting, false))
        apply();
}

template <typename T> void HomeFace::update(T& current, T next, void (HomeFace::*signal)()) {
    if (current == next)
        return;
    // Stored before the signal, so a slot that reads the group back gets the new value.
    current = std::move(next);
    m_changed = true;
    emit(this->*signal)();
}

void HomeFace::apply() {
    // From here m_changed tells only whether this pass changed something, which decides on the
    // hold at the end.
    m_changed = false;
    const MyHomeStateBuilder& p = m_page;
    update(m_tab, Tab{static_cast<int>(p.tabIndex)}, &HomeFace::tabChanged);

    syncInstruments();
    update(m_instrument,
           Instrument{p.instrumentColumns(), p.getInfoText(), p.clockWarning(), p.clockText(),
                      p.liveVisible(), p.device.readout, p.recordingImageVisible(), p.identified(),
                      p.writeDepthVisible()},
           &HomeFace::instrumentChanged);
    update(m_schedule, Schedule{p.getCountDown(0), p.getCountDown(1)}, &HomeFace::scheduleChanged);
    update(m_controls,
           Controls{p.getStartStopTitle(), p.startStopEnabled(), p.getReadTitle(), p.readEnabled(),
                    p.readAllVisible(), p.readAllTitle(), p.readAllEnabled(), p.readAllProgressText(),
                    p.readOnConnect, p.consoleVisible(), p.sendEnabled(), p.commandInput},
           &HomeFace::controlsChanged);
    // When no read runs, the last progress is passed back in, so the end of a read changes only
    // the visible flag and leaves the shown values as they were.
    const bool reading = p.downloadRunning();
    update(
        m_read,
        Read{reading, reading ? feedback::readProgress(p.downloadProgress(), p.clock.now()) : m_read.shown},
        &HomeFace::readProgressChanged);
    m_log->sync(p.logLines, p.loggedLines);

    // The rows are brought up to date before the file state, so the row number from
    // newSubtitleIndex() refers to rows the model already holds.
    syncFiles();
    syncSegments();
    update(m_fileState, FileState{p.selectedFile, p.fileActionActive(), p.trimActive(), p.newSubtitleIndex()},
           &HomeFace::filesChanged);

    update(m_generate, Generate{p.generating, p.generateMessage, p.generateProgress},
           &HomeFace::generateChanged);
    const bool ffmpeg = ffmpegFound();
    const QVariantMap& options = p.videoOptions;
    update(m_video,
           Video{p.videoChosen(), p.videoText(), ffmpeg, feedback::fromVideoButton(ffmpeg),
                 feedback::burnCheckBox(ffmpeg),
                 options.value(QStringLiteral("offset"), QStringLiteral("0")).toString(),
                 options.value(QStringLiteral("fontSize")).toString(),
                 options.value(QStringLiteral("labels")).toString() == QLatin1String("en"),
                 options.value(QStringLiteral("position")).toString() == QLatin1String("top"),
                 options.value(QStringLiteral("fields")).toStringList(),
                 options.value(QStringLiteral("hideAbsent")).toBool(),
                 options.value(QStringLiteral("burn")).toBool(),
                 options.value(QStringLiteral("mux")).toBool(), feedback::muxCheckBox(ffmpeg),
                 p.videoClipLines()},
           &HomeFace::videoChanged);
    update(m_burn, Burn{p.burning, p.burnProgress, p.burnMessage}, &HomeFace::burnChanged);
    // Without a change there may be no new frame to wait for, so no hold starts. The timer started
    // here is the fallback that ends the hold if no frame is reported.
    if (m_changed && m_framesReported) {
        m_holding = true;
        m_presented = false;
        m_sinceApply.start();
        m_frameWait.start(kFrameWaitMs);
    }
}

QStringList HomeFace::localPaths(const QList<QUrl>& urls) {
    QStringList paths;
    // A URL that is not a local file keeps its full text instead of being dropped, so each input
    // has its entry in the result.
    for (const QUrl& url : urls)
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    return paths;
}

bool HomeFace::ffmpegFound() {
    // Looking for the programs searches PATH: once a second is enough to notice an install,
    // and a redraw each frame would spend its time there.
    if (!m_ffmpegChecked.isValid() || m_ffmpegChecked.hasExpired(1000)) {
        m_ffmpeg = m_page.ffmpegAvailable();
        m_ffmpegChecked.start();
    }
    return m_ffmpeg;
}

void HomeFace::syncInstruments() {
    QList<RowsModel::Row> rows;
    for (const MyHomeStateBuilder::InstrumentButton& b : m_page.instrumentButtons())
        rows.append({QString::number(b.id), {b.label, b.selected, b.tooltip, b.detail, b.mark}});
    m_instruments->sync(rows);
}

void HomeFace::syncFiles() {
    // The date is among the inputs because card details are formatted against the clock: after
    // midnight the rows are made again although the files are the same.
    FileRowsFrom from{m_page.files, m_page.selectedFile, m_page.clock.localNow().date()};
    // An empty m_fileRowsFrom equals no input, so the first call and the one after retranslate()
    // build the rows.
    if (m_fileRowsFrom == from)
        return;
    m_fileRowsFrom = std::move(from);
    QList<RowsModel::Row> rows;
    for (const MyHomeStateBuilder::FileCard& c : m_page.fileCards())
        rows.append({c.name, {c.name, c.detail, c.selected}});
    m_files->sync(rows);
}

void HomeFace::syncSegments() {
    // These two lists are all that segmentRows() reads, so equal lists mean equal rows and the
    // rebuild can be skipped.
    SegmentRowsFrom from{m_page.summaryLines, m_page.summaryDurations};
    if (m_segmentRowsFrom == from)
        return;
    m_segmentRowsFrom = std::move(from);
    QList<RowsModel::Row> rows;
    for (const MyHomeStateBuilder::SegmentRow& r : m_page.segmentRows())
        rows.append({r.line, {r.line, r.fraction}});
    m_segments->sync(rows);
}
