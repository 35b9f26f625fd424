#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

// Reads a text file line by line without loading it whole. A line ends at LF, CR LF or a lone
// CR (a CR LF pair split across two reads is still one terminator); the terminator is not part
// of the line; a last line without terminator is delivered; a final terminator does not give
// an extra empty line. The text must be UTF-8: malformed bytes stop the reading with an error.
class LineReader {
  public:
    explicit LineReader(const QString& path, qint64 chunkSize = 1 << 20);

    // False when the file cannot be opened; error() tells why.
    bool open();
    // The next line as bytes (valid UTF-8), valid until the next call. False at the end of the
    // file or on an error; error() is empty at a clean end.
    bool next(std::string_view& line);
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }
    // Whether the line last returned by next() ended with a terminator (false only for an
    // unterminated last line).
    bool terminated() const { return m_terminated; }

  private:
    bool fill();

    QFile m_file;
    qint64 m_chunkSize;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_eof = false;
    bool m_terminated = true;
    QString m_error;
};
