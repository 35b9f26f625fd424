#pragma once

#include "shell/utf8.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Turns the bytes of one connection into text lines, as they arrive in reads of any size.
// A line ends at LF, CR LF or a lone CR; a CR that ends one read and an LF that starts the
// next are one terminator (a phantom empty line would close a response block early).
// Decoding is strict UTF-8: malformed bytes are an error, never replaced. A line is capped so
// that a peer sending an endless line cannot exhaust memory.
class LineSplitter {
  public:
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    // Appends every line completed by `data` to `lines`. Returns false once the stream is
    // broken (malformed UTF-8, or a line longer than the cap); lines completed before the
    // fault have still been appended, errorString() tells why, and later input is refused.
    bool feed(QByteArrayView data, QStringList& lines);
    // End of the stream: a last line without terminator is appended. Returns false when the
    // stream stops inside a multi-byte sequence (or was broken before).
    bool finish(QStringList& lines);

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

  private:
    bool fail(const QString& text);
    QString decode(QByteArrayView bytes);

    QByteArray m_line;      // bytes of the unfinished line, all valid so far
    bool m_afterCr = false; // the last byte seen was a CR
    Utf8Stream m_utf8;
    qint64 m_offset = 0; // bytes consumed so far, for error texts
    QString m_error;
    // The bytes are valid by then; the decoder only has to keep every character, a byte
    // order mark at the start of a line included (QString::fromUtf8 would drop it).
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};
