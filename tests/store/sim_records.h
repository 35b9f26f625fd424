#pragma once

#include "sim/sim_instrument.h"

#include <QByteArray>

// The record line of the data file for record `record` of the simulated ring.
inline QByteArray recordLine(const SimInstrument& sim, qint64 record) {
    return QByteArray::number(sim.recordTime(record)) + ' ' + sim.payload(record).toBase64() + '\n';
}
inline QByteArray recordLines(const SimInstrument& sim, qint64 first, qint64 last) {
    QByteArray out;
    for (qint64 r = first; r <= last; ++r)
        out += recordLine(sim, r);
    return out;
}
