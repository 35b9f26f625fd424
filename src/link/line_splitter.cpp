#include "link/line_splitter.h"

QString LineSplitter::decode(QByteArrayView bytes) {
    return m_decoder.decode(bytes);
}

bool LineSplitter::fail(const QString& text) {
    m_error = text;
    m_line.clear();
    return false;
}

// Validates one byte of a multi-byte character against the UTF-8 grammar (RFC 3629):
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool LineSplitter::acceptByte(unsigned char b) {
    if (m_need > 0) {
        if (b < m_lo || b > m_hi)
            return false;
        --m_need;
        m_lo = 0x80;
        m_hi = 0xBF;
        return true;
    }
    if (b < 0x80)
        return true;
    if (b >= 0xC2 && b <= 0xDF) {
        m_need = 1;
    } else if (b == 0xE0) {
        m_need = 2;
        m_lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        m_need = 2;
    } else if (b == 0xED) {
        m_need = 2;
        m_hi = 0x9F;
    } else if (b == 0xF0) {
        m_need = 3;
        m_lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        m_need = 3;
    } else if (b == 0xF4) {
        m_need = 3;
        m_hi = 0x8F;
    } else {
        return false;
    }
    return true;
}

bool LineSplitter::feed(QByteArrayView data, QStringList& lines) {
    if (failed())
        return false;
    const char* bytes = data.data();
    const qsizetype n = data.size();
    qsizetype start = 0; // first byte of the current line within this read
    auto emitLine = [&](qsizetype end) {
        if (m_line.isEmpty()) {
            lines.append(decode(QByteArrayView(bytes + start, end - start)));
        } else {
            m_line.append(bytes + start, end - start);
            lines.append(decode(m_line));
            m_line.clear();
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (m_need == 0 && (b == '\n' || b == '\r')) {
            if (b == '\n' && m_afterCr) {
                // The LF of a CR LF whose CR ended the line already (perhaps in the last read).
                m_afterCr = false;
                start = i + 1;
                continue;
            }
            emitLine(i);
            start = i + 1;
            m_afterCr = b == '\r';
            continue;
        }
        m_afterCr = false;
        if (!acceptByte(b))
            return fail(QStringLiteral("Invalid UTF-8 data: unexpected byte 0x%1 at offset %2")
                            .arg(b, 2, 16, QLatin1Char('0'))
                            .arg(m_offset + i));
        if (m_line.size() + (i + 1 - start) > kMaxLineBytes)
            return fail(
                QStringLiteral("Line longer than %1 bytes without a line terminator").arg(kMaxLineBytes));
    }
    m_line.append(bytes + start, n - start);
    m_offset += n;
    return true;
}

bool LineSplitter::finish(QStringList& lines) {
    if (failed())
        return false;
    if (m_need > 0)
        return fail(QStringLiteral("Invalid UTF-8 data: the stream ends inside a multi-byte sequence"));
    if (!m_line.isEmpty()) {
        lines.append(decode(m_line));
        m_line.clear();
    }
    return true;
}
