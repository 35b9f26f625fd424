#include "shell/block_reader.h"

#include "shell/safe_folder.h"
#include "shell/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// The buffer of the last reader on this thread, kept for the next one up to this size.
constexpr std::size_t kMaxSpare = std::size_t{4} << 20;
struct SpareBuffer {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
};
thread_local SpareBuffer t_spare;

// The first LF (or, with CR ends, CR) in [s, s + n), or nullptr.
const char* firstTerminator(const char* s, std::size_t n, LineEnds ends) {
    const auto* lf = static_cast<const char*>(std::memchr(s, '\n', n));
    if (ends == LineEnds::LineFeedOnly)
        return lf;
    const auto* cr =
        static_cast<const char*>(std::memchr(s, '\r', lf ? static_cast<std::size_t>(lf - s) : n));
    return cr ? cr : lf;
}
} // namespace

BlockReader::BlockReader(const QString& path, std::size_t blockSize, LineEnds ends, bool checkUtf8,
                         std::size_t maxLine)
    : m_file(path), m_ends(ends), m_checkUtf8(checkUtf8), m_maxLine(std::max<std::size_t>(maxLine, 1)),
      m_readSize(std::max<std::size_t>(blockSize, 1)) {}

BlockReader::~BlockReader() {
    if (m_buffer && m_capacity <= kMaxSpare && m_capacity >= t_spare.capacity)
        t_spare = SpareBuffer{std::move(m_buffer), m_capacity};
}

bool BlockReader::open() {
    // Never through a link, and never blocking on a pipe planted under a data file's name.
    const int fd = ::open(QFile::encodeName(m_file.fileName()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    int why = fd < 0 ? errno : 0;
    if (fd >= 0 && ::fstat(fd, &status) != 0)
        why = errno;
    else if (fd >= 0 && !S_ISREG(status.st_mode))
        why = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (why != 0) {
        if (fd >= 0)
            ::close(fd);
        m_error = fileErrorText(why);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Unbuffered: the reads land straight in our buffer, without a copy through QFile's own.
    if (!m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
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
        // One line longer than the buffer: it must fit whole, up to the longest line held (and
        // the two bytes of its CR LF). A longer one is passed over before it gets here.
        const std::size_t grown = std::min(m_capacity * 2, std::max(m_maxLine + 2, m_capacity + 1));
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

std::size_t BlockReader::lastCut(std::size_t from, std::size_t to) const {
    const char* b = m_buffer.get();
    std::size_t cut = 0; // none: every real cut is at least from + 1
    std::size_t after = from;
    if (const void* lf = memrchr(b + from, '\n', to - from)) {
        cut = static_cast<std::size_t>(static_cast<const char*>(lf) - b) + 1;
        after = cut;
    }
    if (m_ends == LineEnds::LineFeedOnly)
        return cut;
    // A CR after the last LF ends a line too, unless it is the last byte known: the next read
    // may bring the LF of its CR LF pair, so the block then ends at the terminator before it.
    const void* cr = memrchr(b + after, '\r', to - after);
    if (!cr)
        return cut;
    const auto p = static_cast<std::size_t>(static_cast<const char*>(cr) - b);
    if (p + 1 < to)
        return p + 1;
    if (to < m_end) // the byte after the window is known: the pair's LF goes with its CR
        return b[to] == '\n' ? to + 1 : to;
    if (m_eof)
        return p + 1;
    if (const void* before = memrchr(b + after, '\r', p - after))
        return static_cast<std::size_t>(static_cast<const char*>(before) - b) + 1;
    return cut;
}

bool BlockReader::firstLineOverlong() const {
    const std::size_t pending = m_end - m_begin;
    if (pending > m_maxLine + 1)
        return true; // no terminator among the first m_maxLine + 1 bytes
    if (pending < m_maxLine + 1)
        return false;
    // Exactly one byte more than a line may hold, and no cut: too long, unless that byte is the
    // CR of a CR LF pair whose LF is still to come.
    return m_ends == LineEnds::LineFeedOnly || m_eof || m_buffer[m_end - 1] != '\r';
}

bool BlockReader::next(std::string_view& block) {
    if (failed() || !m_buffer)
        return false;
    for (;;) {
        if (m_begin < m_end) {
            // A block holds no more than a longest line and its terminator, so a line found
            // whole in it is never too long.
            const std::size_t window = std::min(m_end, m_begin + m_maxLine + 1);
            std::size_t cut = lastCut(m_begin, window);
            if (cut == 0 && firstLineOverlong())
                return skipOverlong(block);
            if (cut == 0 && m_eof)
                cut = m_end; // the unterminated last line
            if (cut != 0) {
                block = std::string_view(m_buffer.get() + m_begin, cut - m_begin);
                m_blockOffset = m_consumed;
                m_blockFileBytes = static_cast<qint64>(cut - m_begin);
                m_consumed += m_blockFileBytes;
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

bool BlockReader::skipOverlong(std::string_view& block) {
    const qint64 start = m_consumed;
    Utf8Stream utf8;
    bool malformed = false;
    const auto check = [&](const char* s, std::size_t n) {
        if (m_checkUtf8 && !malformed && n > 0)
            malformed = feedUtf8Bulk(utf8, s, static_cast<qsizetype>(n)) >= 0;
    };
    bool terminated = false;
    for (;;) {
        const char* b = m_buffer.get();
        if (const char* t = firstTerminator(b + m_begin, m_end - m_begin, m_ends)) {
            const auto at = static_cast<std::size_t>(t - b);
            std::size_t length = 1;
            if (*t == '\r' && at + 1 == m_end && !m_eof) {
                // Whether an LF follows is still unknown: keep the CR and read on.
                check(b + m_begin, at - m_begin);
                m_consumed += static_cast<qint64>(at - m_begin);
                m_begin = at;
                if (!readMore())
                    return false;
                if (m_end - m_begin > 1 && m_buffer[m_begin + 1] == '\n')
                    length = 2;
                m_consumed += static_cast<qint64>(length);
                m_begin += length;
                terminated = true;
                break;
            }
            if (*t == '\r' && at + 1 < m_end && b[at + 1] == '\n')
                length = 2;
            check(b + m_begin, at - m_begin);
            m_consumed += static_cast<qint64>(at + length - m_begin);
            m_begin = at + length;
            terminated = true;
            break;
        }
        check(b + m_begin, m_end - m_begin);
        m_consumed += static_cast<qint64>(m_end - m_begin);
        m_begin = m_end;
        if (m_eof)
            break;
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return false;
        if (!readMore())
            return false;
    }
    if (m_checkUtf8 && utf8.midSequence())
        malformed = true;
    m_standIn.assign(malformed ? kOverlongMalformedLine : kOverlongLine);
    if (terminated)
        m_standIn += '\n';
    block = m_standIn;
    m_blockOffset = start;
    m_blockFileBytes = m_consumed - start;
    return true;
}
