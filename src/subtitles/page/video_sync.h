#pragma once

#include "shell/clock.h"
#include "store/clock_log.h"
#include "subtitles/subtitle_layout.h"
#include "subtitles/video_moments.h"
#include "subtitles/video_probe.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class FileStore;

// The state behind the video view: a video played beside the data, its readings of the moment
// drawn over the picture as its subtitle file shows them, the offset (the data clock minus the
// camera's) moved by steps and keys or set by marking a frame and clicking the same event in a
// plot of one value. Every text, step and number the view shows comes from here; the view only
// plays the video and tells the position.
class VideoSyncState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openedChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY openedChanged)
    Q_PROPERTY(QString title READ title NOTIFY openedChanged)
    Q_PROPERTY(double durationMs READ durationValue NOTIFY openedChanged)
    // The subtitle layout's frame and its lines' geometry, in the frame's pixels.
    Q_PROPERTY(int playWidth READ playWidth NOTIFY openedChanged)
    Q_PROPERTY(int playHeight READ playHeight NOTIFY openedChanged)
    Q_PROPERTY(int fontSize READ fontSize NOTIFY openedChanged)
    Q_PROPERTY(int outline READ outline NOTIFY openedChanged)
    Q_PROPERTY(int marginH READ marginH NOTIFY openedChanged)
    Q_PROPERTY(int marginFirst READ marginFirst NOTIFY openedChanged)
    Q_PROPERTY(int marginSecond READ marginSecond NOTIFY openedChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY openedChanged)
    // Where the video is (the player's position, ms), and as text with the frame.
    Q_PROPERTY(double positionMs READ positionValue NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(double offsetMs READ offsetValue NOTIFY offsetChanged)
    Q_PROPERTY(QString offsetText READ offsetText NOTIFY offsetChanged)
    // The readings of the moment: the subtitle file's two lines for the second shown.
    Q_PROPERTY(QString firstLine READ firstLine NOTIFY readingsChanged)
    Q_PROPERTY(QString secondLine READ secondLine NOTIFY readingsChanged)
    Q_PROPERTY(bool firstShown READ firstShown NOTIFY readingsChanged)
    Q_PROPERTY(bool secondShown READ secondShown NOTIFY readingsChanged)
    // While the data are read, or why there are no readings.
    Q_PROPERTY(QString readingsNote READ readingsNote NOTIFY readingsChanged)
    // Why the picture cannot be shown ("" while it can).
    Q_PROPERTY(QString mediaMessage READ mediaMessage NOTIFY mediaChanged)
    // The plot beside the video: one value around the moment.
    // Read again at each opening: the language may have changed while the view was closed.
    Q_PROPERTY(QStringList plotChoices READ plotChoices NOTIFY openedChanged)
    Q_PROPERTY(int plotChoice READ plotChoice WRITE setPlotChoice NOTIFY plotChanged)
    Q_PROPERTY(double plotFrom READ plotFromValue NOTIFY plotChanged)
    Q_PROPERTY(double plotTo READ plotToValue NOTIFY plotChanged)
    Q_PROPERTY(double momentFraction READ momentFraction NOTIFY plotChanged)
    Q_PROPERTY(double markFraction READ markFraction NOTIFY plotChanged)
    Q_PROPERTY(QString plotNote READ plotNote NOTIFY plotChanged)
    Q_PROPERTY(QString plotSpanText READ plotSpanText NOTIFY plotChanged)
    // The offset's step buttons, in order: {"name", "label"} each.
    Q_PROPERTY(QVariantList offsetSteps READ offsetSteps NOTIFY openedChanged)
    // Mark to sync: a frame marked, waiting for the click on the plot.
    Q_PROPERTY(bool marking READ marking NOTIFY syncChanged)
    Q_PROPERTY(QString syncText READ syncText NOTIFY syncChanged)

  public:
    VideoSyncState(const FileStore& files, const Clock& clock, QObject* parent = nullptr);
    ~VideoSyncState() override;

    struct Opening {
        QString path;
        VideoInfo info;
        qint64 startMs = 0; // the video's start on its own clock
        qint64 offsetMs = 0;
        std::optional<SubtitleLayout> layout;
        RecordClock recordClock = RecordClock::Instrument;
    };
    // Shows a video: its readings are read from the data folder off this thread.
    void open(const Opening& opening);

    bool isOpen() const { return m_open; }
    QUrl source() const;
    QString title() const;
    qint64 durationMs() const { return m_info.durationMs; }
    // The ms properties as QML numbers (QML's tools know no 64-bit integers).
    double durationValue() const { return static_cast<double>(durationMs()); }
    double positionValue() const { return static_cast<double>(m_position); }
    double offsetValue() const { return static_cast<double>(m_span.offsetMs); }
    double plotFromValue() const { return static_cast<double>(m_plotFrom); }
    double plotToValue() const { return static_cast<double>(m_plotTo); }
    int playWidth() const { return m_layout.playWidth; }
    int playHeight() const { return m_layout.playHeight; }
    int fontSize() const { return m_geometry.fontSize; }
    int outline() const { return m_geometry.outline; }
    int marginH() const { return m_geometry.marginH; }
    int marginFirst() const { return m_geometry.marginFirst; }
    int marginSecond() const { return m_geometry.marginSecond; }
    bool atBottom() const { return m_geometry.bottom; }
    qint64 positionMs() const { return m_position; }
    void setPositionMs(qint64 ms);
    QString positionText() const;
    qint64 offsetMs() const { return m_span.offsetMs; }
    void setOffsetMs(qint64 ms);
    QString offsetText() const;
    QString firstLine() const { return m_text.first; }
    QString secondLine() const { return m_text.second; }
    bool firstShown() const { return m_text.firstShown; }
    bool secondShown() const { return m_text.secondShown; }
    QString readingsNote() const { return m_readingsNote; }
    QString mediaMessage() const { return m_mediaMessage; }
    static QStringList plotChoices();
    int plotChoice() const { return m_plotChoice; }
    void setPlotChoice(int choice);
    qint64 plotFrom() const { return m_plotFrom; }
    qint64 plotTo() const { return m_plotTo; }
    double momentFraction() const;
    double markFraction() const;
    QString plotNote() const;
    QString plotSpanText() const;
    bool marking() const { return m_marking; }
    QString syncText() const { return m_syncText; }
    // The video's span on the data's clock with the offset now.
    const VideoSpan& span() const { return m_span; }
    // The plotted value's readings in [plotFrom, plotTo).
    const std::vector<MomentReadings::Point>& plotPoints() const { return m_points; }
    // The readings have been read for the offset now (tests wait for it).
    bool readingsReady() const;

    static QVariantList offsetSteps();

    // ---- the view's actions ----
    // The view's media player (a QML MediaPlayer): its position is followed, and seeks go to it.
    Q_INVOKABLE void followPlayer(QObject* player);
    // The offset step `index` of offsetSteps.
    Q_INVOKABLE void applyOffsetStep(int index);
    // Moves the offset by `ms` (negative too) or by whole frames.
    Q_INVOKABLE void nudgeOffset(qint64 ms);
    Q_INVOKABLE void nudgeOffsetFrames(int frames);
    // Asks the view to show the frame `frames` away from the one shown.
    Q_INVOKABLE void stepFrames(int frames);
    // Asks the view to show the moment `ms` into the video (clamped to it).
    Q_INVOKABLE void seek(qint64 ms);
    // "标记视频时刻": the frame shown is the event.
    Q_INVOKABLE void markVideoMoment();
    // A click at `fraction` of the plot's width: with a frame marked the offset makes that frame
    // the data's moment there (the nearest reading's time), else the video goes there.
    Q_INVOKABLE void plotClicked(double fraction);
    // Scales the plot's span (< 1 narrower), kept between 10 s and 1 h.
    Q_INVOKABLE void zoomPlot(double factor);
    // A key pressed in the view (Qt::Key, Qt::KeyboardModifiers); true when it is one of the
    // view's keys.
    Q_INVOKABLE bool key(int key, int modifiers);
    // The player could not play the video: the view says so, the rest keeps working.
    Q_INVOKABLE void playerFailed(const QString& error);
    // The player has loaded the video: it shows frames, and goes to the moment asked for.
    Q_INVOKABLE void playerWorks();
    // Closes the view; `closed` follows with the offset chosen.
    Q_INVOKABLE void close();

  signals:
    void openedChanged();
    void positionChanged();
    void offsetChanged();
    void readingsChanged();
    void mediaChanged();
    void plotChanged();
    void syncChanged();
    void playToggleRequested();
    // The view closed; `changed` when the offset differs from the one it opened with.
    void closed(qint64 offsetMs, bool changed);
    // The readings for the offset now are in (or failed).
    void readingsLoaded();

  private slots:
    void playerPositionChanged();

  private:
    void load();
    void refreshReadings();
    void refreshPlot();
    qint64 clampPosition(qint64 ms) const;
    // The data time of a moment of the video with the offset now.
    qint64 dataTimeAt(qint64 positionMs) const { return m_span.dataTimeAt(positionMs); }

    QPointer<QObject> m_player;
    const FileStore& m_files;
    const Clock& m_clock;
    bool m_open = false;
    QString m_path;
    VideoInfo m_info;
    VideoSpan m_span;
    qint64 m_openedOffset = 0;
    SubtitleLayout m_layout;
    bool m_hasLayout = false;
    SubtitleGeometry m_geometry;
    RecordClock m_recordClock = RecordClock::Instrument;
    qint64 m_position = 0;
    MomentText m_text;
    QString m_readingsNote;
    QString m_mediaMessage;
    int m_plotChoice = 0;
    qint64 m_plotSpan = 60000;
    qint64 m_plotFrom = 0, m_plotTo = 1;
    std::vector<MomentReadings::Point> m_points;
    bool m_marking = false;
    std::optional<qint64> m_markedPosition;
    QString m_syncText;

    std::shared_ptr<const MomentReadings> m_readings;
    bool m_loading = false;
    quint64 m_loadRun = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // One load at a time, waited for on destruction: a load never outlives the state.
    QThreadPool m_pool;
};
