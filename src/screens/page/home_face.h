#pragma once

#include "screens/feedback.h"
#include "screens/page/home_build.h"
#include "screens/row_models.h"
#include "subtitles/page/video_sync.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The page as the views see it: typed properties in areas, each area with its own change
// signal, and the lists as models. It keeps nothing of its own: on every redraw of the page it
// reads the state afresh through the builder's label helpers and signals only the areas whose
// values changed, and the models change only the rows that differ, so a redraw in which one log
// line arrived costs one new row, not a new screen. The views' actions go to the page's
// operations unchanged.
//
// Once the window reports the frames it presents (framePresented), the face shows new values
// only when the frame that showed the last ones is on screen, and after as long again as that
// frame took: a display that draws slowly (software rendering) then takes the newest state at
// a pace that leaves the page's thread most of its time, and that thread never waits for the
// display to finish a frame.
class HomeFace : public QObject {
    Q_OBJECT
    // The frame
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabChanged)
    // Home tab: the instruments and the selected one's record
    Q_PROPERTY(RowsModel* instruments READ instruments CONSTANT)
    Q_PROPERTY(int instrumentColumns READ instrumentColumns NOTIFY instrumentChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY instrumentChanged)
    Q_PROPERTY(bool clockWarning READ clockWarning NOTIFY instrumentChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY instrumentChanged)
    Q_PROPERTY(bool liveVisible READ liveVisible NOTIFY instrumentChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY instrumentChanged)
    Q_PROPERTY(bool recordingImageVisible READ recordingImageVisible NOTIFY instrumentChanged)
    Q_PROPERTY(bool commandRowVisible READ commandRowVisible NOTIFY instrumentChanged)
    Q_PROPERTY(bool writeDepthVisible READ writeDepthVisible NOTIFY instrumentChanged)
    // Home tab: the schedule buttons
    Q_PROPERTY(QString countDown0 READ countDown0 NOTIFY scheduleChanged)
    Q_PROPERTY(QString countDown1 READ countDown1 NOTIFY scheduleChanged)
    // Home tab: the command buttons and the console row
    Q_PROPERTY(QString startStopTitle READ startStopTitle NOTIFY controlsChanged)
    Q_PROPERTY(bool startStopEnabled READ startStopEnabled NOTIFY controlsChanged)
    Q_PROPERTY(QString readTitle READ readTitle NOTIFY controlsChanged)
    Q_PROPERTY(bool readEnabled READ readEnabled NOTIFY controlsChanged)
    Q_PROPERTY(bool readAllVisible READ readAllVisible NOTIFY controlsChanged)
    Q_PROPERTY(QString readAllTitle READ readAllTitle NOTIFY controlsChanged)
    Q_PROPERTY(bool readAllEnabled READ readAllEnabled NOTIFY controlsChanged)
    Q_PROPERTY(QString readAllProgressText READ readAllProgressText NOTIFY controlsChanged)
    Q_PROPERTY(bool readOnConnect READ readOnConnect NOTIFY controlsChanged)
    Q_PROPERTY(bool consoleVisible READ consoleVisible NOTIFY controlsChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY controlsChanged)
    Q_PROPERTY(QString commandText READ commandText NOTIFY controlsChanged)
    // Home tab: the running read
    Q_PROPERTY(bool readProgressVisible READ readProgressVisible NOTIFY readProgressChanged)
    Q_PROPERTY(QString readProgressText READ readProgressText NOTIFY readProgressChanged)
    Q_PROPERTY(QString readPaceText READ readPaceText NOTIFY readProgressChanged)
    Q_PROPERTY(double readProgressFraction READ readProgressFraction NOTIFY readProgressChanged)
    // Home tab: the log, newest first
    Q_PROPERTY(LogModel* log READ log CONSTANT)
    // Files tab
    Q_PROPERTY(RowsModel* files READ files CONSTANT)
    Q_PROPERTY(RowsModel* segments READ segments CONSTANT)
    Q_PROPERTY(QString selectedFile READ selectedFile NOTIFY filesChanged)
    Q_PROPERTY(bool deleteActive READ fileActionActive NOTIFY filesChanged)
    Q_PROPERTY(bool shareActive READ fileActionActive NOTIFY filesChanged)
    Q_PROPERTY(bool trimActive READ trimActive NOTIFY filesChanged)
    // The row of the file the last subtitle run wrote, for the list to scroll to; -1 for none.
    Q_PROPERTY(int newFileIndex READ newFileIndex NOTIFY filesChanged)
    // The subtitle run's progress dialog
    Q_PROPERTY(bool generating READ generating NOTIFY generateChanged)
    Q_PROPERTY(QString generateMessage READ generateMessage NOTIFY generateChanged)
    Q_PROPERTY(double generateProgress READ generateProgress NOTIFY generateChanged)
    // The range dialog's video controls
    Q_PROPERTY(bool videoChosen READ videoChosen NOTIFY videoChanged)
    Q_PROPERTY(QString videoText READ videoText NOTIFY videoChanged)
    Q_PROPERTY(bool fromVideoEnabled READ fromVideoEnabled NOTIFY videoChanged)
    Q_PROPERTY(QString fromVideoText READ fromVideoText NOTIFY videoChanged)
    Q_PROPERTY(QString burnText READ burnText NOTIFY videoChanged)
    // The user's choices for the video's subtitles (setVideoOption), with the dialog's defaults.
    Q_PROPERTY(QString videoOffset READ videoOffset NOTIFY videoChanged)
    Q_PROPERTY(QString videoFontSize READ videoFontSize NOTIFY videoChanged)
    Q_PROPERTY(bool videoEnglishLabels READ videoEnglishLabels NOTIFY videoChanged)
    Q_PROPERTY(bool videoAtTop READ videoAtTop NOTIFY videoChanged)
    Q_PROPERTY(QStringList videoFieldNames READ videoFieldNames NOTIFY videoChanged)
    Q_PROPERTY(bool videoHideAbsent READ videoHideAbsent NOTIFY videoChanged)
    Q_PROPERTY(bool videoBurn READ videoBurn NOTIFY videoChanged)
    Q_PROPERTY(bool videoMux READ videoMux NOTIFY videoChanged)
    Q_PROPERTY(QString muxText READ muxText NOTIFY videoChanged)
    // One line per chosen clip: its name and the offset it gets.
    Q_PROPERTY(QStringList videoClipLines READ videoClipLines NOTIFY videoChanged)
    // The video view's state.
    Q_PROPERTY(VideoSyncState* videoSync READ videoSync CONSTANT)
    Q_PROPERTY(QVariantList videoFields READ videoFields NOTIFY languageChanged)
    // The burn-in's progress dialog
    Q_PROPERTY(bool burning READ burning NOTIFY burnChanged)
    Q_PROPERTY(double burnProgress READ burnProgress NOTIFY burnChanged)
    Q_PROPERTY(QString burnMessage READ burnMessage NOTIFY burnChanged)
    // The notice the views show once at the bottom of the window
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    // The label of the notice's button ("" for none); undoDelete is its press
    Q_PROPERTY(QString noticeAction READ noticeAction NOTIFY noticeChanged)
    // Fixed texts
    Q_PROPERTY(QStringList powerModeLabels READ powerModeLabels NOTIFY languageChanged)
    Q_PROPERTY(QString documents READ documents CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // The application bar's menu: where the data lives, how long the trim keeps it, the port.
    Q_PROPERTY(QString dataFolderText READ dataFolderText NOTIFY languageChanged)
    Q_PROPERTY(QString retentionText READ retentionText NOTIFY languageChanged)
    Q_PROPERTY(QString portText READ portText NOTIFY languageChanged)
    Q_PROPERTY(QString buildText READ buildText CONSTANT)

  public:
    // Reads `page` at once and after each of its redraws; the page must outlive the face.
    explicit HomeFace(MyHomeStateBuilder& page, QObject* parent = nullptr);

    MyHomeStateBuilder& page() const { return m_page; }
    // Reads the page afresh (each redraw of the page calls it), now or once the frame that
    // shows the last changes has been presented.
    void redraw();
    // The window presented a frame.
    void framePresented();
    // How long changes wait for a frame that never comes (nothing they changed was on screen),
    // and the longest rest after one.
    static constexpr int kFrameWaitMs = 100;
    // While a read runs, every reply block brings a new count and new log lines: the view takes
    // them at most this often (ten times a second reads as smooth progress), so that drawing
    // them (on a display without a GPU, on the processor the read needs) leaves the read its
    // speed. The log still gets every line; the view shows the newest as they come.
    static constexpr int kReadFrameMs = 100;

    // The roles of the three row models, in the order of their rows' values.
    static QByteArrayList instrumentRoles() { return {"label", "selected", "tooltip", "detail", "mark"}; }
    static QByteArrayList fileRoles() { return {"name", "detail", "selected"}; }
    static QByteArrayList segmentRoles() { return {"line", "fraction"}; }

    static QString title() { return MyHomePageState::title(); }
    int tabIndex() const { return m_tab.tabIndex; }

    RowsModel* instruments() const { return m_instruments; }
    int instrumentColumns() const { return m_instrument.columns; }
    QString infoText() const { return m_instrument.infoText; }
    bool clockWarning() const { return m_instrument.clockWarning; }
    QString clockText() const { return m_instrument.clockText; }
    bool liveVisible() const { return m_instrument.liveVisible; }
    QString readout() const { return m_instrument.readout; }
    bool recordingImageVisible() const { return m_instrument.recordingImageVisible; }
    bool commandRowVisible() const { return m_instrument.commandRowVisible; }
    bool writeDepthVisible() const { return m_instrument.writeDepthVisible; }

    QString countDown0() const { return m_schedule.countDown0; }
    QString countDown1() const { return m_schedule.countDown1; }

    QString startStopTitle() const { return m_controls.startStopTitle; }
    bool startStopEnabled() const { return m_controls.startStopEnabled; }
    QString readTitle() const { return m_controls.readTitle; }
    bool readEnabled() const { return m_controls.readEnabled; }
    bool readAllVisible() const { return m_controls.readAllVisible; }
    QString readAllTitle() const { return m_controls.readAllTitle; }
    bool readAllEnabled() const { return m_controls.readAllEnabled; }
    QString readAllProgressText() const { return m_controls.readAllProgressText; }
    bool readOnConnect() const { return m_controls.readOnConnect; }
    bool consoleVisible() const { return m_controls.consoleVisible; }
    bool sendEnabled() const { return m_controls.sendEnabled; }
    QString commandText() const { return m_controls.commandText; }

    bool readProgressVisible() const { return m_read.visible; }
    QString readProgressText() const { return m_read.shown.counts; }
    QString readPaceText() const { return m_read.shown.pace; }
    double readProgressFraction() const { return m_read.shown.fraction; }

    LogModel* log() const { return m_log; }

    RowsModel* files() const { return m_files; }
    RowsModel* segments() const { return m_segments; }
    QString selectedFile() const { return m_fileState.selectedFile; }
    bool fileActionActive() const { return m_fileState.actionActive; }
    bool trimActive() const { return m_fileState.trimActive; }

    bool generating() const { return m_generate.generating; }
    QString generateMessage() const { return m_generate.message; }
    double generateProgress() const { return m_generate.progress; }

    bool videoChosen() const { return m_video.chosen; }
    QString videoText() const { return m_video.text; }
    bool fromVideoEnabled() const { return m_video.fromVideoEnabled; }
    QString fromVideoText() const { return m_video.fromVideoText; }
    QString burnText() const { return m_video.burnText; }
    QString videoOffset() const { return m_video.offset; }
    QString videoFontSize() const { return m_video.fontSize; }
    bool videoEnglishLabels() const { return m_video.englishLabels; }
    bool videoAtTop() const { return m_video.atTop; }
    QStringList videoFieldNames() const { return m_video.fieldNames; }
    bool videoHideAbsent() const { return m_video.hideAbsent; }
    bool videoBurn() const { return m_video.burn; }
    bool videoMux() const { return m_video.mux; }
    QString muxText() const { return m_video.muxText; }
    QStringList videoClipLines() const { return m_video.clipLines; }
    VideoSyncState* videoSync() const { return m_page.videoSync(); }
    static QVariantList videoFields() { return MyHomeStateBuilder::videoFields(); }

    bool burning() const { return m_burn.burning; }
    double burnProgress() const { return m_burn.progress; }
    QString burnMessage() const { return m_burn.message; }

    QString noticeText() const { return m_page.notice.text; }
    QString noticeAction() const { return m_page.notice.action; }

    static QStringList powerModeLabels() { return MyHomeStateBuilder::powerModeLabels(); }
    QString documents() const { return m_page.documents(); }
    static QString versionText() { return MyHomeStateBuilder::versionText(); }
    QString dataFolderText() const { return m_page.dataFolderText(); }
    static QString retentionText() { return MyHomeStateBuilder::retentionText(); }
    QString portText() const { return m_page.portText(); }
    int newFileIndex() const { return m_fileState.newFileIndex; }
    static QString buildText() { return MyHomeStateBuilder::buildText(); }

    // ---- the views' actions: the page's operations ----
    Q_INVOKABLE static MyHomePageState::Tab getBody(int index) { return MyHomePageState::getBody(index); }
    Q_INVOKABLE void _onBottomTapped(int index) { m_page._onBottomTapped(index); }
    Q_INVOKABLE void selectInstrument(int position) { m_page.selectInstrument(position); }
    Q_INVOKABLE void sendEditText() { m_page.sendEditText(); }
    Q_INVOKABLE void setCommandInput(const QString& text) { m_page.setCommandInput(text); }
    Q_INVOKABLE void readData() { m_page.readData(); }
    Q_INVOKABLE void readAll() { m_page.readAll(); }
    Q_INVOKABLE void setReadOnConnect(bool on) { m_page.setReadOnConnect(on); }
    Q_INVOKABLE void startStop() { m_page.startStop(); }
    Q_INVOKABLE QVariantMap selectTime(int slot) { return m_page.selectTime(slot); }
    Q_INVOKABLE void confirmSelectTime(int slot, int hour, int minute, int power) {
        m_page.confirmSelectTime(slot, hour, minute, power);
    }
    Q_INVOKABLE MyHomePageState::WriteDepthResult confirmWriteDepth(const QString& text) {
        return m_page.confirmWriteDepth(text);
    }
    Q_INVOKABLE void fetchFileContent(const QString& fileName) { m_page.fetchFileContent(fileName); }
    Q_INVOKABLE void clearFile() { m_page.clearFile(); }
    Q_INVOKABLE void deleteFile() { m_page.deleteFile(); }
    Q_INVOKABLE void undoDelete() { m_page.undoDelete(); }
    Q_INVOKABLE void share() { m_page.share(); }
    Q_INVOKABLE void openDataFolder() { m_page.openDataFolder(); }
    // The interface's language changed: every text is read again.
    Q_INVOKABLE void retranslate();
    Q_INVOKABLE QVariantMap rangeDefaults() const { return m_page.rangeDefaults(); }
    Q_INVOKABLE MyHomePageState::RangeCheck checkRange(const QVariantMap& values) {
        return m_page.checkRange(values);
    }
    Q_INVOKABLE void generateSub(const QVariantMap& values) { m_page.generateSub(values); }
    // `video`: what the file dialog chose, or a path.
    Q_INVOKABLE QVariantMap chooseVideo(const QUrl& video, const QVariantMap& current) {
        return m_page.chooseVideo(video.isLocalFile() ? video.toLocalFile() : video.toString(), current);
    }
    // Several clips at once, from the file dialog.
    Q_INVOKABLE QVariantMap chooseVideos(const QList<QUrl>& videos, const QVariantMap& current) {
        return m_page.chooseVideos(localPaths(videos), current);
    }
    // Opens the video view on a chosen clip; false (the page says why) when it cannot.
    Q_INVOKABLE bool openVideoView(int clip, const QVariantMap& values) {
        return m_page.openVideoView(clip, values);
    }
    // The files tab: the clips chosen, the view on the first.
    Q_INVOKABLE bool openVideos(const QList<QUrl>& videos) { return m_page.openVideos(localPaths(videos)); }
    Q_INVOKABLE void clearVideo() { m_page.clearVideo(); }
    Q_INVOKABLE void setVideoOption(const QString& key, const QVariant& value) {
        m_page.setVideoOption(key, value);
    }
    Q_INVOKABLE QVariantMap videoPickerValues(const QVariantMap& values) const {
        return m_page.videoPickerValues(values);
    }
    Q_INVOKABLE QString rangeNote(const QVariantMap& values) const { return m_page.rangeNote(values); }
    Q_INVOKABLE void cancelBurn() { m_page.cancelBurn(); }
    Q_INVOKABLE static QStringList pickerLabels(MyHomeStateBuilder::Picker picker) {
        return MyHomeStateBuilder::pickerLabels(picker);
    }
    Q_INVOKABLE static int pickerIndex(MyHomeStateBuilder::Picker picker, int value) {
        return MyHomeStateBuilder::pickerIndex(picker, value);
    }
    Q_INVOKABLE static int pickerValue(MyHomeStateBuilder::Picker picker, int index) {
        return MyHomeStateBuilder::pickerValue(picker, index);
    }
    Q_INVOKABLE static QString pickerText(MyHomeStateBuilder::Picker picker, int value) {
        return MyHomeStateBuilder::pickerText(picker, value);
    }

  signals:
    void tabChanged();
    void instrumentChanged();
    void scheduleChanged();
    void controlsChanged();
    void readProgressChanged();
    void filesChanged();
    void generateChanged();
    void videoChanged();
    void burnChanged();
    void noticeChanged();
    void languageChanged();

  private:
    // What each area shows; an area signals when its values differ from the last redraw's.
    struct Tab {
        int tabIndex = MyHomePageState::HomeTab;
        bool operator==(const Tab&) const = default;
    };
    struct Instrument {
        int columns = 2;
        QString infoText;
        bool clockWarning = false;
        QString clockText;
        bool liveVisible = false;
        QString readout;
        bool recordingImageVisible = false;
        bool commandRowVisible = false;
        bool writeDepthVisible = false;
        bool operator==(const Instrument&) const = default;
    };
    struct Schedule {
        QString countDown0;
        QString countDown1;
        bool operator==(const Schedule&) const = default;
    };
    struct Controls {
        QString startStopTitle;
        bool startStopEnabled = false;
        QString readTitle;
        bool readEnabled = false;
        bool readAllVisible = false;
        QString readAllTitle;
        bool readAllEnabled = false;
        QString readAllProgressText;
        bool readOnConnect = false;
        bool consoleVisible = false;
        bool sendEnabled = false;
        QString commandText;
        bool operator==(const Controls&) const = default;
    };
    struct Read {
        bool visible = false;
        feedback::ReadProgress shown;
        bool operator==(const Read&) const = default;
    };
    struct FileState {
        QString selectedFile;
        bool actionActive = false;
        bool trimActive = false;
        int newFileIndex = -1;
        bool operator==(const FileState&) const = default;
    };
    struct Generate {
        bool generating = false;
        QString message;
        double progress = 0;
        bool operator==(const Generate&) const = default;
    };
    struct Video {
        bool chosen = false;
        QString text;
        bool fromVideoEnabled = false;
        QString fromVideoText;
        QString burnText;
        QString offset;
        QString fontSize;
        bool englishLabels = false;
        bool atTop = false;
        QStringList fieldNames;
        bool hideAbsent = false;
        bool burn = false;
        bool mux = false;
        QString muxText;
        QStringList clipLines;
        bool operator==(const Video&) const = default;
    };
    struct Burn {
        bool burning = false;
        double progress = 0;
        QString message;
        bool operator==(const Burn&) const = default;
    };
    // What the file and segment rows were last computed from: the lists are shared copies of
    // the page's, so an unchanged list compares at once. A card's times show their date unless
    // it is today's, so the day counts too.
    struct FileRowsFrom {
        QList<MyFileInfo> files;
        QString selectedFile;
        QDate today;
        bool operator==(const FileRowsFrom&) const = default;
    };
    struct SegmentRowsFrom {
        QStringList lines;
        QList<qint64> durations;
        bool operator==(const SegmentRowsFrom&) const = default;
    };

    // Stores `next` in `current` and emits `signal` when they differ.
    template <typename T> void update(T& current, T next, void (HomeFace::*signal)());
    void apply();
    void release();

    bool ffmpegFound();
    static QStringList localPaths(const QList<QUrl>& urls);
    void syncInstruments();
    void syncFiles();
    void syncSegments();

    MyHomeStateBuilder& m_page;
    RowsModel* m_instruments;
    LogModel* m_log;
    RowsModel* m_files;
    RowsModel* m_segments;
    Tab m_tab;
    Instrument m_instrument;
    Schedule m_schedule;
    Controls m_controls;
    Read m_read;
    FileState m_fileState;
    Generate m_generate;
    Video m_video;
    Burn m_burn;
    std::optional<FileRowsFrom> m_fileRowsFrom;
    std::optional<SegmentRowsFrom> m_segmentRowsFrom;
    bool m_ffmpeg = false;
    QElapsedTimer m_ffmpegChecked;
    // Whether the last apply changed anything the views show.
    bool m_changed = false;
    // The window reports its frames; changes wait for the one that shows the last ones
    // (holding, not yet presented), then rest as long as it took.
    bool m_framesReported = false;
    bool m_holding = false;
    bool m_presented = false;
    bool m_redrawWaiting = false;
    QElapsedTimer m_sinceApply;
    QTimer m_frameWait;
};
