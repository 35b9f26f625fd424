#pragma once

#include "shell/device_class.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A connection coming or going, as the daemon worker reports it.
struct ConnectionEvent {
    enum class Kind { Connected, Disconnected };
    Kind kind = Kind::Connected;
    qint64 id = 0;
    QString address; // remote address and port joined by a colon
};

// The rules of the list of connected instruments and of the selection of one, on the lists the
// caller keeps. Knows nothing of the page or the worker.
class ConnectionRegistry {
  public:
    // "connected:" or "disconnected:", then address ":" port ":" id (split at the last colon,
    // since the address holds one). nullopt for any other text and for one without a colon
    // after the prefix; throws ProtocolError for an id that is not a decimal integer.
    static std::optional<ConnectionEvent> parseEvent(const QString& text);

    // Applies the event to the parallel lists of ids and addresses. Returns the id the selection
    // must change to (0: none remains), when it must change: the first connection is selected,
    // and when the selected one leaves, the earliest connected of the others is.
    static std::optional<qint64> apply(const ConnectionEvent& event, QList<qint64>& ids,
                                       QStringList& addresses, qint64 selected);

    // The id that pressing the button at `position` selects, or nullopt when that changes
    // nothing (the selected one, or no such button).
    static std::optional<qint64> selectionFor(int position, const QList<qint64>& ids, qint64 selected);

    // The records of a selection change to `to`: the current record goes to the cache under
    // the current id, and the cached record of `to`, or a blank one, becomes `device`. Id 0 is
    // no connection: nothing is kept under it and selecting it gives a blank record.
    static void switchRecord(qint64& selected, qint64 to, DeviceClass& device,
                             QMap<qint64, DeviceClass>& cache);

    // After `event` has been applied: the record of a connection that ended leaves the cache.
    // Its id is never given again, so nothing could find the record any more, and keeping it
    // would grow the cache with every connection the application ever saw.
    static void forget(const ConnectionEvent& event, QMap<qint64, DeviceClass>& cache);
};
