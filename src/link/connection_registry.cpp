/*
 * Keeps the connection list and the selection as static functions on the caller's own containers,
 * with no state between calls. An event text is parsed, then applied to the lists, which may ask
 * for another selection; switchRecord carries that out, and forget comes last, because switching
 * away from an ended connection puts its record into the cache once more.
 */
#include "link/connection_registry.h"

#include "link/protocol.h"

std::optional<ConnectionEvent> ConnectionRegistry::parseEvent(const QString& text) {
    ConnectionEvent event;
    QStringView rest;
    if (text.startsWith(QLatin1String("connected:"))) {
        rest = QStringView(text).mid(10);
    } else if (text.startsWith(QLatin1String("disconnected:"))) {
        event.kind = ConnectionEvent::Kind::Disconnected;
        rest = QStringView(text).mid(13);
    } else {
        return std::nullopt;
    }
    // "connected:host:4001:7" leaves "host:4001:7" here, split into address "host:4001" and id 7.
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    event.id = decimalWord(rest.mid(colon + 1));
    event.address = rest.left(colon).toString();
    return event;
}

std::optional<qint64> ConnectionRegistry::apply(const ConnectionEvent& event, QList<qint64>& ids,
                                                QStringList& addresses, qint64 selected) {
    if (event.kind == ConnectionEvent::Kind::Connected) {
        ids.append(event.id);
        addresses.append(event.address);
        if (selected == 0)
            return event.id;
        return std::nullopt;
    }
    ids.removeOne(event.id);
    addresses.removeOne(event.address);
    if (event.id == selected)
        return ids.isEmpty() ? 0 : ids.first();
    // Ids are appended as connections come, so the first is the earliest.
    return std::nullopt;
}

std::optional<qint64> ConnectionRegistry::selectionFor(int position, const QList<qint64>& ids,
                                                       qint64 selected) {
    if (position < 0 || position >= ids.size())
        return std::nullopt;
    if (ids[position] == selected)
        return std::nullopt;
    return ids[position];
}

void ConnectionRegistry::switchRecord(qint64& selected, qint64 to, DeviceClass& device,
                                      QMap<qint64, DeviceClass>& cache) {
    // Saved before `selected` and `device` change, so switching to the id already selected gets
    // the same record back.
    if (selected != 0)
        cache.insert(selected, device);
    selected = to;
    const auto cached = to != 0 ? cache.constFind(to) : cache.constEnd();
    device = cached != cache.constEnd() ? *cached : DeviceClass{};
}

void ConnectionRegistry::forget(const ConnectionEvent& event, QMap<qint64, DeviceClass>& cache) {
    if (event.kind == ConnectionEvent::Kind::Disconnected)
        cache.remove(event.id);
}
