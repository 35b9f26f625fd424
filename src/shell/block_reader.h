#pragma once

#include "shell/lines.h"
#include "shell/utf8.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

// The one fast reader of data files: large reads into a buffer that is never zero-filled, handed
// out as blocks of whole lines. Not a memory mapping: another process may truncate the file
// (a trim, an append cut short) and a mapping would then fault.
//
// A block starts at the beginning of a line and ends right after a line terminator, so a line,
// a CR LF pair and a multi-byte UTF-8 character never straddle two blocks; the last block of a
// file may end with an unterminated line. What ends a line is chosen at construction
// (shell/lines.h).
// The block size of every data file reader; tests pass tiny ones to put every boundary case
// across a block edge.
inline constexpr std::size_t kDataBlockSize = std::size_t{256} << 10;

class BlockReader {
  public:
    explicit BlockReader(const QString& path, std::size_t blockSize = kDataBlockSize,
                         LineEnds ends = LineEnds::Any);
    // Leaves its buffer to the next reader on this thread: fresh memory costs page faults.
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // False when the file cannot be opened; error() tells why.
    bool open();
    // The next block, valid until the next call. False at the end of the file or on a read
    // error (error() then tells why).
    bool next(std::string_view& block);
    // The file offset of the first byte of the block last returned.
    qint64 blockOffset() const { return m_blockOffset; }
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

  private:
    bool readMore();
    std::size_t lastCut(std::size_t from) const;

    QFile m_file;
    LineEnds m_ends;
    std::size_t m_readSize; // bytes asked for per read: the block size
    std::size_t m_capacity = 0;
    std::unique_ptr<char[]> m_buffer; // never value-initialised: reads overwrite it
    std::size_t m_begin = 0;          // first byte not yet handed out
    std::size_t m_end = 0;            // one past the last byte read
    qint64 m_consumed = 0;            // file offset of m_buffer[m_begin]
    qint64 m_blockOffset = 0;
    bool m_eof = false;
    QString m_error;
};

// Calls `f(line)` for each line of a block, without its terminator, until it returns false.
// Where a CR ends lines and the block holds one, the full rule applies; otherwise the split is a
// memchr for LF.
template <class F> void forEachLineOfBlock(std::string_view block, F&& f, LineEnds ends = LineEnds::Any);

// The last line of `block` (any line end) for which `want(line, terminated)` holds, scanning
// backwards; `terminated` tells whether the line has a terminator. False when none does.
template <class F> bool lastLineOfBlock(std::string_view block, F&& want, std::string_view& line);

// The length of the prefix of `block` made of lines that end before `offset` (any line end):
// the lines read before an invalid byte at `offset`.
std::size_t linesBefore(std::string_view block, std::size_t offset);

// ---------------------------------------------------------------------------------------------

#include <cstring>

template <class F> void forEachLineOfBlock(std::string_view block, F&& f, LineEnds ends) {
    const char* s = block.data();
    const std::size_t n = block.size();
    if (ends == LineEnds::LineFeedOnly || std::memchr(s, '\r', n) == nullptr) {
        std::size_t start = 0;
        while (start < n) {
            const void* hit = std::memchr(s + start, '\n', n - start);
            const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
            if (!f(std::string_view(s + start, end - start)))
                return;
            start = end + 1;
        }
        return;
    }
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start;
        while (end < n && s[end] != '\n' && s[end] != '\r')
            ++end;
        if (!f(std::string_view(s + start, end - start)))
            return;
        if (end + 1 < n && s[end] == '\r' && s[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

template <class F> bool lastLineOfBlock(std::string_view block, F&& want, std::string_view& line) {
    const char* s = block.data();
    std::size_t e = block.size(); // one past the end of the part still to search
    while (e > 0) {
        // The terminator of the line that ends at e: LF, CR LF (an LF after a CR always pairs
        // with it) or a lone CR; none for an unterminated last line.
        std::size_t lineEnd = e;
        if (s[e - 1] == '\n')
            lineEnd = (e >= 2 && s[e - 2] == '\r') ? e - 2 : e - 1;
        else if (s[e - 1] == '\r')
            lineEnd = e - 1;
        std::size_t lineBegin = lineEnd;
        while (lineBegin > 0 && s[lineBegin - 1] != '\n' && s[lineBegin - 1] != '\r')
            --lineBegin;
        const std::string_view candidate(s + lineBegin, lineEnd - lineBegin);
        if (want(candidate, lineEnd < block.size())) {
            line = candidate;
            return true;
        }
        e = lineBegin;
    }
    return false;
}
