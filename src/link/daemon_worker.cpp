#include "link/daemon_worker.h"

#include "link/line_splitter.h"
#include "link/link_log.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ids travel as decimal digits and the page keeps records under them, so they stay positive,
// below 2^30 and are never given twice.
constexpr qint64 kIdLimit = qint64(1) << 30;

// Connections that are not selected are not in the event loop's poll set: with a thousand of
// them, every turn of the loop would ask the kernel about every socket, and a download turns
// the loop several times per reply. They are polled together, a few times a second, instead:
// that is soon enough to notice an instrument that leaves or talks nonsense.
constexpr int kIdlePollMs = 100;
// One readiness reads at most this much, so a peer that floods cannot hold the thread.
constexpr qsizetype kReadBudget = 256 * 1024;

struct DeleteLater {
    void operator()(QObject* o) const {
        if (o)
            o->deleteLater();
    }
};
using Notifier = std::unique_ptr<QSocketNotifier, DeleteLater>;

struct Client {
    int fd = -1;
    qint64 id = 0;
    QString endpoint; // address ":" port, as in "connected:"
    LineSplitter splitter;
    Notifier reader;   // enabled only while the connection is watched by the event loop
    Notifier writer;   // enabled only while `outbox` holds bytes
    QByteArray outbox; // written by the page, not yet taken by the kernel
};

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reports each accepted descriptor instead of wrapping it in a socket object of its own.
class Listener : public QTcpServer {
  public:
    explicit Listener(std::function<void(int)> accepted, QObject* parent)
        : QTcpServer(parent), m_accepted(std::move(accepted)) {}

  protected:
    void incomingConnection(qintptr fd) override { m_accepted(static_cast<int>(fd)); }

  private:
    std::function<void(int)> m_accepted;
};

// Lives on the worker thread from construction to destruction; owns the listening socket, the
// connections and the two inboxes.
class DaemonWorker : public QObject {
  public:
    DaemonWorker(QList<SendPort> ports, quint16 port) : m_ports(std::move(ports)), m_port(port) {}

    ~DaemonWorker() override {
        // Stopping ends every connection without reporting it: the page is going away.
        for (auto& c : m_clients)
            ::close(c->fd);
        m_clients.clear();
    }

    // Returns the port bound, or 0 when the start failed (`error` then says why).
    quint16 start(QString& error) {
        m_selectedId = 0;
        m_messageInbox = std::make_unique<ReceivePort>();
        m_commandInbox = std::make_unique<ReceivePort>();
        m_server = new Listener([this](int fd) { accept(fd); }, this);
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
        m_idlePoll.setInterval(kIdlePollMs);
        QObject::connect(&m_idlePoll, &QTimer::timeout, this, [this] { pollIdle(); });
        sendCommand(QLatin1String(kVersionText));
        sendCommand(QLatin1String(kBuildText));
        sendCommand(QStringLiteral("Server started on port %1").arg(m_server->serverPort()));
        sendMessage(PortMessage::ofPort(m_messageInbox->sendPort()));
        sendCommand(PortMessage::ofPort(m_commandInbox->sendPort()));
        m_messageInbox->listen([this](const PortMessage& m) { writeLine(m); });
        m_commandInbox->listen([this](const PortMessage& m) { handleCommand(m); });
        // Connections queued by the system before this point are taken up by the event loop,
        // so none is announced before the page holds both ports.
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

    bool isSelected(const Client& c) const { return m_selectedId == 0 || m_selectedId == c.id; }

    void accept(int fd) {
        if (m_nextId >= kIdLimit) {
            // Out of ids: refusing is better than giving one twice.
            qCWarning(lcLink) << "connection refused: every connection id has been given";
            ::close(fd);
            return;
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) < 0) {
            // Gone before it could be announced: nothing to report.
            ::close(fd);
            return;
        }
        const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
        const quint16 port =
            ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port
                                             : reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        auto client = std::make_unique<Client>();
        Client* c = client.get();
        c->fd = fd;
        c->id = m_nextId++;
        c->endpoint = address.toString() + QLatin1Char(':') + QString::number(port);
        c->reader.reset(new QSocketNotifier(fd, QSocketNotifier::Read, this));
        c->writer.reset(new QSocketNotifier(fd, QSocketNotifier::Write, this));
        c->writer->setEnabled(false);
        QObject::connect(c->reader.get(), &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
        QObject::connect(c->writer.get(), &QSocketNotifier::activated, this, [this, c] { flush(c); });
        sendCommand(QStringLiteral("connected:%1:%2").arg(c->endpoint).arg(c->id));
        qCDebug(lcLink).noquote() << "connection" << c->id << "from" << c->endpoint << "accepted;"
                                  << m_clients.size() + 1 << "open";
        m_clients.push_back(std::move(client));
        watch(c, isSelected(*c));
    }

    void watch(Client* c, bool watched) {
        c->reader->setEnabled(watched);
        if (!watched && !m_idlePoll.isActive())
            m_idlePoll.start();
    }

    // One poll over every connection the event loop does not watch.
    void pollIdle() {
        std::vector<pollfd> fds;
        std::vector<Client*> idle;
        for (auto& c : m_clients) {
            if (!c->reader->isEnabled()) {
                fds.push_back(pollfd{c->fd, POLLIN, 0});
                idle.push_back(c.get());
            }
        }
        if (idle.empty()) {
            m_idlePoll.stop();
            return;
        }
        if (::poll(fds.data(), fds.size(), 0) <= 0)
            return;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents != 0)
                readFrom(idle[i]); // may end it, which leaves the others where they are
    }

