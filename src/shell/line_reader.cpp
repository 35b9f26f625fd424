#include "shell/line_reader.h"

#include "shell/lines.h"
#include "shell/utf8.h"

LineReader::LineReader(const QString& path, qint64 chunkSize) : m_file(path), m_chunkSize(chunkSize) {}

bool LineReader::open() {
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot open file");
        return false;
    }
    return true;
}

bool LineReader::fill() {
    if (m_eof)
        return false;
    // Keep the unread tail, then append one more chunk.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + static_cast<size_t>(m_chunkSize));
    const qint64 got = m_file.read(m_buffer.data() + old, m_chunkSize);
    if (got < 0) {
        m_buffer.resize(old);
        m_error = m_file.errorString();
        m_eof = true;
        return false;
    }
    m_buffer.resize(old + static_cast<size_t>(got));
    if (got == 0)
        m_eof = true;
    return got > 0;
}

bool LineReader::next(std::string_view& line) {
    if (!m_error.isEmpty())
        return false;
    size_t scanFrom = m_pos;
    for (;;) {
        const char* base = m_buffer.data();
        const size_t size = m_buffer.size();
        const auto end = static_cast<size_t>(
            findLineEnd(base, static_cast<qsizetype>(scanFrom), static_cast<qsizetype>(size)));
        if (end < size) {
            // A CR as the last byte of the buffer may be the first half of CR LF: read on
            // and look at it again.
            if (base[end] == '\r' && end + 1 == size && !m_eof) {
                const size_t offset = end - m_pos;
                fill();
                if (!m_error.isEmpty())
                    return false;
                scanFrom = m_pos + offset;
                continue;
            }
            line = std::string_view(base + m_pos, end - m_pos);
            m_terminated = true;
            m_pos = end + 1;
            if (base[end] == '\r' && m_pos < size && base[m_pos] == '\n')
                ++m_pos;
            if (!isValidUtf8(line)) {
                m_error = QStringLiteral("invalid UTF-8 data");
                return false;
            }
            return true;
        }
        // No terminator in the buffer: read more, or deliver the unterminated last line.
        const size_t offset = end - m_pos;
        if (fill()) {
            scanFrom = m_pos + offset;
            continue;
        }
        if (!m_error.isEmpty())
            return false;
        if (m_pos >= m_buffer.size())
            return false;
        line = std::string_view(m_buffer.data() + m_pos, m_buffer.size() - m_pos);
        m_terminated = false;
        m_pos = m_buffer.size();
        if (!isValidUtf8(line)) {
            m_error = QStringLiteral("invalid UTF-8 data");
            return false;
        }
        return true;
    }
}
