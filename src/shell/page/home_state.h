#pragma once

#include "link/message_port.h"
#include "link/read_queue.h"
#include "shell/clock.h"
#include "shell/device_class.h"
#include "store/clock_log.h"
#include "store/download_done.h"
#include "store/my_file_info.h"
#include "store/record_download.h"
#include "store/store_done.h"
#include "subtitles/subtitle_layout.h"
#include "subtitles/video_probe.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class FolderWatch;
class InstrumentLink;
class InstrumentSession;
class Services;
class SubtitleJob;
class BurnJob;
class MuxJob;
class VideoSyncState;
struct BurnResult;
struct GenerateResult;

// The page state: owns every piece of runtime state of the user-interface thread. It is a thin
// face: each operation hands its work to a service of its subsystem (the instrument link, the
// line protocol, the connection registry, the file store, the record download, the subtitle
// job, the work plan, the depth input) and applies the result through setState. The operations
// live in the folder of the subsystem they belong to (shell/, link/, store/, subtitles/,
// screens/). Everything here runs on the thread that owns the object; the daemon worker only
// exchanges messages with it through the ports.
class MyHomePageState : public QObject {
    Q_OBJECT

  public:
    // The bottom navigation's destinations, in their order.
    enum Tab { FilesTab = 0, HomeTab = 1, SettingsTab = 2 };
    Q_ENUM(Tab)
    // How the write-depth dialog's confirm ends.
    enum WriteDepthResult {
        DepthNotANumber, // the dialog stays open with the message
        DepthSent,       // closed; the set-depth command went out
        DepthNotFinite,  // closed; nothing sent
    };
    Q_ENUM(WriteDepthResult)
    // How the range dialog's OK ends.
    enum RangeCheck {
        RangeAccepted,         // the dialog closes and the run starts
        RangeEndNotAfterStart, // nothing happens, without a message
        RangeTooLong,          // the dialog stays open with its values and a message
        RangeBadOffset,        // a video's offset is not a number of seconds: the dialog stays open
        RangeOverwrite,        // the files beside the video exist: the dialog asks before going on
        RangeNoStart,          // one of several clips carries no start time: the dialog stays open
    };
    Q_ENUM(RangeCheck)

    explicit MyHomePageState(Services& services, QObject* parent = nullptr);
    ~MyHomePageState() override;

    // ---- the state: everything the views show and the operations below change ----
    qint64 selectedClient = 0;
    QMap<qint64, DeviceClass> deviceCache;
    QList<qint64> clientIds;
    QStringList clientAddresses;
    QStringList logLines;
    // Every line logged since the start; the log keeps the newest 100 of them.
    qint64 loggedLines = 0;
    // The handle of the daemon worker: the link that runs it on its own thread.
    std::unique_ptr<InstrumentLink> daemonWorker;
    // The link's receiving ports, created by startServer; they live as long as daemonWorker.
    ReceivePort* _daemonMessage = nullptr;
    ReceivePort* _daemonCommand = nullptr;
    std::optional<SendPort> mainMessage;
    std::optional<SendPort> mainCommand;
    QTimer* ticker = nullptr;
    qint64 tabIndex = HomeTab;
    QList<MyFileInfo> files;
    TalkClass talk;
    DeviceClass device;
    std::array<qint64, 5> workingTimes{0, 0, 0, 0, 0};
    std::array<qint64, 5> powerModes{0, 0, 0, 0, 0};
    bool consoleEnabled = false;
    QStringList summaryLines;
    QList<qint64> summaryDurations;
    QString selectedFile;
    QString commandInput;
    // Read each instrument once as it connects (the menu's switch, vesk --read-on-connect); not
    // saved.
    bool readOnConnect = false;
    // The turn of reading instruments one after another (readAll, readOnConnect).
    ReadQueue readQueue;

    // A short message for the views to show once at the bottom of the window; each new one
    // gets the next serial, so the same text twice is shown twice.
    struct Notice {
        QString text;
        quint64 serial = 0;
        // The label of the one button it offers ("" for none): the undo of a delete.
        QString action;
    };
    Notice notice;

    // ---- not part of the page state proper: how this instance meets the world ----
    Services& services;
    const Clock& clock;
    // The application always listens on 9292; tests pass an ephemeral port (0 picks one).
    quint16 daemonPort = 9292;

    static QString title() { return QStringLiteral("Vesk Project"); }

