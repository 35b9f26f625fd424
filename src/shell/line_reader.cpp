#include "shell/line_reader.h"

#include <cstring>

bool isValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case for record lines.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            else if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            else if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

LineReader::LineReader(const QString& path, qint64 chunkSize) : m_file(path), m_chunkSize(chunkSize) {}

bool LineReader::open()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot open file");
        return false;
    }
    return true;
}

bool LineReader::fill()
{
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

bool LineReader::next(std::string_view& line)
{
    if (!m_error.isEmpty())
        return false;
    size_t scanFrom = m_pos;
    for (;;) {
        const char* base = m_buffer.data();
        const size_t size = m_buffer.size();
        size_t end = scanFrom;
        while (end < size && base[end] != '\n' && base[end] != '\r')
            ++end;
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
        m_pos = m_buffer.size();
        if (!isValidUtf8(line)) {
            m_error = QStringLiteral("invalid UTF-8 data");
            return false;
        }
        return true;
    }
}
