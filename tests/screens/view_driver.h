#pragma once

#include "link/instrument_link.h"
#include "link/line_splitter.h"
#include "screens/page/home_face.h"
#include "sim/sim_instrument.h"
#include "store/services.h"
#include "view_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QJSEngine>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/qqml.h>

#include <algorithm>
#include <functional>
#include <memory>

// An instrument on a real socket whose answers to "get" the test hands out: it answers at once
// to anything else (and follows "info" with a status line), but each read request only while
// the test allows one, so a view test sees a read stand still between its steps.
class StepInstrument : public QObject {
    Q_OBJECT
  public:
    StepInstrument(const SimConfig& config, quint16 port) : m_sim(config) {
        connect(&m_socket, &QTcpSocket::readyRead, this, &StepInstrument::read);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    void allow(int requests) {
        m_allowed += requests;
        answer();
    }

  private:
    void read() {
        QStringList lines;
        m_splitter.feed(m_socket.readAll(), lines);
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("get"))) {
                m_held.append(line);
                continue;
            }
            m_socket.write(m_sim.handleLine(line));
            if (line == QLatin1String("info"))
                m_socket.write(m_sim.statusLine());
        }
        answer();
    }
    void answer() {
        while (m_allowed > 0 && !m_held.isEmpty()) {
            m_socket.write(m_sim.handleLine(m_held.takeFirst()));
            --m_allowed;
        }
    }

    SimInstrument m_sim;
    QTcpSocket m_socket;
    LineSplitter m_splitter;
    QStringList m_held;
    int m_allowed = 0;
};