    // ---- shell: the one change-and-redraw operation and the page lifecycle ----
    // Applies `change` at once and asks for one redraw on the next frame; several changes
    // before that frame give one `changed` notification, and redraws come at most one a frame.
    void setState(const std::function<void()>& change = {});
    // The frame: a burst of changes (the lines of a download's replies) is drawn at most this
    // often.
    static constexpr int kFrameMs = 16;
    void initState();
    // Cancels the subtitle job, stops the link, then waits for the file work already queued.
    void dispose();
    void log(const QString& text);
    // Puts up the next notice (see `notice`), with the label of its button when it has one.
    void notify(const QString& text, const QString& action = QString());
    void _onBottomTapped(int index);
    // Files and settings by their position, anything else home.
    static Tab getBody(int index);
    // One tick of the one-second ticker.
    void tick();
    // Redraws requested but not yet delivered (tests use it to flush without a frame).
    void flushRedraw();

    // ---- link: connection registry and message routing ----
    void startServer();
    void selectInstrument(int position);
    bool sendMessage(const QString& text);
    void sendEditText();
    // The selected instrument's clock now, from its clock log (nothing known: pairs 0).
    ClockEstimate instrumentClock() const;
    void setCommandInput(const QString& text);

    // ---- link: instrument line protocol (throw on a parse failure) ----
    void parseMessage(const QString& line);
    void parseLine(const QString& line);
    void parseContent(const QString& body);
    void commandInfo(const QString& body);

    // ---- store: data files, summary, upkeep ----
    // The file work runs in the data file's work queue; its results are applied here through
    // setState. `done`, when given, runs on this thread once the operation and the follow-up it
    // waits for have finished (see store/store_done.h).
    void refreshFileList(StoreDone done = {});
    void fetchFileContent(const QString& fileName) { fetchFileContent(fileName, {}); }
    void fetchFileContent(const QString& fileName, StoreDone done);
    void clearFile() { clearFile(StoreDone{}); }
    void clearFile(StoreDone done);
    void deleteFile() { deleteFile(StoreDone{}); }
    void deleteFile(StoreDone done);
    // The button of the notice of a delete: brings the file back from the trash under its name,
    // if that name is free. Only while that notice is the current one.
    void undoDelete() { undoDelete(StoreDone{}); }
    void undoDelete(StoreDone done);
    void share() { share(StoreDone{}); }
    void share(StoreDone done);
    // Watches the data folder so files that appear, change or vanish outside the application
    // show up; started by initState once the folder exists.
    void watchDataFolder();
    // The watch saw the listed files change: the list is rebuilt, a selected file that vanished
    // is deselected and one that changed is read again.
    void dataFolderChanged(StoreDone done = {});

    // ---- store: record download ----
    // `done`, when given, reports how this download ended (store/download_done.h).
    void readData() { readData(DownloadDone{}); }
    void readData(DownloadDone done);
    void readAgain();
    // The "get" branch of parseContent: one reply block of the record download.
    void commandGet(const QString& body);
    void saveData(qint64 time, const QString& payload);
    void processData() { processData(DownloadDone{}); }
    void processData(DownloadDone done);
    // Whether a download runs: the home tab asks this.
    bool downloadRunning() const;
    // How far the running download is (the last one's when none runs).
    DownloadProgress downloadProgress() const;
    // The log lines of a download's end that the user must know of.
    void reportDownload(const DownloadOutcome& outcome);
    // ---- store: reading every instrument ----
    // "读取全部": reads every connected instrument one after another, each as read does for the
    // selected one, then restores the selection; pressed while the turn runs, stops it (the
    // read in progress is cancelled, nothing of it written).
    void readAll();
    // The menu's switch: each instrument that connects from now on joins the turn.
    void setReadOnConnect(bool on);
    bool readAllRunning() const { return readQueue.running(); }
    // A read of the turn that makes no progress for this long is cancelled (no info reply, no
    // fresh status line, no reply to a request).
    int readAllTimeoutMs = 15000;

    // The running download's reply can no longer come because the instrument left or another
    // was selected: it ends as a cancelled one, and the log and a notice say how many records
    // were not saved. Another command sent ends it the same way, from the instrument session;
    // the download's `ended` report is the one path to the log and the notice.
    void abandonDownload();

    // ---- screens: start, stop and schedule; write depth ----
    void loadConfig();
    void saveConfig();
    void startStop();
    // Opens the schedule dialog for `slot`: its starting {"hour", "minute", "power"}. A slot
    // that is not ahead gets power mode 3 at once, even if the dialog is then cancelled.
    QVariantMap selectTime(int slot);
    // The schedule dialog closed with OK.
    void confirmSelectTime(int slot, int hour, int minute, int power);
    // The write-depth dialog's confirm button.
    WriteDepthResult confirmWriteDepth(const QString& text);

