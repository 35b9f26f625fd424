#include "link/daemon_worker.h"

#include "link/line_splitter.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <vector>

#include <sys/socket.h>

namespace {

// Ids travel as decimal digits and the page keeps records under them, so they stay positive,
// below 2^30 and are never given twice.
constexpr qint64 kIdLimit = qint64(1) << 30;

struct Client {
    QTcpSocket* socket = nullptr;
    qint64 id = 0;
    QString endpoint; // address ":" port, as in "connected:"
    LineSplitter splitter;
};

// Lives on the worker thread from construction to destruction; owns the listening socket, the
// connections and the two inboxes.
class DaemonWorker : public QObject {
  public:
    DaemonWorker(QList<SendPort> ports, quint16 port) : m_ports(std::move(ports)), m_port(port) {}

    ~DaemonWorker() override {
        // Stopping ends every connection without reporting it: the page is going away.
        for (auto& c : m_clients) {
            QObject::disconnect(c->socket, nullptr, this, nullptr);
            c->socket->abort();
            delete c->socket;
        }
        m_clients.clear();
    }

    // Returns the port bound, or 0 when the start failed (`error` then says why).
    quint16 start(QString& error) {
        m_selectedId = 0;
        m_messageInbox = std::make_unique<ReceivePort>();
        m_commandInbox = std::make_unique<ReceivePort>();
        m_server = new QTcpServer(this);
        // The system's own backlog rather than Qt's 50: hundreds of instruments connecting at
        // once must not sit half-open in a full accept queue.
        m_server->setListenBacklogSize(SOMAXCONN);
        if (!m_server->listen(QHostAddress::AnyIPv4, m_port)) {
            error = m_server->errorString();
            sendCommand(QStringLiteral("Error: ") + error);
            delete m_server;
            m_server = nullptr;
            return 0;
        }
        sendCommand(QLatin1String(kVersionText));
        sendCommand(QLatin1String(kBuildText));
        sendCommand(QStringLiteral("Server started on port %1").arg(m_server->serverPort()));
        sendMessage(PortMessage::ofPort(m_messageInbox->sendPort()));
        sendCommand(PortMessage::ofPort(m_commandInbox->sendPort()));
        // Connections queued by the system before this point are taken up by the event loop,
        // so none is announced before the page holds both ports.
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
        m_messageInbox->listen([this](const PortMessage& m) { writeLine(m); });
        m_commandInbox->listen([this](const PortMessage& m) { handleCommand(m); });
        return m_server->serverPort();
    }

  private:
    const SendPort& messagePort() const { return m_ports[0]; }
    const SendPort& commandPort() const { return m_ports[1]; }
    void sendCommand(const PortMessage& m) const {
        if (m_ports.size() > 1)
            commandPort().send(m);
    }
    void sendCommand(const QString& text) const { sendCommand(PortMessage::ofText(text)); }
    void sendMessage(const PortMessage& m) const {
        if (!m_ports.isEmpty())
            messagePort().send(m);
    }

