#include "link/clock_recorder.h"

#include "store/file_store.h"

#include <algorithm>
#include <cmath>

ClockRecorder::ClockRecorder(const FileStore& files, const Clock& clock, QObject* parent)
    : QObject(parent), m_files(files), m_clock(clock) {}

void ClockRecorder::instrumentChanged() {
    m_connectPending = true;
    m_readPending = false;
    m_lastKept.reset();
    m_name.clear();
    m_pairs.clear();
    m_estimate = ClockEstimate();
    ++m_generation;
}

void ClockRecorder::readStarted() {
    m_readPending = true;
}

void ClockRecorder::statusSeen(const DeviceClass& device) {
    if (device.serialNumber <= 0)
        return; // no log to name yet
    if (!plausibleClockTime(device.deviceTime))
        return; // an instrument clock beyond any date is no reading worth keeping
    const ClockPair pair{m_clock.now(), device.deviceTime};
    const QString name = clockLogName(device.serialNumber, device.model);
    if (name != m_name) {
        instrumentChanged();
        m_name = name;
        // Posted before this connection's first pair, in the log's own queue: the read sees the
        // log as it was, and the pairs kept meanwhile are added to it when it returns.
        const quint64 generation = ++m_generation;
        m_files.readClock(name, this, [this, generation](const ClockLogRead& read) {
            if (generation != m_generation)
                return;
            m_pairs.insert(m_pairs.begin(), read.pairs.begin(), read.pairs.end());
            refresh();
        });
    }
    const bool due = m_connectPending || m_readPending || !m_lastKept ||
                     pair.computer - *m_lastKept >= kIntervalMs ||
                     pair.computer < *m_lastKept; // the computer's clock was set back
    if (!due)
        return;
    m_connectPending = m_readPending = false;
    m_lastKept = pair.computer;
    keep(pair);
}

void ClockRecorder::keep(const ClockPair& pair) {
    m_pairs.push_back(pair);
    refresh();
    m_files.appendClockPair(m_name, pair, this, [this, name = m_name](const AppendResult& appended) {
        if (!appended.ok)
            emit failed(QStringLiteral("cannot keep the clock of %1: %2").arg(name, appended.error));
    });
    emit pairKept(pair);
}

void ClockRecorder::refresh() {
    std::stable_sort(m_pairs.begin(), m_pairs.end(),
                     [](const ClockPair& a, const ClockPair& b) { return a.computer < b.computer; });
    // Only the last week tells the drift shown; older pairs would only cost memory.
    if (!m_pairs.empty()) {
        const qint64 from = m_pairs.back().computer - kClockDriftWindowMs;
        m_pairs.erase(m_pairs.begin(),
                      std::find_if(m_pairs.begin(), m_pairs.end(),
                                   [from](const ClockPair& p) { return p.computer >= from; }));
    }
    m_estimateAt = m_pairs.empty() ? 0 : m_pairs.back().computer;
    m_estimate = estimateClock(m_pairs, m_estimateAt);
}

ClockEstimate ClockRecorder::estimate() const {
    ClockEstimate now = m_estimate;
    if (now.known() && now.driftMsPerDay)
        now.offsetMs +=
            std::llround(*now.driftMsPerDay * static_cast<double>(m_clock.now() - m_estimateAt) / 86400000.0);
    return now;
}
