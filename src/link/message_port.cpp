/*
 * Moves messages between threads by queueing a deliver() call on the receiving port's thread,
 * where the handler takes them or m_held keeps them.
 */
#include "link/message_port.h"

#include <QMetaObject>

bool SendPort::send(const PortMessage& message) const {
    QPointer<ReceivePort> target = m_target;
    if (target.isNull())
        return false;
    return QMetaObject::invokeMethod(
        target.data(),
        [target, message] {
            if (target)
                target->deliver(message);
        },
        Qt::QueuedConnection);
}

void ReceivePort::listen(Handler handler) {
    m_handler = std::move(handler);
    // Each message leaves the queue before its handler runs, and m_closed is tested every round,
    // because the handler may call close().
    while (!m_held.empty() && m_handler && !m_closed) {
        PortMessage m = std::move(m_held.front());
        m_held.pop_front();
        m_handler(m);
    }
}

void ReceivePort::close() {
    m_closed = true;
    m_held.clear();
    m_handler = nullptr;
}

void ReceivePort::deliver(const PortMessage& message) {
    if (m_closed)
        return;
    if (!m_handler) {
        m_held.push_back(message);
        return;
    }
    m_handler(message);
}
