#pragma once

#include <QtGlobal>

// One line of the instrument's reply to a "get" request, as the line protocol reads it
// (link/protocol.h): the ring slot it came from and the time of its record. The record's
// payload is read apart, and only for a record the download keeps, so a line past the stop
// needs none.
struct RecordReply {
    qint64 index = 0; // ring slot
    qint64 time = 0;  // ms since the Unix epoch
};
