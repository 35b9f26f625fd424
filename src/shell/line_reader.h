#pragma once

#include "shell/block_reader.h"

#include <QString>

#include <string_view>

// Reads a text file line by line without loading it whole. A line ends at LF, CR LF or a lone
// CR (a CR LF pair split across two reads is still one terminator); the terminator is not part
// of the line; a last line without terminator is delivered; a final terminator does not give
// an extra empty line. The text must be UTF-8: malformed bytes stop the reading with an error,
// after the lines that end before them.
class LineReader {
  public:
    explicit LineReader(const QString& path, qint64 chunkSize = 1 << 20);

    // False when the file cannot be opened; error() tells why.
    bool open();
    // The next line as bytes (valid UTF-8), valid until the next call. False at the end of the
    // file or on an error; error() is empty at a clean end.
    bool next(std::string_view& line) {
        if (m_pos >= m_usable && !nextBlock())
            return false;
        const char* s = m_block.data();
        std::size_t end;
        if (!m_hasCr) {
            const void* hit = std::memchr(s + m_pos, '\n', m_usable - m_pos);
            end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : m_usable;
        } else {
            end = m_pos;
            while (end < m_usable && s[end] != '\n' && s[end] != '\r')
                ++end;
        }
        line = std::string_view(s + m_pos, end - m_pos);
        m_terminated = end < m_block.size();
        m_pos = end + 1;
        if (m_hasCr && end + 1 < m_usable && s[end] == '\r' && s[end + 1] == '\n')
            ++m_pos;
        return true;
    }
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }
    // Whether the line last returned by next() ended with a terminator (false only for an
    // unterminated last line).
    bool terminated() const { return m_terminated; }

  private:
    bool nextBlock();

    BlockReader m_reader;
    std::string_view m_block;
    std::size_t m_usable = 0; // lines end before here: the block, or its lines before a bad byte
    std::size_t m_pos = 0;
    bool m_hasCr = false;
    bool m_broken = false; // the block holds malformed UTF-8 at m_usable's line
    bool m_terminated = true;
    QString m_error;
};