    // ---- subtitles: range dialog and progress dialog ----
    // The range dialog's twelve starting values ("year1".."second2"): the two hours before the
    // latest end among the listed files.
    QVariantMap rangeDefaults() const;
    // A local date and time from picker values; a day beyond its month carries over.
    qint64 rangeTime(int year, int month, int day, int hour, int minute, int second) const;
    // Start and end of the twelve values, in ms.
    std::pair<qint64, qint64> rangeBounds(const QVariantMap& values) const;
    // The range dialog's OK: true (the dialog closes) when the end is later than the start.
    bool rangeAcceptable(const QVariantMap& values) const;
    // The range dialog's OK, with the generator's limit: a range too long keeps the dialog
    // open and puts up a notice.
    RangeCheck checkRange(const QVariantMap& values);
    // The range dialog closed with `values`: shows the progress dialog and runs the subtitle
    // job; `done(written)` follows once the dialog has closed.
    void generateSub(const QVariantMap& values, std::function<void(bool written)> done);
    void generateSub(const QVariantMap& values) { generateSub(values, {}); }
    // The progress dialog's state: shown while a run lasts, with its message and bar.
    bool generating = false;
    QString generateMessage;
    double generateProgress = 0;
    // Why the last run wrote no file ("" after a written one); the files tab shows it briefly.
    QString generateNotice;
    void dismissGenerateNotice();
    // The subtitle file the last run wrote into the data folder ("" before one, or after one
    // for a video, whose file lies beside it): the file list scrolls to it once listed.
    QString newSubtitleFile;
    // The data folder in the system's file manager.
    void openDataFolder();
    // The value boxes a video's subtitles start with: those whose instruments have records in
    // [start, end) by the data files' spans, with the time; all of them when no file has.
    QStringList videoFieldsWithReadings(qint64 start, qint64 end) const;

    // ---- subtitles for a video: the range dialog's "从视频…" and the burn-in ----
    // The video the range comes from ("" for none), what ffprobe found in it, and why a chosen
    // file cannot serve ("" when it can). With several clips, the first.
    QString videoPath;
    std::optional<VideoInfo> videoInfo;
    QString videoError;
    // Every clip chosen (several of one camera's survey), in the order chosen, with the offset
    // remembered beside it.
    struct VideoClip {
        QString path;
        VideoInfo info;
        std::optional<qint64> ownOffset;
    };
    QList<VideoClip> videoClips;
    // The dialog's video choices: "offset" (text, seconds: the camera's, for every clip without
    // its own), "offsetEdited" (the user typed it: it is every clip's), "fields" (names),
    // "labels" ("zh", "en"), "position" ("bottom", "top"), "fontSize" (text, "" for the
    // default), "hideAbsent", "burn" and "mux" (bool).
    QVariantMap videoOptions;
    // ffprobe and ffmpeg, by name on PATH or as paths; tests point them elsewhere.
    QString ffprobeProgram = QStringLiteral("ffprobe");
    QString ffmpegProgram = QStringLiteral("ffmpeg");
    bool ffmpegAvailable() const;
    // Reads the video at `path` (a local path or a file:// URL) and returns the picker values of
    // its span; on failure the values `current` unchanged, with `videoError` set.
    QVariantMap chooseVideo(const QString& path, const QVariantMap& current);
    // The same for several clips: the pickers follow the first; a clip that cannot be read is
    // left out and said in `videoError`.
    QVariantMap chooseVideos(const QStringList& paths, const QVariantMap& current);
    void clearVideo();
    void setVideoOption(const QString& key, const QVariant& value);
    // The offset clip `clip` gets: the dialog's when the user typed it, else its own remembered
    // one, else the dialog's (the camera's). nullopt when the dialog's is unreadable.
    std::optional<qint64> clipOffset(int clip) const;
    // Where clip `clip` starts on its own clock: for one clip the start pickers (with the
    // video's own milliseconds while they show its start), for several its creation time.
    std::optional<qint64> clipStart(int clip, const QVariantMap& values) const;
    // The video's range for the pickers' values: the start pickers give the video's start (its
    // own start with its milliseconds while they show it), the end follows from its length;
    // both shifted by the offset into the data's clock. nullopt when the offset is unreadable.
    std::optional<std::pair<qint64, qint64>> videoRange(const QVariantMap& values) const {
        return clipRange(0, values);
    }
    std::optional<std::pair<qint64, qint64>> clipRange(int clip, const QVariantMap& values) const;
    std::optional<SubtitleLayout> videoLayout(int clip = 0) const;
    // The picker values with the end set from the start pickers and the video's length.
    QVariantMap videoPickerValues(const QVariantMap& values) const;
    // Where the subtitles, the burned copy and the copy with the subtitle track of a clip go.
    QString videoSubtitlePath(int clip = 0) const;
    QString burnedVideoPath(int clip = 0) const;
    QString muxedVideoPath(int clip = 0) const;
    // The second progress dialog, while ffmpeg draws the subtitles into the copy or adds them
    // as a track.
    bool burning = false;
    double burnProgress = 0;
    QString burnMessage;
    void cancelBurn();

