#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The turn of reading connected instruments one after another ("读取全部", and each instrument
// that connects while reading on connect is on): which instruments wait, which one is being
// read, how each read ended, and the selection to come back to. It only keeps the account; its
// owner selects each instrument, reads it and reports how the read ended. An instrument is read
// at most once a turn; one that leaves while it waits is dropped.
class ReadQueue {
  public:
    // How one instrument's read ended.
    enum class Ending {
        Written,   // its new records (possibly none) are in its data file
        Left,      // the instrument left before its read was done: nothing written
        NoAnswer,  // no answer within the timeout: the read was cancelled, nothing written
        Recording, // it records: it is not read (the read button is off while recording)
        Failed,    // the read broke off (the instrument broke a bound, the disk failed)
        Stopped,   // the user stopped it
    };
    struct Result {
        QString name; // "serial-model", or the address while the instrument is not identified
        Ending ending = Ending::Written;
        qint64 records = 0;
    };

    // From the first add until close: also between two reads, and after the last one until its
    // owner has closed the turn.
    bool running() const { return m_open; }
    // `ids` join the turn, in their order, except those that already belong to it. The first
    // to join a turn remembers `selected`, the selection to restore at its end.
    void add(const QList<qint64>& ids, qint64 selected);
    // The next waiting instrument becomes the one being read; nullopt when none waits.
    std::optional<qint64> takeNext();
    qint64 current() const { return m_current; }
    // The current instrument's read ended.
    void finish(const Result& result);
    // An instrument left: it no longer waits (the current one ends through finish).
    void remove(qint64 id);
    // No more instruments join this turn; the current one is read to its end.
    void dropWaiting() { m_waiting.clear(); }
    // The selection when the turn began.
    qint64 origin() const { return m_origin; }
    // "第 position 台 / 共 total 台": the current one's number in the turn, and how many
    // instruments the turn has now (read, being read and waiting).
    int position() const { return static_cast<int>(m_results.size()) + (m_current != 0 ? 1 : 0); }
    int total() const {
        return static_cast<int>(m_results.size() + m_waiting.size()) + (m_current != 0 ? 1 : 0);
    }
    const QList<Result>& results() const { return m_results; }
    // Ends the turn and returns its results.
    QList<Result> close();

  private:
    QList<qint64> m_waiting;
    QSet<qint64> m_members; // every id of this turn: read, being read or waiting
    QList<Result> m_results;
    qint64 m_current = 0;
    qint64 m_origin = 0;
    bool m_open = false;
};
