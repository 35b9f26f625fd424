/*
 * Decodes the lines an instrument sends into the device and talk records that the caller passes
 * in, keeping no state of its own. kindOf tells the caller which handler a line belongs to: live
 * and status lines update the device directly, while response lines go through frame, which
 * collects a block in the talk record until an empty line ends it. applyInfo reads such a body,
 * and record lines are split by recordWords before recordReply and recordPayload pick from the
 * words. Missing or malformed words surface as ProtocolError.
 */
#include "link/protocol.h"

#include "shell/define.h"
#include "shell/numbers.h"

#include <QCoreApplication>

#include <limits>

const QString& wordAt(const QStringList& words, qsizetype index) {
    if (index >= words.size())
        throw ProtocolError(
            QStringLiteral("word %1 missing in a line of %2 words").arg(index).arg(words.size()));
    return words[index];
}

qint64 decimalWord(QStringView word) {
    QString error;
    if (const auto value = parseDecimal(word.trimmed(), &error))
        return *value;
    throw ProtocolError(error);
}

quint64 hexWord(QStringView word) {
    QString error;
    if (const auto value = parseHex(word.trimmed(), &error))
        return *value;
    throw ProtocolError(error);
}

namespace {

// The index counts from 0 but the message counts from 1, so a missing payload at index 3 is
// reported as word 4.
QStringView recordWord(const QList<QStringView>& words, qsizetype index) {
    if (index >= words.size())
        throw ProtocolError(
            QStringLiteral("record line of %1 words has no word %2").arg(words.size()).arg(index + 1));
    return words[index];
}

// Index and time are compared as signed 64-bit values; a larger hexadecimal number is no
// index or time at all.
qint64 signedHexWord(const QList<QStringView>& words, qsizetype index) {
    const quint64 value = hexWord(recordWord(words, index));
    // 7FFFFFFFFFFFFFFF is the largest number accepted; 8000000000000000 would become negative in
    // the cast below.
    if (value > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        throw ProtocolError(QStringLiteral("hexadecimal number out of range: \"%1\"").arg(words[index]));
    return static_cast<qint64>(value);
}

} // namespace

LineProtocol::LineKind LineProtocol::kindOf(QStringView line) {
    if (line.startsWith(u'#'))
        return LineKind::Comment;
    if (line.startsWith(u'~'))
        return LineKind::Live;
    if (line.startsWith(u'^'))
        return LineKind::Status;
    // An empty line lands here too, which frame relies on to see the end of a block.
    return LineKind::Response;
}

// The length alone selects the format, so the exact lengths 4 and 12 must be tested before the
// minimum of 18. Characters after the eighteenth are ignored.
QString LineProtocol::liveReadout(const QString& p) {
    if (p.size() == 4)
        return QString::number(hexWord(p));
    if (p.size() == 12) {
        // The first eight digits hold a scale byte and a signed 24-bit value, the last four the
        // speed. For "27FFFFD80064" the scale is 39 and FFFFD8 becomes -40, so the depth is -40 /
        // 40 = -1 and the speed 100. Adding 1 to the scale keeps the divisor from being zero.
        const quint64 a = hexWord(QStringView(p).left(8));
        const quint64 b = hexWord(QStringView(p).right(4));
        const quint64 scale = a >> 24;
        qint64 value = static_cast<qint64>(a & 0xFFFFFF);
        if (value >= 0x800000)
            value -= 0x1000000;
        const double depth = static_cast<double>(value) / static_cast<double>(scale + 1);
        return QCoreApplication::translate("live", "深度 ") + formatFixed(depth, 3) +
               QCoreApplication::translate("live", "     速度 ") + QString::number(b);
    }
    if (p.size() < 18)
        throw ProtocolError(QStringLiteral("live payload of %1 characters").arg(p.size()));
    // Each angle takes six characters: a sign, three integer digits and two decimals. "100550"
    // gives "005.50", then "5.50", and with its sign "-5.50". "000050" loses all three leading
    // zeros and gets one back, as "0.50".
    auto number = [&](qsizetype at) {
        QString n = p.mid(at + 1, 3) + QLatin1Char('.') + p.mid(at + 4, 2);
        qsizetype zeros = 0;
        while (n.size() - zeros > 1 && n[zeros] == QLatin1Char('0'))
            ++zeros;
        n.remove(0, zeros);
        if (n.startsWith(QLatin1Char('.')))
            n.prepend(QLatin1Char('0'));
        return n;
    };
    auto sign = [&](qsizetype at) { return p[at] == QLatin1Char('0') ? QString() : QStringLiteral("-"); };
    return QCoreApplication::translate("live", "俯仰") + sign(0) + number(0) +
           QCoreApplication::translate("live", " 横滚") + sign(6) + number(6) +
           QCoreApplication::translate("live", " 航向") + sign(12) + number(12);
}

// The readout is decoded from a copy without spaces, so rawText keeps them. When decoding throws,
// rawText is already the new one and readout still the old.
void LineProtocol::applyLive(const QString& line, DeviceClass& device) {
    device.rawText = line.mid(2);
    QString p = device.rawText;
    p.remove(QLatin1Char(' '));
    device.readout = liveReadout(p);
}

bool LineProtocol::applyStatus(const QString& line, DeviceClass& device) {
    const QStringList words = line.split(QLatin1Char(' '));
    // Compared before any assignment, so another instrument's status cannot alter this device.
    // Word 0 is the marker and is not read.
    if (decimalWord(wordAt(words, 1)) != device.serialNumber)
        return false;
    device.deviceTime = decimalWord(wordAt(words, 2));
    device.writeIndex = decimalWord(wordAt(words, 3));
    device.recording = decimalWord(wordAt(words, 4));
    device.liveOutput = decimalWord(wordAt(words, 5));
    return true;
}

void LineProtocol::applyInfo(const QString& body, DeviceClass& device) {
    // Word 0 is not read. The split is at spaces only, so a line feed stays attached to its word;
    // decimalWord trims it from the numbers.
    const QStringList words = body.split(QLatin1Char(' '));
    device.firmwareVersion = wordAt(words, 1);
    device.buildDate = wordAt(words, 2);
    device.serialNumber = decimalWord(wordAt(words, 3));
    device.capacity = decimalWord(wordAt(words, 4));
    device.model = decimalWord(wordAt(words, 5));
}

// The lines "OK", "a" and "" return false, false and true, leaving "a\n" as the body. The first
// line is taken as the status even when it is empty, so only a later empty line completes a block.
bool LineProtocol::frame(const QString& line, TalkClass& talk) {
    ++talk.lineCount;
    if (talk.lineCount == 1) {
        talk.ok = line.startsWith(QLatin1String("OK"));
        return false;
    }
    if (!line.isEmpty()) {
        // The line is dropped but the block goes on, so the framing still finds its empty line and
        // stays in step.
        if (talk.response.size() >= kMaxBodyChars)
            return false;
        talk.response += line;
        talk.response += QLatin1Char('\n');
        return false;
    }
    return true;
}

void LineProtocol::endBlock(TalkClass& talk) {
    talk.response.clear();
    // A count of zero makes the next line the status line of a new block.
    talk.lineCount = 0;
    talk.ok = false;
}

// The words are views into the line, whose text must outlive them. Empty parts are kept, so a
// doubled space yields an empty word and shifts those after it.
QList<QStringView> LineProtocol::recordWords(QStringView line) {
    return line.split(u' ');
}

RecordReply LineProtocol::recordReply(const QList<QStringView>& words) {
    RecordReply reply;
    reply.index = signedHexWord(words, 0);
    reply.time = signedHexWord(words, 1);
    return reply;
}

QStringView LineProtocol::recordPayload(const QList<QStringView>& words) {
    return recordWord(words, 3);
}
