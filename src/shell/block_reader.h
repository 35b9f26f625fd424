#pragma once

#include "shell/lines.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// One job: reading a file in large blocks of whole lines (the data store's record-line reader cuts
// them into lines). Large reads into a buffer that is never zero-filled. Not a memory mapping:
// another process may truncate the file (a trim, an append cut short) and a mapping would then
// fault.
//
// A block starts at the beginning of a line and ends right after a line terminator, so a line,
// a CR LF pair and a multi-byte UTF-8 character never straddle two blocks; the last block of a
// file may end with an unterminated line. What ends a line is chosen at construction
// (shell/lines.h).
// The block size of every data file reader; tests pass tiny ones to put every boundary case
// across a block edge.
inline constexpr std::size_t kDataBlockSize = std::size_t{256} << 10;

// The longest line a data file may hold, as the instrument protocol bounds a line. A longer line
// is no record whatever it holds, so it is never held in memory: the reader passes over it in one
// scan and hands out in its place the one line kOverlongLine (a line with no readable time, which
// every reader already knows how to treat), so time and memory stay linear and bounded however
// long the line is.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// Its first word is no number and it has two words, so every rule of what a record line is
// refuses it; it is ASCII. When the line it stands for was not UTF-8, the reader hands out
// kOverlongMalformedLine instead, which is not UTF-8 either.
inline constexpr std::string_view kOverlongLine = "<line-longer-than-1-MiB> left-out";
inline constexpr std::string_view kOverlongMalformedLine = "<line-longer-than-1-MiB> \xff";

class BlockReader {
  public:
    // `checkUtf8`: whether a line too long to hold is checked as UTF-8 while it is passed over
    // (see kOverlongMalformedLine). `maxLine`: the longest line held (tests pass small ones).
    explicit BlockReader(const QString& path, std::size_t blockSize = kDataBlockSize,
                         LineEnds ends = LineEnds::Any, bool checkUtf8 = false,
                         std::size_t maxLine = kMaxLineBytes);
    // Leaves its buffer to the next reader on this thread: fresh memory costs page faults.
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // False when the file cannot be opened; error() tells why.
    bool open();
    // Once `stop` is set, the reading ends as at the end of the file, also in the middle of a
    // long line (see kMaxLineBytes).
    void setStop(const std::atomic<bool>* stop) { m_stop = stop; }
    // The next block, valid until the next call. False at the end of the file or on a read
    // error (error() then tells why).
    bool next(std::string_view& block);
    // The file offset of the first byte of the block last returned, and how many bytes of the
    // file it stands for (more than its size for the line that stands in for a long one).
    qint64 blockOffset() const { return m_blockOffset; }
    qint64 blockFileBytes() const { return m_blockFileBytes; }
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

  private:
    bool readMore();
    std::size_t lastCut(std::size_t from, std::size_t to) const;
    // Whether the line at m_begin is longer than m_maxLine, given that no cut was found.
    bool firstLineOverlong() const;
    // Passes over the long line that starts at m_begin, up to its terminator or the end of the
    // file; then `block` is the line standing in for it. False on a read error.
    bool skipOverlong(std::string_view& block);

    QFile m_file;
    LineEnds m_ends;
    bool m_checkUtf8;
    std::size_t m_maxLine;
    std::size_t m_readSize; // bytes asked for per read: the block size
    std::size_t m_capacity = 0;
    std::unique_ptr<char[]> m_buffer; // never value-initialised: reads overwrite it
    std::size_t m_begin = 0;          // first byte not yet handed out
    std::size_t m_end = 0;            // one past the last byte read
    qint64 m_consumed = 0;            // file offset of m_buffer[m_begin]
    qint64 m_blockOffset = 0;
    qint64 m_blockFileBytes = 0;
    std::string m_standIn; // the line handed out for a long one
    const std::atomic<bool>* m_stop = nullptr;
    bool m_eof = false;
    QString m_error;
};
