/*
 * Runs the page from start to shutdown and folds its changes into few redraws. Changes go through
 * setState, which applies them at once and queues one flushRedraw; a pending flag shared by the
 * two keeps further changes from queuing another. Starting ends with a one-second ticker, and
 * dispose takes down the worker, its ports, a running generation and the ticker.
 */
#include "shell/home_state.h"

#include "link/daemon_worker.h"

#include <QThread>
#include <QTimer>

MyHomePageState::MyHomePageState(Clock clock_, QObject* parent) : QObject(parent), clock(std::move(clock_)) {}

MyHomePageState::~MyHomePageState()
{
    dispose();
}

void MyHomePageState::setState(const std::function<void()>& change)
{
    if (change)
        change();
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // A zero-time single shot runs after the events already queued: everything changed in
    // this turn of the event loop is drawn by one notification.
    QTimer::singleShot(0, this, [this] { flushRedraw(); });
}

void MyHomePageState::flushRedraw()
{
    // A direct call may have delivered the redraw already; the queued shot then finds the flag
    // down and emits nothing.
    if (!m_redrawPending)
        return;
    // Cleared before the signal, so a change made by a slot during it queues a redraw of its own.
    m_redrawPending = false;
    emit changed();
}

void MyHomePageState::log(const QString& text)
{
    setState([&] {
        logLines.insert(0, text);
        if (logLines.size() > 100)
            logLines.removeLast();
    });
}

void MyHomePageState::_onBottomTapped(int index)
{
    setState([&] { tabIndex = index; });
}

int MyHomePageState::getBody(int index)
{
    if (index == 0 || index == 2)
        return index;
    return 1;
}

void MyHomePageState::tick()
{
    setState();
    // Asked again on each tick until a model is known.
    if (device.model == 0 && selectedClient != 0)
        sendMessage(QStringLiteral("info"));
}

void MyHomePageState::initState()
{
    refreshFileList();
    loadConfig();
    startServer();
    ticker = new QTimer(this);
    ticker->setInterval(1000);
    connect(ticker, &QTimer::timeout, this, &MyHomePageState::tick);
    ticker->start();
}

void MyHomePageState::dispose()
{
    commandInput.clear();
    if (daemonWorker) {
        // Stopped before its ports close below.
        daemonWorker->stop();
        daemonWorker.reset();
    }
    if (_daemonMessage)
        _daemonMessage->close();
    if (_daemonCommand)
        _daemonCommand->close();
    if (m_generateThread) {
        // A run still writing is stopped (its partial file removed) before the page goes.
        if (m_generateCancel)
            m_generateCancel->store(true);
        m_generateThread->wait();
        m_generateThread = nullptr;
    }
    if (ticker) {
        ticker->stop();
        delete ticker;
        ticker = nullptr;
    }
}
