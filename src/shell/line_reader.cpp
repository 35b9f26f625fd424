/*
 * Loads the blocks from which next() cuts lines and checks each for valid UTF-8 first. Whole lines
 * before a malformed byte are still handed out; the error is reported by the call after them.
 */
#include "shell/line_reader.h"

#include <algorithm>

LineReader::LineReader(const QString& path, qint64 chunkSize)
    : m_reader(path, static_cast<std::size_t>(std::max<qint64>(chunkSize, 1))) {}

bool LineReader::open() {
    if (!m_reader.open()) {
        m_error = m_reader.error();
        return false;
    }
    return true;
}

bool LineReader::nextBlock() {
    if (m_broken) {
        m_error = QStringLiteral("invalid UTF-8 data");
        return false;
    }
    if (!m_error.isEmpty())
        return false;
    for (;;) {
        if (!m_reader.next(m_block)) {
            m_error = m_reader.error();
            return false;
        }
        const qsizetype bad = utf8ErrorOffset(m_block.data(), static_cast<qsizetype>(m_block.size()));
        m_usable = m_block.size();
        if (bad >= 0) {
            m_usable = linesBefore(m_block, static_cast<std::size_t>(bad));
            m_broken = true;
        }
        m_pos = 0;
        // Without a CR in the usable part, next() can search for LF alone with one memchr.
        m_hasCr = std::memchr(m_block.data(), '\r', m_usable) != nullptr;
        if (m_usable > 0)
            return true;
        if (m_broken) {
            m_error = QStringLiteral("invalid UTF-8 data");
            return false;
        }
    }
}
