// The connection's line splitter: bytes cut into reads at arbitrary points give the same lines
// and the same verdict as the whole stream at once.
#include "fuzz_check.h"
#include "link/line_splitter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the read sizes.
    const int step = data[0] % 17 + 1;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    LineSplitter whole;
    QStringList wholeLines;
    const bool wholeOk = whole.feed(stream, wholeLines) && whole.finish(wholeLines);

    LineSplitter pieces;
    QStringList pieceLines;
    bool piecesOk = true;
    for (qsizetype at = 0; at < stream.size() && piecesOk; at += step)
        piecesOk = pieces.feed(stream.sliced(at, std::min<qsizetype>(step, stream.size() - at)), pieceLines);
    piecesOk = piecesOk && pieces.finish(pieceLines);

    FUZZ_CHECK(wholeOk == piecesOk);
    FUZZ_CHECK(wholeLines == pieceLines);
    for (const QString& line : wholeLines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
    return 0;
}
