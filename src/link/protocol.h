#pragma once

#include "shell/device_class.h"
#include "store/record_reply.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

// A line or event from an instrument that does not have the expected form. It ends the
// handling of that one line; the handler prints it and goes on.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit ProtocolError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Word `index` of a line split at single spaces; throws ProtocolError when the line is shorter.
const QString& wordAt(const QStringList& words, qsizetype index);
// A decimal or hexadecimal word of the protocol. White space around it is ignored (the last
// word of a reply body ends in a line feed); anything else throws ProtocolError.
qint64 decimalWord(QStringView word);
quint64 hexWord(QStringView word);

// The instrument line protocol, on the two records it fills: the instrument's (DeviceClass) and
// the exchange's (TalkClass). Knows nothing of sockets or of the page. Each function throws
// ProtocolError on a line it cannot handle; whatever it assigned before the failure stays.
class LineProtocol {
  public:
    enum class LineKind { Comment, Live, Status, Response };
    static LineKind kindOf(QStringView line);

    // "~" and a separator, then the payload: rawText first, then the decoded readout.
    static void applyLive(const QString& line, DeviceClass& device);
    // "^" status words; a line of another serial number changes nothing (false).
    static bool applyStatus(const QString& line, DeviceClass& device);
    // The info reply's body: version, build date, serial number, capacity, model.
    static void applyInfo(const QString& body, DeviceClass& device);
    // The readout text of a live payload with its spaces removed.
    static QString liveReadout(const QString& payload);

    // A body never grows past this many characters: further lines of a block that long are
    // counted but not kept, so no instrument can exhaust memory with an endless block.
    static constexpr qsizetype kMaxBodyChars = 64 * 1024;
    // Response framing of one response line in `talk`. True when the line completes a block:
    // its body is then `talk.response` and `talk.ok` tells whether it began with "OK"; the
    // caller dispatches it and then calls endBlock, also when the dispatch fails.
    static bool frame(const QString& line, TalkClass& talk);
    // The framing starts afresh for the next block.
    static void endBlock(TalkClass& talk);

    // A line of the reply to "get", split at single spaces. Counted from 1, its words are the
    // ring index and the record time in hexadecimal, a word not used, and the payload in Base64;
    // further words are not used.
    static QList<QStringView> recordWords(QStringView line);
    // Index and time; throws ProtocolError when either is missing, not hexadecimal or beyond
    // the signed 64-bit range.
    static RecordReply recordReply(const QList<QStringView>& words);
    // The payload word; throws ProtocolError when the line has none.
    static QStringView recordPayload(const QList<QStringView>& words);
};
