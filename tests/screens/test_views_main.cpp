#include "screens/page/home_face.h"
#include "store/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// Lets the QML tests put the page state into the situations they check.
class ViewDriver : public QObject {
    Q_OBJECT
  public:
    explicit ViewDriver(MyHomeStateBuilder* page) : m_page(page) {}

    Q_INVOKABLE void reset() {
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
            m_page->videoOptions.clear();
        });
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
    Q_INVOKABLE void setConsole(bool enabled) {
        m_page->setState([&] { m_page->consoleEnabled = enabled; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE void setWorkingTime(int slot, qint64 offset) {
        m_page->setState(
            [&] { m_page->workingTimes[slot] = offset == 0 ? 0 : m_page->clock.now() + offset; });
        m_page->flushRedraw();
    }
    Q_INVOKABLE qint64 workingTime(int slot) const { return m_page->workingTimes[slot]; }
    Q_INVOKABLE QString talkCommand() const { return m_page->talk.command; }
    Q_INVOKABLE void notify(const QString& text) { m_page->notify(text); }
    Q_INVOKABLE bool generating() const { return m_page->generating; }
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

  private:
    MyHomeStateBuilder* m_page;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The schedule dialog's OK writes the preference store: keep it out of the user's.
        QStandardPaths::setTestModeEnabled(true);
        const QTimeZone zone(QByteArrayLiteral("UTC"));
        const qint64 now = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40), zone).toMSecsSinceEpoch();
        // Called once per test file, each with an engine of its own: one page serves them all.
        if (!m_page)
            makePage(now, zone);
        qmlRegisterSingletonInstance("VeskTest", 1, 0, "Page", m_face);
        qmlRegisterSingletonInstance("VeskTest", 1, 0, "Driver", m_driver);
        // The Vesk module is linked in, as in the application; its files lie under qrc:/Vesk.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

  public:
    // The page goes before the services it uses (children would only go after the members).
    ~Setup() override {
        delete m_driver;
        delete m_face;
        delete m_page;
    }

  private:
    // The plot view reads its segments from the data folder: a copy of the fixture folder's, so
    // no view test can change the source tree.
    void makePage(qint64 now, const QTimeZone& zone) {
        const QString fixture = QStringLiteral(VESK_VIEW_DOCUMENTS "/.vesk.data");
        const QString folder = m_documents.path() + QStringLiteral("/.vesk.data");
        QDir().mkpath(folder);
        for (const QString& name : QDir(fixture).entryList(QDir::Files))
            QFile::copy(fixture + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
        m_services = std::make_unique<Services>(m_documents.path(), Clock::fixed(now, zone));
        m_page = new MyHomeStateBuilder(*m_services, this);
        m_face = new HomeFace(*m_page, this);
        m_driver = new ViewDriver(m_page);
        m_driver->setParent(this);
    }

  private:
    QTemporaryDir m_documents;
    std::unique_ptr<Services> m_services;
    MyHomeStateBuilder* m_page = nullptr;
    HomeFace* m_face = nullptr;
    ViewDriver* m_driver = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)

#include "test_views_main.moc"
