/*
 * Keeps the account of one reading turn, in which add opens the turn and takeNext and finish
 * alternate until close hands over the results. An id of 0 means no instrument, both as a member
 * to add and as the current one.
 */
#include "link/read_queue.h"

#include <utility>

void ReadQueue::add(const QList<qint64>& ids, qint64 selected) {
    // Only the add that opens the turn sets the origin; later ones must not replace the selection
    // to restore.
    if (!m_open)
        m_origin = selected;
    m_open = true;
    for (const qint64 id : ids) {
        if (id == 0 || m_members.contains(id))
            continue;
        m_members.insert(id);
        m_waiting.append(id);
    }
}

std::optional<qint64> ReadQueue::takeNext() {
    // Nothing is handed out while a read is under way, so finish must come first.
    if (m_current != 0 || m_waiting.isEmpty())
        return std::nullopt;
    m_current = m_waiting.takeFirst();
    return m_current;
}

void ReadQueue::finish(const Result& result) {
    // A second report for the same read is ignored and adds no result.
    if (m_current == 0)
        return;
    m_results.append(result);
    m_current = 0;
}

void ReadQueue::remove(qint64 id) {
    // It stays a member: an id is never given twice, and a gone one must not come back.
    m_waiting.removeOne(id);
}

QList<ReadQueue::Result> ReadQueue::close() {
    m_waiting.clear();
    m_members.clear();
    m_current = 0;
    m_origin = 0;
    m_open = false;
    return std::exchange(m_results, {});
}
