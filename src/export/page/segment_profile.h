#pragma once

#include "export/depth_profile.h"
#include "export/statistics.h"
#include "shell/clock.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// The state behind the plot view's profile of one recording segment: the statistics line under
// the plot, the passes it colours, and the depth mode ("按深度"), the values of every instrument
// against the depth of a model 5 segment, tracks side by side that zoom and pan together along
// the depth, with the readout at the pointer's depth. Loaded off the caller's thread; every text
// and colour the views show comes from here.
class SegmentProfileState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString documents READ documents WRITE setDocuments NOTIFY documentsChanged)
    // The segment's times (and its passes) through the clock logs: follows the time plot's box.
    Q_PROPERTY(bool computerClock READ computerClock WRITE setComputerClock NOTIFY computerClockChanged)
    // "按深度" chosen: the tracks are loaded (and kept until the segment changes or close()).
    Q_PROPERTY(bool depthMode READ depthMode WRITE setDepthMode NOTIFY depthModeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadedChanged)
    // The segment is of a model 5 file: the depth mode can be chosen.
    Q_PROPERTY(bool available READ available NOTIFY loadedChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY loadedChanged)
    Q_PROPERTY(QString message READ message NOTIFY loadedChanged)
    Q_PROPERTY(QString statsText READ statsText NOTIFY loadedChanged)
    Q_PROPERTY(QString notesText READ notesText NOTIFY loadedChanged)
    Q_PROPERTY(QStringList trackLabels READ trackLabels NOTIFY loadedChanged)
    // Read again with each segment: the language may have changed while the view was closed.
    Q_PROPERTY(QString modeTimeTitle READ modeTimeTitle NOTIFY loadedChanged)
    Q_PROPERTY(QString modeDepthTitle READ modeDepthTitle NOTIFY loadedChanged)
    Q_PROPERTY(QString downLabel READ downLabel NOTIFY loadedChanged)
    Q_PROPERTY(QString upLabel READ upLabel NOTIFY loadedChanged)
    Q_PROPERTY(QString downColor READ downColor CONSTANT)
    Q_PROPERTY(QString upColor READ upColor CONSTANT)
    Q_PROPERTY(QString restColor READ restColor CONSTANT)
    Q_PROPERTY(QString depthSpanText READ depthSpanText NOTIFY viewChanged)
    Q_PROPERTY(double viewTop READ viewTop NOTIFY viewChanged)
    Q_PROPERTY(double viewBottom READ viewBottom NOTIFY viewChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY readoutChanged)
    Q_PROPERTY(double pointerFraction READ pointerFraction NOTIFY readoutChanged)
    // The rows of a track above its values (its label and their range).
    Q_PROPERTY(double trackHeader READ trackHeader CONSTANT)

  public:
    explicit SegmentProfileState(QObject* parent = nullptr);
    ~SegmentProfileState() override;

    QString documents() const { return m_documents; }
    void setDocuments(const QString& documents);
    bool computerClock() const { return m_computerClock; }
    bool depthMode() const { return m_depthMode; }
    void setDepthMode(bool depth);
    void setComputerClock(bool computer);
    // Tests pin the zone; the default is the machine's.
    void setClock(const Clock& clock) { m_clock = clock; }

    // Starts loading segment `segment` (1 = oldest) of `fileName` in the data folder: its
    // statistics, and for a model 5 file its passes, in the depth mode its tracks too. False for a
    // name that is no data file of a known model.
    Q_INVOKABLE bool open(const QString& fileName, int segment);
    Q_INVOKABLE void zoom(double factor, double anchor);
    Q_INVOKABLE void pan(double fraction);
    Q_INVOKABLE void resetView();
    // Lets go of the loaded profile (a long segment's tracks hold every sample) and of a load
    // under way; open() loads again.
    Q_INVOKABLE void close();
    // The pointer at `fraction` of the tracks' height from the top.
    Q_INVOKABLE void pointAt(double fraction);
    Q_INVOKABLE void clearPointer();
    // The y of `depth` in a track `height` pixels high (the view test checks the tracks agree).
    Q_INVOKABLE double yOfDepth(double depth, double height) const;

    bool loading() const { return m_loading; }
    bool available() const { return m_available; }
    bool ready() const { return m_depthLoaded && !m_profile.tracks.empty(); }
    QString message() const;
    QString statsText() const { return m_statsText; }
    QString notesText() const { return m_notes.join(QCoreApplication::translate("plot", "；")); }
    QStringList trackLabels() const;
    static constexpr double kTrackHeader = 32;
    static double trackHeader() { return kTrackHeader; }
    static QString modeTimeTitle() { return QCoreApplication::translate("plot", "按时间"); }
    static QString modeDepthTitle() { return QCoreApplication::translate("plot", "按深度"); }
    static QString downLabel() { return passKindLabel(PassKind::Down); }
    static QString upLabel() { return passKindLabel(PassKind::Up); }
    // Down and up in two colours that stay apart on the dark theme; the rests in grey.
    static QString downColor() { return QStringLiteral("#4fc3f7"); }
    static QString upColor() { return QStringLiteral("#ffb74d"); }
    static QString restColor() { return QStringLiteral("#9e9e9e"); }
    // The colour of a pass in the time plot's band.
    static QString passColor(PassKind kind);
    QString depthSpanText() const;
    double viewTop() const { return m_window.top(); }
    double viewBottom() const { return m_window.bottom(); }
    QString readout() const { return m_readout; }
    double pointerFraction() const { return m_pointerFraction; }

    // For the tracks and the band.
    const DepthProfile& profile() const { return m_profile; }
    const std::vector<Pass>& passes() const { return m_profile.passes; }
    // Track `track` reduced over the visible depths for `rows` pixel rows; kept until the view,
    // the height or the load changes.
    const ReducedTrack& reduced(int track, int rows);

  signals:
    void documentsChanged();
    void computerClockChanged();
    void depthModeChanged();
    void loadedChanged();
    void viewChanged();
    void readoutChanged();

  private:
    struct Loaded;
    // Loads the passes (and with the depth mode the tracks) again, with the statistics when asked.
    void load(bool statistics);
    // Drops what the last load brought (the profile, its reductions, the readout).
    void forgetLoaded();
    void apply(Loaded& loaded, quint64 generation);
    void viewMoved();

    QString m_documents;
    Clock m_clock = Clock::system();
    QString m_fileName;
    int m_segment = 0;
    quint64 m_generation = 0;
    bool m_computerClock = false;
    bool m_depthMode = false;
    bool m_withTracks = false; // the load under way or done includes the tracks
    bool m_loading = false;
    bool m_available = false;
    bool m_depthLoaded = false;
    bool m_failed = false;
    bool m_noClockLog = false;
    QString m_statsText;
    QStringList m_notes;
    DepthProfile m_profile;
    DepthWindow m_window;
    std::vector<std::optional<ReducedTrack>> m_reduced;
    QString m_readout;
    double m_pointerFraction = -1;
    std::optional<double> m_pointerDepth;
    std::unique_ptr<QFutureWatcher<std::shared_ptr<Loaded>>> m_watcher;
};
