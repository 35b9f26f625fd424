#pragma once

#include "shell/lines.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <memory>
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
