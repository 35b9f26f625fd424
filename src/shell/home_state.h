#pragma once

#include "link/message_port.h"
#include "shell/clock.h"
#include "shell/device_class.h"
#include "store/my_file_info.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class DaemonHandle;

// The page state: owns every piece of runtime state of the user-interface thread. Its
// operations live in the folder of the subsystem they belong to (shell/, link/, store/,
// subtitles/, screens/). Everything here runs on the thread that owns the object; the daemon
// worker only exchanges messages with it through the ports.
class MyHomePageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int tabIndex READ tabIndexValue NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLinesValue NOTIFY changed)

public:
    explicit MyHomePageState(Clock clock = Clock::system(), QObject* parent = nullptr);
    ~MyHomePageState() override;

    // ---- fields, in the order of the page-state table ----
    qint64 selectedClient = 0;
    QMap<qint64, DeviceClass> deviceCache;
    QList<qint64> clientIds;
    QStringList clientAddresses;
    QStringList logLines;
    std::unique_ptr<DaemonHandle> daemonWorker;
    std::unique_ptr<ReceivePort> _daemonMessage;
    std::unique_ptr<ReceivePort> _daemonCommand;
    std::optional<SendPort> mainMessage;
    std::optional<SendPort> mainCommand;
    QTimer* ticker = nullptr;
    qint64 tabIndex = 1;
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

    // ---- not part of the page state proper: how this instance meets the world ----
    Clock clock;
    // The application always listens on 9292; tests pass an ephemeral port (0 picks one).
    quint16 daemonPort = 9292;

    static QString title() { return QStringLiteral("Vesk Project"); }

    // ---- shell: the one change-and-redraw operation and the page lifecycle ----
    // Applies `change` at once and asks for one redraw on the next frame; several changes
    // before that frame give one `changed` notification.
    void setState(const std::function<void()>& change = {});
    void initState();
    void dispose();
    void log(const QString& text);
    Q_INVOKABLE void _onBottomTapped(int index);
    // 0 files, 2 settings, anything else home.
    Q_INVOKABLE static int getBody(int index);
    // One tick of the one-second ticker.
    void tick();
    // Redraws requested but not yet delivered (tests use it to flush without a frame).
    void flushRedraw();

    // ---- link: connection registry and message routing ----
    void startServer();
    Q_INVOKABLE void selectInstrument(int position);
    void sendMessage(const QString& text);
    Q_INVOKABLE void sendEditText();
    Q_INVOKABLE void setCommandInput(const QString& text);

    // ---- link: instrument line protocol (throw on a parse failure) ----
    void parseMessage(const QString& line);
    void parseLine(const QString& line);
    void parseContent(const QString& body);
    void commandInfo(const QString& body);

    // ---- store: data files, download, summary, upkeep ----
    void refreshFileList();
    Q_INVOKABLE void fetchFileContent(const QString& fileName);
    Q_INVOKABLE void readData();
    void readAgain();
    // The "get" branch of parseContent: one reply block of the record download.
    void commandGet(const QString& body);
    void saveData(qint64 time, const QString& payload);
    void processData();
    Q_INVOKABLE void clearFile();
    Q_INVOKABLE void deleteFile();
    Q_INVOKABLE void share();

    // ---- screens: start, stop and schedule ----
    void loadConfig();
    void saveConfig();

signals:
    // The redraw: every view binding depends on it.
    void changed();

private:
    int tabIndexValue() const { return static_cast<int>(tabIndex); }
    QStringList logLinesValue() const { return logLines; }

    void handleDaemonMessage(const PortMessage& message);
    void handleDaemonCommand(const PortMessage& message);
    void changeSelection(qint64 id);

    // ---- link: private block ----
    // Link tests feed the port handlers directly, without a worker.
    friend struct LinkTestAccess;

    bool m_redrawPending = false;
};
