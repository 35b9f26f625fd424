#include "shell/block_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {
// The buffer of the last reader on this thread, kept for the next one up to this size.
constexpr std::size_t kMaxSpare = std::size_t{4} << 20;
struct SpareBuffer {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
};
thread_local SpareBuffer t_spare;
} // namespace

BlockReader::BlockReader(const QString& path, std::size_t blockSize, LineEnds ends)
    : m_file(path), m_ends(ends), m_readSize(std::max<std::size_t>(blockSize, 1)) {}

BlockReader::~BlockReader() {
    if (m_buffer && m_capacity <= kMaxSpare && m_capacity >= t_spare.capacity)
        t_spare = SpareBuffer{std::move(m_buffer), m_capacity};
}

bool BlockReader::open() {
    // Unbuffered: the reads land straight in our buffer, without a copy through QFile's own.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot open file");
        return false;
    }
    if (t_spare.buffer && t_spare.capacity >= m_readSize) {
        m_buffer = std::move(t_spare.buffer);
        m_capacity = std::exchange(t_spare.capacity, 0);
    } else {
        m_buffer.reset(new char[m_readSize]);
        m_capacity = m_readSize;
    }
    return true;
}

bool BlockReader::readMore() {
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        // One line longer than the buffer: it must fit whole.
        const std::size_t grown = m_capacity * 2;
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(bigger);
        m_capacity = grown;
    }
    // A spare buffer may be larger than the block: each read still asks for one block at most.
    const qint64 got =
        m_file.read(m_buffer.get() + m_end, static_cast<qint64>(std::min(m_readSize, m_capacity - m_end)));
    if (got < 0) {
        m_error = m_file.errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("read error");
        m_eof = true;
        return false;
    }
    if (got == 0)
        m_eof = true;
    m_end += static_cast<std::size_t>(got);
    return true;
}

std::size_t BlockReader::lastCut(std::size_t from) const {
    const char* b = m_buffer.get();
    std::size_t cut = 0; // none: every real cut is at least from + 1
    std::size_t after = from;
    if (const void* lf = memrchr(b + from, '\n', m_end - from)) {
        cut = static_cast<std::size_t>(static_cast<const char*>(lf) - b) + 1;
        after = cut;
    }
    if (m_ends == LineEnds::LineFeedOnly)
        return cut;
    // A CR after the last LF ends a line too, unless it is the last byte read: the next read
    // may bring the LF of its CR LF pair, so the block then ends at the terminator before it.
    const void* cr = memrchr(b + after, '\r', m_end - after);
    if (!cr)
        return cut;
    const auto p = static_cast<std::size_t>(static_cast<const char*>(cr) - b);
    if (p + 1 < m_end || m_eof)
        return p + 1;
    if (const void* before = memrchr(b + after, '\r', p - after))
        return static_cast<std::size_t>(static_cast<const char*>(before) - b) + 1;
    return cut;
}

bool BlockReader::next(std::string_view& block) {
    if (failed() || !m_buffer)
        return false;
    for (;;) {
        if (m_begin < m_end) {
            std::size_t cut = lastCut(m_begin);
            if (cut == 0 && m_eof)
                cut = m_end; // the unterminated last line
            if (cut != 0) {
                block = std::string_view(m_buffer.get() + m_begin, cut - m_begin);
                m_blockOffset = m_consumed;
                m_consumed += static_cast<qint64>(cut - m_begin);
                m_begin = cut;
                return true;
            }
        } else if (m_eof) {
            return false;
        }
        if (!readMore())
            return false;
    }
}
