#include "export/page/segment_plot.h"

#include "export/export_log.h"

#include "shell/console.h"
#include "shell/define.h"
#include "shell/memory.h"
#include "store/data_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {
// Runs `fn` on the global pool; the future's watcher reports back on the watcher's thread.
// A job outlives a state destroyed meanwhile: it holds its own promise.
template <class T, class F> QFuture<T> runInPool(F fn) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    return future;
}

// A view of fewer samples than this is drawn from the samples themselves, read back (a few
// milliseconds); so is one the pyramid is too coarse for, up to the second bound.
constexpr qint64 kExactSamples = qint64{1} << 17;
constexpr qint64 kReadBackLimit = qint64{1} << 19;

// The narrowest span the view zooms to: ten samples, and at least a second.
qint64 minimumSpan(qint64 model) {
    const ModelLayout* layout = findModelLayout(model);
    return std::max<qint64>(1000, layout ? 10 * layout->intervalMs : 1000);
}
} // namespace

SegmentPlotState::SegmentPlotState(QObject* parent) : QObject(parent) {}

SegmentPlotState::~SegmentPlotState() = default;

bool SegmentPlotState::canOpen(const QString& fileName) const {
    if (!fileName.endsWith(QLatin1String(".txt")) || fileName.contains(QLatin1Char('/')))
        return false;
    const ModelFromName model = modelFromFileName(fileName);
    return model.named && findModelLayout(model.model) != nullptr;
}

bool SegmentPlotState::open(const QString& fileName, int segment) {
    if (!canOpen(fileName) || segment < 1)
        return false;
    m_fileName = fileName;
    m_path = dataFolderPath(m_documents) + QLatin1Char('/') + fileName;
    m_segment = segment;
    forget();
    m_loading = true;
    // The charts follow the columns: the model's, known from the name, so that reloading the
    // same segment (on the other clock) keeps the charts instead of rebuilding them.
    m_columns = valueColumns(modelFromFileName(fileName).model);
    const quint64 generation = m_generation;
    m_loadWatcher = std::make_unique<QFutureWatcher<PyramidLoad>>();
    QFutureWatcher<PyramidLoad>* watcher = m_loadWatcher.get();
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation] { applyLoad(watcher->result(), generation); });
    const QString path = m_path;
    const qint64 n = segment;
    const RecordClock clock = m_computerClock ? RecordClock::Computer : RecordClock::Instrument;
    watcher->setFuture(runInPool<PyramidLoad>([path, n, clock] {
        QElapsedTimer took;
        took.start();
        PyramidLoad load = loadSegmentPyramid(path, n, clock);
        qCDebug(lcExport).noquote() << "plot of segment" << n << "of" << path << ":"
                                    << (load.ok ? QStringLiteral("%1 samples in %2 bins of %3 ms")
                                                      .arg(load.pyramid->samples)
                                                      .arg(load.pyramid->levels.front().bins())
                                                      .arg(load.pyramid->levels.front().binMs)
                                                : load.error)
                                    << "in" << took.elapsed() << "ms";
        return load;
    }));
    emit loadedChanged();
    emit viewChanged();
    emit readoutChanged();
    emit exportChanged();
    return true;
}

// Everything of the segment shown before; loads still running are left to end unheard.
void SegmentPlotState::forget() {
    ++m_generation;
    m_loadWatcher.reset();
    m_loading = false;
    m_loaded = false;
    m_failed = false;
    m_noClockLog = false;
    m_pyramid.reset();
    m_reduced.reset();
    m_readout.clear();
    m_pointerFraction = -1;
    m_pointerTime.reset();
    m_exportStatus.clear();
}

void SegmentPlotState::close() {
    forget();
    m_columns.clear();
    m_fileName.clear();
    m_path.clear();
    m_segment = 0;
    emit loadedChanged();
    emit viewChanged();
    emit readoutChanged();
    emit exportChanged();
    // The pyramid of a month is tens of megabytes, freed in pieces the views' own go with.
    returnFreedMemorySoon();
}

