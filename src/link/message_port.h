#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ReceivePort;

// The sending end of a ReceivePort. Copyable and safe to hand to another thread: a send
// posts a copy of the message to the receiving port's thread and never touches its state.
class SendPort {
  public:
    SendPort() = default;
    bool isValid() const { return !m_target.isNull(); }
    // Returns false when the receiving port is gone.
    bool send(const struct PortMessage& message) const;

  private:
    friend class ReceivePort;
    explicit SendPort(ReceivePort* target) : m_target(target) {}
    QPointer<ReceivePort> m_target;
};

// What travels through a port: a text, the lines of one read from an instrument, or the
// sending end of another port. The worker hands over an instrument's lines together, as they
// arrived: one message (and one wake-up of the receiver) per read rather than per line.
struct PortMessage {
    QString text;
    std::optional<SendPort> port;
    QStringList lines;

    static PortMessage ofText(const QString& t) { return PortMessage{t, std::nullopt, {}}; }
    static PortMessage ofPort(const SendPort& p) { return PortMessage{QString(), p, {}}; }
    static PortMessage ofLines(QStringList l) { return PortMessage{QString(), std::nullopt, std::move(l)}; }
    bool isPort() const { return port.has_value(); }
};

// A receiving message port. Messages are delivered on the thread the port lives in, in the
// order they were sent; all messages sent from one thread to ports living in one other thread
// keep their order across those ports, because they pass through that thread's single event
// queue. Messages that arrive before `listen` are held and delivered when it is called.
class ReceivePort : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const PortMessage&)>;

    explicit ReceivePort(QObject* parent = nullptr) : QObject(parent) {}

    SendPort sendPort() { return SendPort(this); }
    void listen(Handler handler);
    void close();
    bool isClosed() const { return m_closed; }

  private:
    friend class SendPort;
    void deliver(const PortMessage& message);

    Handler m_handler;
    std::deque<PortMessage> m_held;
    bool m_closed = false;
};
