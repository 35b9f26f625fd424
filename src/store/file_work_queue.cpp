#include "store/file_work_queue.h"

#include "store/store_log.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

FileWorkQueue::FileWorkQueue() : m_pool(std::make_unique<QThreadPool>()) {
    // File work waits on the disk more than on the processor; a few files may run at once.
    m_pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
}

FileWorkQueue::~FileWorkQueue() {
    // The drainers use the members below: let them finish before anything is destroyed.
    m_pool->waitForDone();
}

QString FileWorkQueue::keyFor(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void FileWorkQueue::enqueue(const QString& key, std::function<void()> task) {
    const QString normalised = keyFor(key);
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_pending.try_emplace(normalised);
    it->second.push_back(std::move(task));
    // One drainer per key at a time is what keeps the jobs of one file in order.
    if (inserted)
        m_pool->start([this, normalised] { drain(normalised); });
}

void FileWorkQueue::drain(const QString& key) {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(key);
            if (it->second.empty()) {
                m_pending.erase(it);
                return;
            }
            task = std::move(it->second.front());
            it->second.pop_front();
        }
        task();
    }
}

void FileWorkQueue::waitForIdle() {
    m_pool->waitForDone();
}

namespace filework_detail {
QString reportFailure(const QString& key, const QString& what) {
    const QString text = QStringLiteral("file work on %1 failed: %2").arg(key, what);
    qCWarning(lcStore).noquote() << text;
    return text;
}

Relay* makeRelay(QObject* context, std::function<void()> onContextThread) {
    auto* relay = new Relay;
    QObject::connect(relay, &Relay::finished, context, std::move(onContextThread), Qt::QueuedConnection);
    // Without a thread the relay can be emitted from and deleted on the worker thread.
    relay->moveToThread(nullptr);
    return relay;
}

void fire(Relay* relay) {
    emit relay->finished();
    delete relay;
}
} // namespace filework_detail