void SegmentPlotState::applyLoad(const PyramidLoad& load, quint64 generation) {
    if (generation != m_generation)
        return;
    m_loading = false;
    m_loaded = load.ok;
    m_failed = !load.ok;
    m_noClockLog = load.noClockLog;
    if (!load.ok)
        printConsole(load.error);
    m_pyramid = load.pyramid;
    if (m_pyramid)
        m_window.reset(m_pyramid->start, m_pyramid->end, minimumSpan(m_pyramid->model));
    m_reduced.reset();
    emit loadedChanged();
    emit viewChanged();
    emit exportChanged();
}

void SegmentPlotState::setComputerClock(bool computer) {
    if (computer == m_computerClock)
        return;
    m_computerClock = computer;
    emit computerClockChanged();
    if (!m_fileName.isEmpty())
        open(m_fileName, m_segment);
}

void SegmentPlotState::zoom(double factor, double anchor) {
    if (!ready())
        return;
    m_window.zoom(factor, anchor);
    viewMoved();
}

void SegmentPlotState::pan(double fraction) {
    if (!ready())
        return;
    m_window.pan(fraction);
    viewMoved();
}

void SegmentPlotState::resetView() {
    if (!ready())
        return;
    m_window.reset(m_pyramid->start, m_pyramid->end, minimumSpan(m_pyramid->model));
    viewMoved();
}

void SegmentPlotState::viewMoved() {
    m_reduced.reset();
    emit viewChanged();
    if (m_pointerTime) {
        m_pointerFraction =
            static_cast<double>(*m_pointerTime - viewFrom()) / static_cast<double>(viewTo() - viewFrom());
        emit readoutChanged();
    }
}

void SegmentPlotState::pointAt(double fraction) {
    if (!ready())
        return;
    const qint64 time = m_window.timeAt(std::clamp(fraction, 0.0, 1.0));
    const SeriesRead around = readSamplesAround(*m_pyramid, time);
    const qint64 index = nearestSample(around.series, time);
    if (!around.ok || index < 0) {
        // The file is no longer what was read: nothing is shown rather than another sample.
        if (!around.ok)
            printConsole(QStringLiteral("%1: %2").arg(m_fileName, around.error));
        clearPointer();
        return;
    }
    m_pointerTime = around.series.times[static_cast<size_t>(index)];
    m_readout = readoutText(around.series, index, m_clock.zone);
    m_pointerFraction =
        static_cast<double>(*m_pointerTime - viewFrom()) / static_cast<double>(viewTo() - viewFrom());
    emit readoutChanged();
}

void SegmentPlotState::clearPointer() {
    m_readout.clear();
    m_pointerFraction = -1;
    m_pointerTime.reset();
    emit readoutChanged();
}

void SegmentPlotState::exportCsv(const QUrl& target) {
    if (!exportEnabled())
        return;
    const QString output = target.isLocalFile() ? target.toLocalFile() : target.toString();
    if (output.isEmpty())
        return;
    ExportOptions options;
    // The dialog offers CSV and NetCDF; the name the user settled on says which.
    options.format =
        output.endsWith(QLatin1String(".nc"), Qt::CaseInsensitive) ? ExportFormat::NetCdf : ExportFormat::Csv;
    options.zone = m_clock.zone;
    options.selection.segment = m_segment;
    options.clock = m_computerClock ? RecordClock::Computer : RecordClock::Instrument;
    m_exporting = true;
    m_exportStatus = QCoreApplication::translate("SegmentPlot", "正在导出…");
    m_exportWatcher = std::make_unique<QFutureWatcher<ExportResult>>();
    QFutureWatcher<ExportResult>* watcher = m_exportWatcher.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, output, clock = options.clock] {
        const ExportResult result = watcher->result();
        m_exporting = false;
        if (result.ok) {
            m_exportStatus =
                (clock == RecordClock::Computer
                     ? QCoreApplication::translate("SegmentPlot", "已导出 %1 行（按电脑时钟校正）：%2")
                     : QCoreApplication::translate("SegmentPlot", "已导出 %1 行：%2"))
                    .arg(result.counts.samples)
                    .arg(output);
            const qint64 skipped = result.counts.malformedLines + result.counts.undecodableRecords;
            if (skipped > 0)
                m_exportStatus +=
                    QCoreApplication::translate("SegmentPlot", "（跳过 %1 条损坏的记录）").arg(skipped);
        } else {
            printConsole(result.error);
            m_exportStatus = QCoreApplication::translate("SegmentPlot", "导出失败：") + result.error;
        }
        emit exportChanged();
        emit exportFinished(result.ok);
    });
    const QString path = m_path;
    qCDebug(lcExport).noquote() << "export of segment" << m_segment << "of" << path << "to" << output;
    watcher->setFuture(
        runInPool<ExportResult>([path, options, output] { return exportDataFileTo(path, options, output); }));
    emit exportChanged();
}