    // Reads what has arrived; false when the connection ended (closed, failed or dropped for
    // malformed input), which forgets `c`.
    bool readFrom(Client* c) {
        QStringList lines;
        char buffer[64 * 1024];
        for (qsizetype total = 0; total < kReadBudget;) {
            const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
            if (n > 0) {
                total += n;
                if (!c->splitter.feed(QByteArrayView(buffer, n), lines)) {
                    deliver(c, lines);
                    failed(c, c->splitter.errorString());
                    return false;
                }
                // A short read emptied the socket: asking again would only hear "try later".
                if (n < static_cast<ssize_t>(sizeof buffer))
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            deliver(c, lines);
            // A reset is a peer that closed in haste: the ordinary end of a connection.
            if (n < 0 && errno != ECONNRESET) {
                failed(c, systemError(errno));
                return false;
            }
            ended(c);
            return false;
        }
        deliver(c, lines);
        return true;
    }

    void deliver(const Client* c, const QStringList& lines) const {
        if (lines.isEmpty() || !isSelected(*c))
            return;
        sendMessage(PortMessage::ofLines(lines));
    }

    // The peer closed: a last line without terminator still counts.
    void ended(Client* c) {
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
        qCDebug(lcLink).noquote() << "connection" << c->id << "from" << c->endpoint << "closed with"
                                  << c->outbox.size() << "bytes unsent";
        // The notifiers may be the senders of the signal being handled: they go later, quiet.
        c->reader->setEnabled(false);
        c->writer->setEnabled(false);
        QObject::disconnect(c->reader.get(), nullptr, this, nullptr);
        QObject::disconnect(c->writer.get(), nullptr, this, nullptr);
        ::close(c->fd);
        std::erase_if(m_clients, [c](const std::unique_ptr<Client>& p) { return p.get() == c; });
    }

    // Sends what the kernel takes now and keeps the rest for when the socket can take more.
    // False when the connection is broken (the caller ends it).
    bool flush(Client* c) {
        while (!c->outbox.isEmpty()) {
            const ssize_t n = ::send(c->fd, c->outbox.constData(), static_cast<size_t>(c->outbox.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c->outbox.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // A peer that is gone: reading tells how it ended, as it would have without this
            // write.
            c->outbox.clear();
            c->writer->setEnabled(false);
            readFrom(c);
            return false;
        }
        c->writer->setEnabled(!c->outbox.isEmpty());
        return true;
    }

    void writeLine(const PortMessage& m) {
        if (m.isPort())
            return;
        const QByteArray bytes = m.text.toUtf8() + '\n';
        std::vector<Client*> targets;
        for (auto& c : m_clients)
            if (isSelected(*c))
                targets.push_back(c.get());
        if (targets.empty())
            qCDebug(lcLink) << "a line for the instruments, but none is connected";
        for (Client* c : targets) {
            c->outbox += bytes;
            if (flush(c) && !c->outbox.isEmpty())
                qCDebug(lcLink) << "connection" << c->id << "takes its writes slowly:" << c->outbox.size()
                                << "bytes wait";
        }
    }

    void handleCommand(const PortMessage& m) {
        const qsizetype at = m.text.indexOf(QLatin1String("select:"));
        if (at < 0)
            return;
        bool ok = false;
        const qint64 id = m.text.mid(at + 7).trimmed().toLongLong(&ok);
        if (!ok)
            return;
        // What a connection sent while it was not selected is not the page's: it is read (and
        // dropped) before the selection lets its lines through.
        std::vector<Client*> joining;
        for (auto& c : m_clients)
            if (!c->reader->isEnabled() && (id == 0 || id == c->id))
                joining.push_back(c.get());
        for (Client* c : joining)
            readFrom(c);
        m_selectedId = id;
        for (auto& c : m_clients)
            watch(c.get(), isSelected(*c));
        qCDebug(lcLink) << "selected connection" << id << "of" << m_clients.size() << "; the earlier input of"
                        << joining.size() << "dropped";
    }

    QList<SendPort> m_ports;
    quint16 m_port;
    QTcpServer* m_server = nullptr;
    QTimer m_idlePoll;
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
