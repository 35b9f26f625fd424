/*
 * Checks bytes against the UTF-8 grammar as they arrive. A first byte sets how many bytes must
 * follow and the range the next one may take; that state lives in the stream, so a sequence may be
 * split between two calls. The first bad byte breaks the stream for good, and later calls to feed
 * return 0. The bulk path passes over ASCII and leaves the other bytes to the same check.
 */
#include "shell/utf8.h"

#include "shell/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

bool Utf8Stream::accept(unsigned char b) {
    if (m_need > 0) {
        if (b < m_lo || b > m_hi)
            return false;
        // A narrowed range applies to the second byte of a sequence only, so the full range is
        // restored before the next byte.
        --m_need;
        m_lo = 0x80;
        m_hi = 0xBF;
        return true;
    }
    if (b < 0x80)
        return true;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the refusal.
    if (b >= 0xC2 && b <= 0xDF) {
        m_need = 1;
    } else if (b == 0xE0) {
        m_need = 2;
        m_lo = 0xA0; // overlong
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        m_need = 2;
    } else if (b == 0xED) {
        m_need = 2;
        m_hi = 0x9F; // surrogates
    } else if (b == 0xF0) {
        m_need = 3;
        m_lo = 0x90; // overlong
    } else if (b >= 0xF1 && b <= 0xF3) {
        m_need = 3;
    } else if (b == 0xF4) {
        m_need = 3;
        m_hi = 0x8F; // above U+10FFFF
    } else {
        return false;
    }
    return true;
}

qsizetype Utf8Stream::feed(const char* bytes, qsizetype n) {
    if (m_broken)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case for record lines.
        if (m_need == 0 && i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (!accept(s[i])) {
            m_broken = true;
            return i;
        }
        ++i;
    }
    return -1;
}

bool isValidUtf8(std::string_view bytes) {
    Utf8Stream stream;
    return stream.feed(bytes.data(), static_cast<qsizetype>(bytes.size())) < 0 && !stream.midSequence();
}

namespace {
VESK_WITH_AVX2_CLONE qsizetype feedBulk(Utf8Stream& stream, const char* s, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        // ASCII may be skipped only between sequences; inside one, an ASCII byte is an error that
        // feed must see.
        if (!stream.midSequence()) {
            // Whole strides of ASCII: the OR of their bytes has no high bit (vector code).
            while (i + 64 <= n) {
                unsigned char any = 0;
                for (int k = 0; k < 64; ++k)
                    any |= static_cast<unsigned char>(s[i + k]);
                if (any & 0x80)
                    break;
                i += 64;
            }
            if (i >= n)
                break;
        }
        const qsizetype len = std::min<qsizetype>(32, n - i);
        const qsizetype bad = stream.feed(s + i, len);
        if (bad >= 0)
            return i + bad;
        i += len;
    }
    return -1;
}
} // namespace

qsizetype feedUtf8Bulk(Utf8Stream& stream, const char* s, qsizetype n) {
    return feedBulk(stream, s, n);
}

qsizetype utf8ErrorOffset(const char* s, qsizetype n) {
    Utf8Stream stream;
    const qsizetype bad = feedUtf8Bulk(stream, s, n);
    if (bad >= 0)
        return bad;
    // The two bytes E2 82 alone pass feed but leave one more expected, so the answer is 2.
    return stream.midSequence() ? n : -1;
}