// Lets the QML tests put the page state into the situations they check.
class ViewDriver : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Driver)
    QML_SINGLETON
  public:
    // The one driver the test's Setup made, for every test file's engine.
    static inline ViewDriver* instance = nullptr;
    static ViewDriver* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }

    // `now`: the page's clock, which the tests move on.
    ViewDriver(MyHomeStateBuilder* page, qint64* now) : m_page(page), m_now(now), m_start(*now) {}

    Q_INVOKABLE void reset() {
        *m_now = m_start;
        // File work an earlier test started (the refresh after a subtitle run, say) lands now,
        // not in the middle of the next test's state.
        m_page->services.queue.waitForIdle();
        QCoreApplication::processEvents();
        m_page->setState([this] {
            m_page->clientIds.clear();
            m_page->clientAddresses.clear();
            m_page->selectedClient = 0;
            m_page->device = DeviceClass{};
            m_page->talk = TalkClass{};
            m_page->logLines.clear();
            m_page->files.clear();
            m_page->selectedFile.clear();
            m_page->summaryLines.clear();
            m_page->summaryDurations.clear();
            m_page->consoleEnabled = false;
            m_page->workingTimes = {0, 0, 0, 0, 0};
            m_page->tabIndex = 1;
            m_page->videoPath.clear();
            m_page->videoInfo.reset();
            m_page->videoError.clear();
            m_page->videoClips.clear();
            m_page->videoOptions.clear();
            m_page->newSubtitleFile.clear();
        });
        m_page->videoSync()->close();
        m_page->flushRedraw();
    }
    Q_INVOKABLE void addInstrument(int id, const QString& address, bool select) {
        m_page->setState([&] {
            m_page->clientIds.append(id);
            m_page->clientAddresses.append(address);
            if (select)
                m_page->selectedClient = id;
        });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void setDevice(int serial, int model, int recording, int live, qint64 deviceTimeOffset) {
        m_page->setState([&] {
            m_page->device.serialNumber = serial;
            m_page->device.model = model;
            m_page->device.recording = recording;
            m_page->device.liveOutput = live;
            m_page->device.deviceTime = m_page->clock.now() + deviceTimeOffset;
            m_page->device.readout = QStringLiteral("深度 100.000     速度 10");
        });
        m_page->flushRedraw();
    }
    // A status line of the selected instrument whose clock is `offset` ms ahead, handled as the
    // line protocol handles it (the clock log takes its pair).
    Q_INVOKABLE void clockStatus(qint64 offset) {
        m_page->parseMessage(QStringLiteral("^STAT %1 %2 0 0 0")
                                 .arg(m_page->device.serialNumber)
                                 .arg(m_page->clock.now() + offset));
        m_page->flushRedraw();
    }
    Q_INVOKABLE void setCommand(const QString& command) {
        m_page->setState([&] { m_page->talk.command = command; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void log(const QString& line) {
        m_page->log(line);
        m_page->flushRedraw();
    }
    Q_INVOKABLE void addFile(const QString& name, qint64 size) {
        m_page->setState([&] { m_page->files.append(MyFileInfo{name, 0, 0, size, 0}); });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void selectFile(const QString& name, const QStringList& lines,
                                const QVariantList& durations) {
        m_page->setState([&] {
            m_page->selectedFile = name;
            m_page->summaryLines = lines;
            m_page->summaryDurations.clear();
            for (const QVariant& d : durations)
                m_page->summaryDurations.append(d.toLongLong());
        });
        m_page->flushRedraw();
    }
    // As a subtitle run that wrote `name` leaves the page.
    Q_INVOKABLE void setNewSubtitle(const QString& name) {
        m_page->setState([&] { m_page->newSubtitleFile = name; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void setConsole(bool enabled) {
        m_page->setState([&] { m_page->consoleEnabled = enabled; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void setWorkingTime(int slot, qint64 offset) {
        m_page->setState(
            [&] { m_page->workingTimes[slot] = offset == 0 ? 0 : m_page->clock.now() + offset; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void advanceClock(qint64 ms) { *m_now += ms; }
    // A model-5 instrument with `records` records in a ring of `capacity` connects to the page's
    // link (started on a free port the first time) and is selected and identified.
    Q_INVOKABLE bool connectInstrument(int records, int capacity) {
        disconnectInstrument();
        if (!m_page->daemonWorker) {
            m_page->daemonPort = 0;
            m_page->startServer();
        }
        SimConfig config;
        config.model = 5;
        config.capacity = capacity;
        config.records = records;
        config.startTime = m_start - qint64(records) * 40000;
        m_instrument = std::make_unique<StepInstrument>(config, m_page->daemonWorker->port());
        if (!QTest::qWaitFor([this] { return m_page->selectedClient != 0; }, 10000))
            return false;
        m_page->tick(); // asks for "info"
        const bool known = QTest::qWaitFor(
            [this] { return m_page->device.serialNumber > 0 && m_page->device.deviceTime > 0; }, 10000);
        m_page->flushRedraw();
        return known;
    }
    // The instrument answers `requests` more read requests.
    Q_INVOKABLE void allowRequests(int requests) {
        if (m_instrument)
            m_instrument->allow(requests);
    }
    Q_INVOKABLE void disconnectInstrument() {
        if (!m_instrument)
            return;
        const qint64 id = m_page->selectedClient;
        m_instrument.reset();
        if (!QTest::qWaitFor([this, id] { return !m_page->clientIds.contains(id); }, 10000))
            qWarning("the instrument's leaving never reached the page");
    }
    Q_INVOKABLE qint64 workingTime(int slot) const { return m_page->workingTimes[slot]; }
    Q_INVOKABLE QString talkCommand() const { return m_page->talk.command; }
    Q_INVOKABLE void notify(const QString& text) { m_page->notify(text); }
    Q_INVOKABLE bool generating() const { return m_page->generating; }
    // The subtitle run's and the burn-in's progress dialogs, open as while they run.
    Q_INVOKABLE void showRunDialogs(bool generating, bool burning) {
        m_page->setState([&] {
            m_page->generating = generating;
            m_page->generateMessage = QStringLiteral("Processing...");
            m_page->burning = burning;
            m_page->burnMessage = QStringLiteral("dive.mp4");
        });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void flush() { m_page->flushRedraw(); }
    // A one-second video made by ffmpeg in the documents folder, or "" when ffmpeg failed.
    Q_INVOKABLE QString makeVideo(const QString& name, const QString& creationTime) {
        const QString path = m_page->services.files.folder() + QStringLiteral("/../") + name;
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("color=c=black:s=160x120:r=5:d=1"),
                      QStringLiteral("-metadata"), QStringLiteral("creation_time=") + creationTime,
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"), path});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
            return QString();
        }
        return QDir::cleanPath(path);
    }

    // The texts of the shown buttons under `root` (a dialog of Qt's own, say).
    Q_INVOKABLE QStringList buttonTexts(QQuickItem* root) const {
        QStringList texts;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickAbstractButton"))
                texts.append(item->property("text").toString());
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        if (root)
            walk(root);
        return texts;
    }
    // The controls under `root` a screen reader could not name, and the texts it shows cut.
    Q_INVOKABLE QStringList unnamedControls(QQuickItem* root) const {
        return viewcheck::unnamedControls(root);
    }
    Q_INVOKABLE QStringList cutTexts(QQuickItem* root) const { return viewcheck::cutTexts(root); }

  private:
    MyHomeStateBuilder* m_page;
    qint64* m_now;
    const qint64 m_start;
    std::unique_ptr<StepInstrument> m_instrument;
};

// The page's face as the tests reach it: the singleton Page of the VeskTest module, the one
// face the test's Setup made (shared by the engines of all test files).
struct PageSingleton {
    Q_GADGET
    QML_FOREIGN(HomeFace)
    QML_NAMED_ELEMENT(Page)
    QML_SINGLETON
  public:
    static inline HomeFace* instance = nullptr;
    static HomeFace* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};