    // ---- the video view ----
    // Its state, made on first use.
    VideoSyncState* videoSync();
    // Opens the view on clip `clip` with the dialog's values; false (and a notice) when the
    // clip has no start or the offset is unreadable.
    bool openVideoView(int clip, const QVariantMap& values);
    // The files tab's way in: the clips, then the view on the first.
    bool openVideos(const QStringList& paths);

  signals:
    // The redraw: the views' face reads the state afresh.
    void changed();
    // A new notice is up.
    void noticeChanged();

  private:
    void handleDaemonMessage(const PortMessage& message);
    void handleInstrumentLine(const QString& line);
    void handleDaemonCommand(const PortMessage& message);
    void changeSelection(qint64 id);

    // The turn of readAll: the instrument being read is selected and waits for its info reply
    // and a fresh status line (Identifying), then is read (Reading).
    enum class TurnPhase { Idle, Identifying, Reading };
    TurnPhase m_turnPhase = TurnPhase::Idle;
    quint64 m_turnStatusMark = 0; // status lines seen when the instrument was selected
    bool m_turnTimedOut = false;  // the read being cancelled had no answer
    bool m_turnStopped = false;   // the user ended the turn
    bool m_turnRestore = true;    // restore the selection at its end
    QString m_turnSeenCommand;    // the exchange's state at the last sign of progress
    qint64 m_turnSeenRecords = -1;
    QTimer m_turnTimer;
    void turnNextSoon();
    void turnNext();
    void turnAdvance();
    // A download ended (the turn's own reports through its completion first).
    void turnDownloadEnded();
    void turnRead();
    void turnReadEnded(qint64 id, const DownloadOutcome& outcome);
    void turnFinish(ReadQueue::Ending ending, qint64 records = 0);
    void turnEnd();
    void turnUserSelected();
    void turnInstrumentLeft(qint64 id);
    void turnConnected(qint64 id);
    QString turnName(qint64 id) const;

    // Link tests feed the port handlers directly, without a worker.
    friend struct LinkTestAccess;

    bool m_redrawPending = false;
    // The file the last delete moved to the trash, and the notice that offers its undo.
    struct Trashed {
        QString name;
        QString trashPath;
        quint64 notice = 0;
    };
    std::optional<Trashed> m_trashed;
    QTimer m_redrawTimer;
    // Since the last redraw: the next one waits for the rest of its frame.
    QElapsedTimer m_sinceRedraw;
    // Runs of fetchFileContent may overlap; only the latest started one fills the summary.
    quint64 m_summaryRun = 0;
    // The exchange with the selected instrument, over `talk` and `device`, and its download.
    std::unique_ptr<InstrumentSession> m_session;
    SubtitleJob* m_subtitleJob = nullptr;
    FolderWatch* m_folderWatch = nullptr;
    std::function<void(bool)> m_generateDone;
    BurnJob* m_burnJob = nullptr;
    MuxJob* m_muxJob = nullptr;
    VideoSyncState* m_videoSync = nullptr;
    // The clip the video view shows.
    int m_viewClip = 0;
    // The run in progress is for the chosen videos: for each clip its subtitles, then the
    // burn-in and the subtitle track when asked for.
    bool m_runForVideo = false;
    struct ClipRun {
        int clip = 0;
        qint64 from = 0, to = 0;
        QString output;
        std::optional<SubtitleLayout> layout;
    };
    QList<ClipRun> m_clipRuns;
    int m_clipIndex = 0;
    QString m_clipSubtitles;
    int m_clipsWritten = 0;
    void startClipRun();
    void nextClip();
    void clipMuxStep();
    void muxed(const BurnResult& result);
    void videoViewClosed(qint64 offset, bool changed);
    // The run in progress puts the record times on the computer's clock.
    bool m_runComputerClock = false;
    bool m_noReadings = false;
    // The end of every subtitle run; a run for the chosen video goes on with its burn-in.
    void generated(const GenerateResult& result);
    void videoSubtitlesWritten(const GenerateResult& result);
    void burned(const BurnResult& result);
};
