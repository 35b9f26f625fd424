/*
 * Cuts a byte stream into decoded lines, carrying state from one read to the next. feed() checks
 * the read as UTF-8 first, then splits the valid part; an unfinished tail waits in m_line, and
 * finish() delivers it at the end. Once fail() has stored an error, both refuse to go on.
 */
#include "link/line_splitter.h"

#include "shell/lines.h"

QString LineSplitter::decode(QByteArrayView bytes) {
    return m_decoder.decode(bytes);
}

bool LineSplitter::fail(const QString& text) {
    // The text must not be empty, because failed() recognises a broken stream by it.
    m_error = text;
    m_line.clear();
    return false;
}

bool LineSplitter::feed(QByteArrayView data, QStringList& lines) {
    if (failed())
        return false;
    const char* bytes = data.data();
    // Lines that end before a malformed byte are still delivered, as they would have been had
    // the byte arrived in a later read.
    const qsizetype bad = m_utf8.feed(bytes, data.size());
    const qsizetype n = bad < 0 ? data.size() : bad;
    qsizetype start = 0;
    // With reads "ab\r" and "\ncd", the first delivers "ab" and sets the flag; the second starts
    // at 1 and keeps "cd".
    if (m_afterCr && n > 0 && bytes[0] == '\n') // the LF of a CR LF split across two reads
        start = 1;
    // An empty read leaves the flag set, since the LF may still follow.
    if (n > 0)
        m_afterCr = false;
    while (start < n) {
        const qsizetype end = findLineEnd(bytes, start, n);
        // Tested before appending, so m_line never outgrows the cap; a line of exactly
        // kMaxLineBytes still passes.
        if (m_line.size() + (end - start) > kMaxLineBytes)
            return fail(
                QStringLiteral("Line longer than %1 bytes without a line terminator").arg(kMaxLineBytes));
        if (end == n) {
            m_line.append(bytes + start, end - start);
            break;
        }
        if (m_line.isEmpty()) {
            lines.append(decode(QByteArrayView(bytes + start, end - start)));
        } else {
            m_line.append(bytes + start, end - start);
            lines.append(decode(m_line));
            m_line.clear();
        }
        start = end + 1;
        if (bytes[end] == '\r') {
            if (start < n && bytes[start] == '\n')
                ++start;
            else if (start == n)
                m_afterCr = true;
        }
    }
    if (bad >= 0)
        return fail(QStringLiteral("Invalid UTF-8 data: unexpected byte 0x%1 at offset %2")
                        .arg(static_cast<unsigned char>(bytes[bad]), 2, 16, QLatin1Char('0'))
                        .arg(m_offset + bad));
    // Advanced after a whole read: with 10 bytes consumed earlier, a bad byte at index 3 is
    // reported at offset 13.
    m_offset += data.size();
    return true;
}

bool LineSplitter::finish(QStringList& lines) {
    if (failed())
        return false;
    if (m_utf8.midSequence())
        return fail(QStringLiteral("Invalid UTF-8 data: the stream ends inside a multi-byte sequence"));
    if (!m_line.isEmpty()) {
        lines.append(decode(m_line));
        m_line.clear();
    }
    return true;
}