QString SegmentPlotState::title() const {
    return m_fileName.isEmpty() ? QString() : m_fileName + QStringLiteral("  #") + QString::number(m_segment);
}

QString SegmentPlotState::message() const {
    if (m_loading)
        return QCoreApplication::translate("SegmentPlot", "正在读取…");
    if (m_failed && m_noClockLog)
        return QCoreApplication::translate("SegmentPlot", "此文件没有时钟记录，无法按电脑时钟校正");
    if (m_failed)
        return QCoreApplication::translate("SegmentPlot", "无法读取此段");
    if (m_loaded && !ready())
        return QCoreApplication::translate("SegmentPlot", "此段没有可显示的读数");
    return QString();
}

QStringList SegmentPlotState::chartLabels() const {
    QStringList labels;
    for (const ValueColumn& c : columns())
        labels.append(columnLabel(c));
    return labels;
}

const std::vector<ValueColumn>& SegmentPlotState::columns() const {
    return m_columns;
}

QStringList SegmentPlotState::chartColors() {
    // Material 300 shades: light enough on the dark theme, one per value of a model.
    return {QStringLiteral("#4fc3f7"), QStringLiteral("#aed581"), QStringLiteral("#ffb74d")};
}

QString SegmentPlotState::sampleCountText() const {
    if (!ready())
        return QString();
    return QCoreApplication::translate("SegmentPlot", "%1 个读数").arg(m_pyramid->samples);
}

QString SegmentPlotState::spanText() const {
    if (!ready())
        return QString();
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return formatLocal(viewFrom(), pattern, m_clock) + QStringLiteral(" — ") +
           formatLocal(viewTo(), pattern, m_clock);
}

QUrl SegmentPlotState::suggestedFile() const {
    QString stem = m_fileName;
    stem.chop(4); // ".txt"
    // No suffix: the dialog adds that of the format chosen in it, so that choosing NetCDF does
    // not leave a ".csv" name behind that would write CSV.
    return QUrl::fromLocalFile(m_documents + QLatin1Char('/') + stem + QLatin1Char('_') +
                               QString::number(m_segment));
}

QUrl SegmentPlotState::suggestedFolder() const {
    return QUrl::fromLocalFile(m_documents);
}

const ReducedSeries& SegmentPlotState::reduced(int pixels) {
    if (m_reduced && m_reduced->pixels == pixels && m_reduced->from == viewFrom() &&
        m_reduced->to == viewTo())
        return *m_reduced;
    m_reduced.reset();
    m_reducedExactly = false;
    if (!m_pyramid) {
        m_reduced = reduceSeries(SegmentSeries{}, viewFrom(), viewTo(), pixels);
        return *m_reduced;
    }
    const int level = pyramidLevelFor(*m_pyramid, viewFrom(), viewTo(), pixels);
    if (level < 0 || samplesNear(*m_pyramid, level, viewFrom(), viewTo()) <= kExactSamples) {
        const SeriesRead window = readSegmentWindow(*m_pyramid, viewFrom(), viewTo(), kReadBackLimit);
        if (window.ok) {
            m_reduced = reduceSeries(window.series, viewFrom(), viewTo(), pixels);
            m_reducedExactly = true;
        } else {
            // Too many to read (a damaged file piling samples up), or the file has changed: the
            // finest bins still draw it.
            qCDebug(lcExport).noquote() << m_fileName << "drawn from the pyramid:" << window.error;
        }
    }
    if (!m_reduced)
        m_reduced = reducePyramid(*m_pyramid, std::max(level, 0), viewFrom(), viewTo(), pixels);
    return *m_reduced;
}

std::vector<TimeTick> SegmentPlotState::ticks(int widthPx) const {
    if (!ready())
        return {};
    return timeTicks(viewFrom(), viewTo(), widthPx, 90, m_clock.zone);
}
