#pragma once

#include <QDateTime>
#include <QVariantMap>

// The range dialog speaks in twelve picker values, "year1".."second1" for its start and
// "year2".."second2" for its end; both the plain range and a video's range fill them here.
void putLocal(QVariantMap& values, const QDateTime& dt, const char* suffix);
