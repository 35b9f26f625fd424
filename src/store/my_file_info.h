#pragma once

#include <QString>
#include <QtGlobal>

// Summary of one file in the data folder; a new one is made for every look-up.
struct MyFileInfo {
    QString fileName;
    qint64 startTime = 0;
    qint64 endTime = 0;
    qint64 size = -1;
    qint64 lastRecordTime = 0;

    bool operator==(const MyFileInfo&) const = default;
};
