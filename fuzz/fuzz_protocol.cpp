// The instrument line protocol: any sequence of lines, under any last command, is handled or
// refused with a ProtocolError; nothing crashes and the framing stays consistent.
#include "fuzz_check.h"
#include "link/protocol.h"

#include <cstdint>

// Splits the input at newlines and feeds each line to the parser its kind selects, with one device
// and one talk shared throughout, so state left by earlier lines meets later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    DeviceClass device;
    TalkClass talk;
    // The first line serves twice: as the command here and as input in the loop.
    talk.command = lines.value(0);
    for (const QString& line : lines) {
        try {
            switch (LineProtocol::kindOf(line)) {
            case LineProtocol::LineKind::Comment:
                break;
            case LineProtocol::LineKind::Live:
                LineProtocol::applyLive(line, device);
                break;
            case LineProtocol::LineKind::Status:
                LineProtocol::applyStatus(line, device);
                break;
            case LineProtocol::LineKind::Response:
                if (LineProtocol::frame(line, talk)) {
                    // Copied before endBlock gets talk, so applyInfo sees the body as framed.
                    const QString body = talk.response;
                    LineProtocol::endBlock(talk);
                    LineProtocol::applyInfo(body, device);
                }
                break;
            }
        } catch (const ProtocolError&) {
        }
        // The catch sits inside the loop, so these checks also run after a refused line.
        FUZZ_CHECK(talk.lineCount >= 0);
        // A 10-character line allows kMaxBodyChars + 11.
        FUZZ_CHECK(talk.response.size() <= LineProtocol::kMaxBodyChars + line.size() + 1);
    }
    return 0;
}
