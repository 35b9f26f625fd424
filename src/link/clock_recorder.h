#pragma once

#include "shell/clock.h"
#include "shell/device_class.h"
#include "store/clock_log.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class FileStore;

// Keeps the clock log of the instrument whose status lines it is shown: a pair (the computer's
// clock when the line was handled, the instrument's clock the line reports) when the instrument
// connects, the first after each read starts, and otherwise at most one a minute. It also holds
// the instrument's recent pairs (its log's last week and those kept since), so the offset and
// drift can be shown without reading the log again. Runs on the thread that owns it; the log is
// written in its work queue.
class ClockRecorder : public QObject {
    Q_OBJECT
  public:
    ClockRecorder(const FileStore& files, const Clock& clock, QObject* parent = nullptr);

    static constexpr qint64 kIntervalMs = 60000;

    // A status line of `device` has just set its clock.
    void statusSeen(const DeviceClass& device);
    // A read has started: the next status line gives a pair whatever the minute.
    void readStarted();
    // The instrument whose lines come is another one (or the same, connected again): its next
    // status line gives the pair of a connection.
    void instrumentChanged();

    // The current instrument's clock now; nothing known (pairs 0) before its first pair.
    ClockEstimate estimate() const;
    // "10001-5.clock", or empty before an identified instrument's first status line.
    const QString& logName() const { return m_name; }

  signals:
    // A pair went to the log.
    void pairKept(const ClockPair& pair);
    // A pair could not be written (the reason, one line).
    void failed(const QString& reason);

  private:
    void keep(const ClockPair& pair);
    void refresh();

    const FileStore& m_files;
    const Clock& m_clock;
    QString m_name;
    bool m_connectPending = true;
    bool m_readPending = false;
    std::optional<qint64> m_lastKept; // computer time of the last pair kept this connection
    quint64 m_generation = 0;         // a log read that returns after a change of instrument is dropped
    std::vector<ClockPair> m_pairs;
    // The estimate at the newest pair, carried on to now by its drift.
    ClockEstimate m_estimate;
    qint64 m_estimateAt = 0;
};
