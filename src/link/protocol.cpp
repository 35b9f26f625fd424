// The instrument line protocol: line kinds, live and status lines, response framing and the
// dispatch of a completed block by the last command. A failure throws and ends the handling
// of the one line; whatever was assigned before it stays.
#include "link/parse_number.h"
#include "shell/define.h"
#include "shell/home_state.h"

namespace {

QString liveReadout(const QString& p) {
    if (p.size() == 4)
        return QString::number(parseHex(p));
    if (p.size() == 12) {
        const quint64 a = parseHex(QStringView(p).left(8));
        const quint64 b = parseHex(QStringView(p).right(4));
        const quint64 scale = a >> 24;
        qint64 value = static_cast<qint64>(a & 0xFFFFFF);
        if (value >= 0x800000)
            value -= 0x1000000;
        const double depth = static_cast<double>(value) / static_cast<double>(scale + 1);
        return QStringLiteral("深度 ") + formatFixed(depth, 3) + QStringLiteral("     速度 ") +
               QString::number(b);
    }
    if (p.size() < 18)
        throw ProtocolError(QStringLiteral("live payload of %1 characters").arg(p.size()));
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
    return QStringLiteral("俯仰") + sign(0) + number(0) + QStringLiteral(" 横滚") + sign(6) + number(6) +
           QStringLiteral(" 航向") + sign(12) + number(12);
}

} // namespace

void MyHomePageState::parseMessage(const QString& line) {
    if (line.startsWith(QLatin1Char('#')))
        return;
    if (line.startsWith(QLatin1Char('~'))) {
        device.rawText = line.mid(2);
        QString p = device.rawText;
        p.remove(QLatin1Char(' '));
        device.readout = liveReadout(p);
        return;
    }
    if (line.startsWith(QLatin1Char('^'))) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (parseDecimal(wordAt(words, 1)) != device.serialNumber)
            return;
        device.deviceTime = parseDecimal(wordAt(words, 2));
        device.writeIndex = parseDecimal(wordAt(words, 3));
        device.recording = parseDecimal(wordAt(words, 4));
        device.liveOutput = parseDecimal(wordAt(words, 5));
        return;
    }
    parseLine(line);
}

void MyHomePageState::parseLine(const QString& line) {
    ++talk.lineCount;
    if (talk.lineCount == 1) {
        talk.ok = line.startsWith(QLatin1String("OK"));
        return;
    }
    if (!line.isEmpty()) {
        talk.response += line;
        talk.response += QLatin1Char('\n');
        return;
    }
    const QString body = talk.response;
    // The framing starts afresh after every block, also when its handling failed.
    auto reset = [this] {
        talk.response.clear();
        talk.lineCount = 0;
        talk.ok = false;
    };
    try {
        parseContent(body);
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

void MyHomePageState::parseContent(const QString& body) {
    if (!talk.ok)
        return;
    if (talk.command == QLatin1String("info"))
        commandInfo(body);
    else if (talk.command.startsWith(QLatin1String("get")))
        commandGet(body);
}

void MyHomePageState::commandInfo(const QString& body) {
    const QStringList words = body.split(QLatin1Char(' '));
    device.firmwareVersion = wordAt(words, 1);
    device.buildDate = wordAt(words, 2);
    device.serialNumber = parseDecimal(wordAt(words, 3));
    device.capacity = parseDecimal(wordAt(words, 4));
    device.model = parseDecimal(wordAt(words, 5));
}
