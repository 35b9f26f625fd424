#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What is known of the selected instrument; a new record is all zeros and empty texts.
struct DeviceClass {
    QString firmwareVersion;
    QString buildDate;
    qint64 serialNumber = 0;
    qint64 model = 0;
    qint64 capacity = 0;
    qint64 deviceTime = 0;
    qint64 writeIndex = 0;
    qint64 recording = 0;
    qint64 liveOutput = 0;
    QString rawText;
    QString readout;

    bool operator==(const DeviceClass&) const = default;
};

// The command/response exchange with the selected instrument.
struct TalkClass {
    QString command;
    QString response;
    bool ok = false;
    qint64 lineCount = 0;
    qint64 nextIndex = 0;
    // 2025-01-01 00:00:00 UTC; the download always sets it before use.
    qint64 lastSavedTime = 1735689600000LL;
    // Record lines are ASCII (a decimal time and a Base64 payload), kept as the bytes the data
    // file receives: a large download costs its size once, not twice over in UTF-16.
    QByteArray downloaded;

    bool operator==(const TalkClass&) const = default;
};
