#include "shell/page/home_state.h"

#include "link/instrument_link.h"
#include "link/instrument_session.h"
#include "screens/feedback.h"
#include "shell/console.h"
#include "store/folder_watch.h"
#include "store/services.h"
#include "subtitles/burn.h"
#include "subtitles/subtitle_job.h"

#include <QTimer>

#include <algorithm>

MyHomePageState::MyHomePageState(Services& services_, QObject* parent)
    : QObject(parent), services(services_), clock(services_.clock),
      m_session(std::make_unique<InstrumentSession>(talk, device, services_.files, services_.clock)),
      m_subtitleJob(new SubtitleJob(services_.files, this)),
      m_folderWatch(new FolderWatch(services_.files.folder(), 300, this)), m_burnJob(new BurnJob(this)) {
    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_redrawTimer, &QTimer::timeout, this, &MyHomePageState::flushRedraw);
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, [this] {
        if (m_turnPhase == TurnPhase::Identifying) {
            turnFinish(ReadQueue::Ending::NoAnswer);
        } else if (m_turnPhase == TurnPhase::Reading && downloadRunning()) {
            // Cancelled as an abandoned read: nothing of it is written.
            m_turnTimedOut = true;
            abandonDownload();
        }
        // Reading with the exchange free: the records are on their way to the disk.
    });
    RecordDownload* download = &m_session->download();
    connect(download, &RecordDownload::request, this, &MyHomePageState::sendMessage);
    connect(download, &RecordDownload::warning, this, &MyHomePageState::log);
    connect(download, &RecordDownload::failed, this,
            [this](const QString& reason) { log(feedback::downloadFailedLine(reason)); });
    connect(download, &RecordDownload::ended, this, [this](const DownloadOutcome& outcome) {
        const QString text = feedback::downloadEnded(outcome);
        // Records collected and dropped are worth a line in the log too; failures have been
        // logged with their cause already.
        if (outcome.ending == DownloadOutcome::Cancelled)
            log(text);
        notify(text);
        // Once the exchange is free: the turn waits for a read the user started.
        QTimer::singleShot(0, this, [this] { turnDownloadEnded(); });
    });
    connect(&m_session->clockLog(), &ClockRecorder::failed, this,
            [this](const QString& reason) { log(feedback::clockLogFailedLine(reason)); });
    connect(m_folderWatch, &FolderWatch::changed, this, [this] { dataFolderChanged(); });
    connect(download, &RecordDownload::appended, this, [this](const QString& name) {
        refreshFileList();
        if (name == selectedFile)
            fetchFileContent(name);
    });
    connect(m_subtitleJob, &SubtitleJob::progress, this, [this](const QString& message) {
        if (generating)
            setState([&] { generateMessage = message; });
    });
    connect(m_subtitleJob, &SubtitleJob::finished, this,
            [this](const GenerateResult& result) { generated(result); });
    connect(m_burnJob, &BurnJob::progress, this, [this](double fraction) {
        if (burning)
            setState([&] { burnProgress = fraction; });
    });
    connect(m_burnJob, &BurnJob::finished, this, [this](const BurnResult& result) { burned(result); });
}

MyHomePageState::~MyHomePageState() {
    dispose();
}

void MyHomePageState::setState(const std::function<void()>& change) {
    if (change)
        change();
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // Everything changed in this turn of the event loop is drawn by one notification, and a
    // stream of changes (a download's replies come hundreds a second) by one a frame: drawing
    // each would cost more than the work itself.
    const qint64 sinceLast = m_sinceRedraw.isValid() ? m_sinceRedraw.elapsed() : kFrameMs;
    m_redrawTimer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - sinceLast)));
}

void MyHomePageState::flushRedraw() {
    if (!m_redrawPending)
        return;
    m_redrawPending = false;
    m_redrawTimer.stop();
    m_sinceRedraw.start();
    emit changed();
}

void MyHomePageState::log(const QString& text) {
    setState([&] {
        logLines.insert(0, text);
        ++loggedLines;
        if (logLines.size() > 100)
            logLines.removeLast();
    });
}

void MyHomePageState::notify(const QString& text) {
    setState([&] {
        notice.text = text;
        ++notice.serial;
    });
    emit noticeChanged();
}

void MyHomePageState::_onBottomTapped(int index) {
    setState([&] { tabIndex = index; });
}

MyHomePageState::Tab MyHomePageState::getBody(int index) {
    if (index == FilesTab || index == SettingsTab)
        return static_cast<Tab>(index);
    return HomeTab;
}

void MyHomePageState::tick() {
    setState();
    if (device.model == 0 && selectedClient != 0)
        sendMessage(QStringLiteral("info"));
}

void MyHomePageState::initState() {
    // The first listing creates the folder the watch needs.
    refreshFileList([this] { watchDataFolder(); });
    loadConfig();
    startServer();
    ticker = new QTimer(this);
    ticker->setInterval(1000);
    connect(ticker, &QTimer::timeout, this, &MyHomePageState::tick);
    ticker->start();
}

void MyHomePageState::dispose() {
    commandInput.clear();
    // A run still writing is stopped (its partial file removed) before the page goes.
    m_subtitleJob->cancelAndWait();
    if (daemonWorker)
        daemonWorker->stop();
    if (_daemonMessage)
        _daemonMessage->close();
    if (_daemonCommand)
        _daemonCommand->close();
    // The worker's handle is gone with it; the two ports belong to the link and go too.
    daemonWorker.reset();
    _daemonMessage = nullptr;
    _daemonCommand = nullptr;
    if (ticker) {
        ticker->stop();
        delete ticker;
        ticker = nullptr;
    }
    // Appends and trims already queued finish before the page is gone.
    services.queue.waitForIdle();
}
