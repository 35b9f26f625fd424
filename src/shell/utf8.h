#pragma once

#include <QtGlobal>

#include <string_view>

// The one statement of the UTF-8 grammar (RFC 3629) that every reader of instrument lines and
// data files applies: no overlong forms, no surrogates, nothing above U+10FFFF. Malformed input
// is an error, never replaced.

// Validates bytes that arrive in pieces of any size.
class Utf8Stream {
  public:
    // Checks `n` more bytes; returns the offset (within them) of the first byte that breaks the
    // grammar, or -1 when all are acceptable so far. After an error the stream stays broken.
    qsizetype feed(const char* bytes, qsizetype n);
    // The input so far ends inside a multi-byte sequence.
    bool midSequence() const { return m_need > 0; }
    bool broken() const { return m_broken; }

  private:
    bool accept(unsigned char b);

    int m_need = 0;            // continuation bytes still expected
    unsigned char m_lo = 0x80; // allowed range of the next continuation byte
    unsigned char m_hi = 0xBF;
    bool m_broken = false;
};

// Feeds `n` more bytes to `stream` as Utf8Stream::feed does, skipping runs of ASCII 64 bytes at a
// time: the offset of the first byte that breaks the grammar, or -1.
qsizetype feedUtf8Bulk(Utf8Stream& stream, const char* s, qsizetype n);

// Whether `bytes` is complete, well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The offset of the first byte of `s` that breaks the UTF-8 grammar (a sequence cut short by
// the end counts at n), or -1 when all of it is well-formed. Runs of ASCII are skipped 64 bytes
// at a time; the full check runs only where high bytes appear.
qsizetype utf8ErrorOffset(const char* s, qsizetype n);
