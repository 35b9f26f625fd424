#pragma once

#include "export/plot_series.h"
#include "shell/clock.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// The state behind the plot view of one recording segment: loads the segment's pyramid off the
// caller's thread, holds the visible time span (zoom and pan), the readout under the pointer
// (the sample itself, read back from the file) and the export of the segment. Every text and
// colour the view shows comes from here.
class SegmentPlotState : public QObject {
    Q_OBJECT
    // The documents folder whose data folder the segments are read from (the page's).
    Q_PROPERTY(QString documents READ documents WRITE setDocuments NOTIFY documentsChanged)
    Q_PROPERTY(QString title READ title NOTIFY loadedChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadedChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY loadedChanged)
    Q_PROPERTY(QString message READ message NOTIFY loadedChanged)
    Q_PROPERTY(QStringList chartLabels READ chartLabels NOTIFY loadedChanged)
    Q_PROPERTY(QStringList chartColors READ chartColors CONSTANT)
    Q_PROPERTY(QString sampleCountText READ sampleCountText NOTIFY loadedChanged)
    Q_PROPERTY(QString spanText READ spanText NOTIFY viewChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY readoutChanged)
    Q_PROPERTY(double pointerFraction READ pointerFraction NOTIFY readoutChanged)
    // Read again with each segment: the language may have changed while the view was closed.
    Q_PROPERTY(QString exportTitle READ exportTitle NOTIFY loadedChanged)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY exportChanged)
    Q_PROPERTY(QString exportStatus READ exportStatus NOTIFY exportChanged)
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY loadedChanged)
    Q_PROPERTY(QUrl suggestedFolder READ suggestedFolder NOTIFY documentsChanged)
    // "按电脑时钟校正": the segment's times (and its export) through the file's clock log.
    Q_PROPERTY(bool computerClock READ computerClock WRITE setComputerClock NOTIFY computerClockChanged)

  public:
    explicit SegmentPlotState(QObject* parent = nullptr);

    QString documents() const { return m_documents; }
    void setDocuments(const QString& documents) {
        if (documents == m_documents)
            return;
        m_documents = documents;
        emit documentsChanged();
    }
    ~SegmentPlotState() override;

    bool computerClock() const { return m_computerClock; }
    // Reloads the segment shown on the other clock.
    void setComputerClock(bool computer);

    // Tests pin the zone; the default is the machine's.
    void setClock(const Clock& clock) { m_clock = clock; }

    // Whether `fileName` is a data file of a model with a sample layout.
    Q_INVOKABLE bool canOpen(const QString& fileName) const;
    // Starts loading segment `segment` (1 = oldest) of `fileName` in the data folder; false
    // (and nothing changes) when the file cannot be plotted.
    Q_INVOKABLE bool open(const QString& fileName, int segment);
    // The view has closed: everything of the segment goes, and the memory with it.
    Q_INVOKABLE void close();

    Q_INVOKABLE void zoom(double factor, double anchor);
    Q_INVOKABLE void pan(double fraction);
    Q_INVOKABLE void resetView();
    // The pointer at `fraction` of the chart width: the readout shows the nearest sample.
    Q_INVOKABLE void pointAt(double fraction);
    Q_INVOKABLE void clearPointer();

    // Writes the segment's export to `target` off this thread: NetCDF for a name ending in
    // ".nc", else CSV in local time.
    Q_INVOKABLE void exportCsv(const QUrl& target);

    QString title() const;
    bool loading() const { return m_loading; }
    bool ready() const { return m_loaded && m_pyramid && m_pyramid->samples > 0; }
    QString message() const;
    QStringList chartLabels() const;
    static QStringList chartColors();
    QString sampleCountText() const;
    QString spanText() const;
    QString readout() const { return m_readout; }
    double pointerFraction() const { return m_pointerFraction; }
    static QString exportTitle() { return QCoreApplication::translate("SegmentPlot", "导出"); }
    bool exportEnabled() const { return ready() && !m_exporting; }
    QString exportStatus() const { return m_exportStatus; }
    // "1234-5_3" in the documents folder; the dialog adds the chosen format's suffix.
    QUrl suggestedFile() const;
    QUrl suggestedFolder() const;

    // For the charts.
    const std::vector<ValueColumn>& columns() const;
    qint64 sampleCount() const { return m_pyramid ? m_pyramid->samples : 0; }
    qint64 viewFrom() const { return m_window.from(); }
    qint64 viewTo() const { return m_window.to(); }
    // The series reduced over the visible span for a chart `pixels` wide; shared by the charts
    // until the span or the width changes. From the samples themselves where the view holds
    // few enough of them to read back or the pyramid is too coarse for it, else from the
    // pyramid.
    const ReducedSeries& reduced(int pixels);
    // Whether the last reduction came from the samples themselves.
    bool reducedExactly() const { return m_reducedExactly; }
    std::vector<TimeTick> ticks(int widthPx) const;

  signals:
    void documentsChanged();
    void loadedChanged();
    void viewChanged();
    void readoutChanged();
    void exportChanged();
    // The export has finished (tests wait on it).
    void exportFinished(bool ok);
    void computerClockChanged();

  private:
    QString m_documents;
    void applyLoad(const PyramidLoad& load, quint64 generation);
    void forget();
    // After a zoom or pan: the pointer's sample keeps its readout and moves with the view.
    void viewMoved();

    Clock m_clock = Clock::system();
    QString m_fileName;
    QString m_path;
    int m_segment = 0;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_computerClock = false;
    bool m_noClockLog = false;
    // The model's, known from the file's name: the charts keep them while the segment loads
    // again (on the other clock).
    std::vector<ValueColumn> m_columns;
    std::shared_ptr<const SegmentPyramid> m_pyramid;
    PlotWindow m_window;
    std::optional<ReducedSeries> m_reduced;
    bool m_reducedExactly = false;
    QString m_readout;
    double m_pointerFraction = -1;
    std::optional<qint64> m_pointerTime; // the sample under the pointer
    bool m_exporting = false;
    QString m_exportStatus;
    std::unique_ptr<QFutureWatcher<PyramidLoad>> m_loadWatcher;
    std::unique_ptr<QFutureWatcher<ExportResult>> m_exportWatcher;
};
