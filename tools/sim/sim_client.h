#pragma once

#include "link/line_splitter.h"
#include "sim/sim_instrument.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// Connects a SimInstrument to the application over TCP, as an instrument does: answers the
// command lines it receives, sends a status line at a fixed interval and live lines while its
// live output is on. Runs on the thread that creates it.
class SimClient : public QObject {
  public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 9292;
        int statusIntervalMs = 1000; // 0: no status lines
        int liveIntervalMs = 1000;
        bool quiet = false; // no traffic on stdout
    };

    SimClient(SimInstrument& instrument, Options options, QObject* parent = nullptr);

    void start();
    // Called once when the connection cannot be made or has ended; `failed` is true for an
    // error (connection refused, broken input), false when the application closed it.
    std::function<void(const QString& reason, bool failed)> onFinished;

    QTcpSocket& socket() { return m_socket; }

  private:
    void readLines();
    void send(const QByteArray& bytes);
    void finish(const QString& reason, bool failed);
    void say(const QString& text) const;

    SimInstrument& m_instrument;
    Options m_options;
    QTcpSocket m_socket;
    QTimer m_statusTimer;
    QTimer m_liveTimer;
    LineSplitter m_splitter;
    bool m_finished = false;
};