    void acceptPending() {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            if (m_nextId >= kIdLimit) {
                // Out of ids: refusing is better than giving one twice.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto client = std::make_unique<Client>();
            client->socket = socket;
            client->id = m_nextId++;
            client->endpoint =
                socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
            Client* c = client.get();
            sendCommand(QStringLiteral("connected:%1:%2").arg(c->endpoint).arg(c->id));
            m_clients.push_back(std::move(client));
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(c); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, c] { ended(c); });
            QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                             [this, c](QAbstractSocket::SocketError error) {
                                 // A peer that closes (or resets) is the ordinary end of a
                                 // connection: "disconnected" follows.
                                 if (error != QAbstractSocket::RemoteHostClosedError)
                                     failed(c, c->socket->errorString());
                             });
            // Bytes may already be waiting.
            if (socket->bytesAvailable() > 0)
                readFrom(c);
        }
    }

    // Reads what has arrived; false when the connection was dropped for malformed input.
    bool readFrom(Client* c) {
        QStringList lines;
        const QByteArray data = c->socket->readAll();
        const bool ok = c->splitter.feed(data, lines);
        deliver(c, lines);
        if (!ok) {
            failed(c, c->splitter.errorString());
            return false;
        }
        return true;
    }

    void deliver(const Client* c, const QStringList& lines) const {
        if (m_selectedId != 0 && m_selectedId != c->id)
            return;
        for (const QString& line : lines)
            sendMessage(PortMessage::ofText(line));
    }

    void ended(Client* c) {
        if (c->socket->bytesAvailable() > 0 && !readFrom(c))
            return;
        QStringList lines;
        const bool ok = c->splitter.finish(lines);
        deliver(c, lines);
        if (!ok) {
            failed(c, c->splitter.errorString());
            return;
        }
        remove(c);
    }

    void failed(Client* c, const QString& error) {
        sendCommand(QStringLiteral("ERROR:") + error);
        remove(c);
    }

    // Reports the end of a connection once, forgets it and closes it.
    void remove(Client* c) {
        sendCommand(QStringLiteral("disconnected:%1:%2").arg(c->endpoint).arg(c->id));
        QTcpSocket* socket = c->socket;
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
        std::erase_if(m_clients, [c](const std::unique_ptr<Client>& p) { return p.get() == c; });
    }

    void writeLine(const PortMessage& m) {
        if (m.isPort())
            return;
        const QByteArray bytes = m.text.toUtf8() + '\n';
        for (auto& c : m_clients)
            if (m_selectedId == 0 || m_selectedId == c->id)
                c->socket->write(bytes);
    }

    void handleCommand(const PortMessage& m) {
        const qsizetype at = m.text.indexOf(QLatin1String("select:"));
        if (at < 0)
            return;
        bool ok = false;
        const qint64 id = m.text.mid(at + 7).trimmed().toLongLong(&ok);
        if (ok)
            m_selectedId = id;
    }

    QList<SendPort> m_ports;
    quint16 m_port;
    QTcpServer* m_server = nullptr;
    std::unique_ptr<ReceivePort> m_messageInbox;
    std::unique_ptr<ReceivePort> m_commandInbox;
    std::vector<std::unique_ptr<Client>> m_clients;
    qint64 m_selectedId = 0;
    qint64 m_nextId = 1;
};

class DaemonThread : public QThread {
  public:
    DaemonThread(QList<SendPort> ports, quint16 port) : m_ports(std::move(ports)), m_port(port) {}

    QSemaphore ready;
    // Written by the worker before `ready` is released, read by the starter after.
    quint16 boundPort = 0;
    QString listenError;

  protected:
    void run() override {
        {
            DaemonWorker worker(m_ports, m_port);
            boundPort = worker.start(listenError);
            ready.release();
            exec();
        } // the worker, its sockets and inboxes end here, on their own thread
    }

  private:
    QList<SendPort> m_ports;
    quint16 m_port;
};

class ThreadDaemonHandle : public DaemonHandle {
  public:
    explicit ThreadDaemonHandle(std::unique_ptr<DaemonThread> thread)
        : m_port(thread->boundPort), m_error(thread->listenError), m_thread(std::move(thread)) {}
    quint16 port() const override { return m_port; }
    QString listenError() const override { return m_error; }
    ~ThreadDaemonHandle() override { stop(); }

    void stop() override {
        if (!m_thread)
            return;
        // A quit that lands between the start-up and the first turn of the event loop could be
        // lost, so it is repeated until the thread has ended.
        m_thread->quit();
        while (!m_thread->wait(20))
            m_thread->quit();
        m_thread.reset();
    }

  private:
    quint16 m_port;
    QString m_error;
    std::unique_ptr<DaemonThread> m_thread;
};

} // namespace

std::unique_ptr<DaemonHandle> runTcpDaemon(const QList<SendPort>& ports, quint16 port) {
    auto thread = std::make_unique<DaemonThread>(ports, port);
    thread->setObjectName(QStringLiteral("vesk-daemon"));
    thread->start();
    thread->ready.acquire();
    return std::make_unique<ThreadDaemonHandle>(std::move(thread));
}
