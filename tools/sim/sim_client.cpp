/*
 * Connects a simulated instrument to the application over one outgoing TCP socket. Incoming bytes
 * are split into lines, each line goes to the instrument, and its reply is written back before the
 * next line is handled. Two timers, started once the connection stands, add status and live lines.
 * Closing, socket errors and input that can't be split all end in finish(), which takes effect
 * only once.
 */
#include "sim/sim_client.h"

#include <cstdio>

SimClient::SimClient(SimInstrument& instrument, Options options, QObject* parent)
    : QObject(parent), m_instrument(instrument), m_options(std::move(options)), m_socket(this) {
    m_statusTimer.setInterval(m_options.statusIntervalMs);
    m_liveTimer.setInterval(std::max(1, m_options.liveIntervalMs));
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { send(m_instrument.statusLine()); });
    // The instrument is advanced on each tick even when no live line goes out, which is why this
    // timer starts unconditionally on connecting, unlike the status timer.
    connect(&m_liveTimer, &QTimer::timeout, this, [this] {
        m_instrument.advance();
        if (m_instrument.liveOutput())
            send(m_instrument.liveLine());
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // A small status line must not hold back the reply written after it (Nagle).
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const SimConfig& c = m_instrument.config();
        // The written count can exceed the ring: 5000 records in 4096 slots are shown as 4096 of
        // 4096.
        say(QStringLiteral(
                "connected to %1:%2 as model %3, serial %4, %5 of %6 slots written, write index %7")
                .arg(m_options.host)
                .arg(m_options.port)
                .arg(c.model)
                .arg(c.serial)
                .arg(std::min(m_instrument.writtenCount(), c.capacity))
                .arg(c.capacity)
                .arg(m_instrument.writeIndex()));
        if (m_options.statusIntervalMs > 0) {
            // The first at once: a download waits for a status line before it starts.
            send(m_instrument.statusLine());
            m_statusTimer.start();
        }
        m_liveTimer.start();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &SimClient::readLines);
    connect(&m_socket, &QTcpSocket::disconnected, this,
            [this] { finish(QStringLiteral("connection closed"), false); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Qt reports an orderly close by the other side as an error first; passing it on would
        // turn a normal end into a failure with status 1.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // "disconnected" follows
        finish(m_socket.errorString(), true);
    });
}

void SimClient::start() {
    m_socket.connectToHost(m_options.host, m_options.port);
}

// One call may bring several lines or none that is complete. Lines split off before a splitter
// error are still answered, since `ok` is tested after the loop.
void SimClient::readLines() {
    QStringList lines;
    const bool ok = m_splitter.feed(m_socket.readAll(), lines);
    for (const QString& line : lines) {
        if (!m_options.quiet)
            say(QStringLiteral("<< ") + line);
        const QByteArray reply = m_instrument.handleLine(line);
        if (!reply.isEmpty()) {
            send(reply);
            if (!m_options.quiet) {
                // Only the first line is logged, with the size of the whole: "OK" and an empty
                // line, ended by lf, show as ">> OK (4 bytes)".
                const qsizetype firstEnd = reply.indexOf(m_instrument.config().lineEnding);
                say(QStringLiteral(">> ") + QString::fromUtf8(reply.left(firstEnd)) +
                    QStringLiteral(" (%1 bytes)").arg(reply.size()));
            }
        }
    }
    if (!ok)
        finish(m_splitter.errorString(), true);
}

void SimClient::send(const QByteArray& bytes) {
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    // Out at once rather than on the next turn of the event loop: a download waits for
    // every reply before it asks for the next ten records.
    m_socket.write(bytes);
    m_socket.flush();
}

void SimClient::finish(const QString& reason, bool failed) {
    if (m_finished)
        return;
    // Set before abort(), which can emit "disconnected" and re-enter here; the second call would
    // otherwise report a failure as a normal close.
    m_finished = true;
    m_statusTimer.stop();
    m_liveTimer.stop();
    m_socket.abort();
    if (failed || !m_options.quiet)
        std::fprintf(failed ? stderr : stdout, "vesk-sim: %s\n", reason.toUtf8().constData());
    if (onFinished)
        onFinished(reason, failed);
}

void SimClient::say(const QString& text) const {
    if (m_options.quiet)
        return;
    // Flushed per line, as stdout is usually block-buffered when it goes to a pipe or file.
    std::fprintf(stdout, "vesk-sim: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}
