#pragma once

#include "shell/base64.h"
#include "shell/block_reader.h"
#include "shell/lines.h"
#include "shell/numbers.h"
#include "shell/utf8.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

// The one reader of the record lines of data files (their form: store/data_files.h). The file
// list, the download's look-up of the newest record, the summary, the trim, the subtitles, the
// export and the plot all read data files through it. Where they differ (where a line ends,
// whether the text must be UTF-8, which lines are left out) each one states as its rule; what a
// line that is no record means (an error, a report, a line to drop) each one decides itself.

// What the reader does with bytes that are not UTF-8.
enum class TextCheck {
    Utf8,      // the lines before the first malformed one are read; the reading then fails
               // with "invalid UTF-8 data"
    Unchecked, // bytes as they are
};

// Lines the reader leaves out. They still count in the line numbers, and under TextCheck::Utf8
// they must still be UTF-8.
enum class SkipLines {
    None,
    Empty,          // the empty line; with LF-only ends also a lone CR (an empty CR LF line)
    WithoutPayload, // lines of fewer than two words (no space)
    Blank,          // white space only, Unicode spaces included (as QString::trimmed sees it)
};

struct RecordLineRules {
    LineEnds ends = LineEnds::Any;
    TextCheck text = TextCheck::Utf8;
    SkipLines skip = SkipLines::None;

    bool skips(std::string_view line) const;
};

// White space only, Unicode spaces included: blank as QString::trimmed sees it.
bool isBlankLine(std::string_view line);

// Whether `line` is the line the reader hands out in place of one longer than kMaxLineBytes
// (shell/block_reader.h): no record, whatever it held.
inline bool isOverlongLine(std::string_view line) {
    return line == kOverlongLine || line == kOverlongMalformedLine;
}

// A line split at single spaces as records are written: the time, then the payload. Two spaces
// in a row make an empty word.
struct RecordWords {
    std::string_view time;   // the first word; the whole line when it has no space
    bool hasPayload = false; // there is a second word (perhaps an empty one)
    std::string_view rest;   // everything after the first space
    std::string_view payload() const { return rest.substr(0, rest.find(' ')); }
};
inline RecordWords splitRecordLine(std::string_view line) {
    RecordWords words;
    const std::size_t space = line.find(' ');
    words.time = line.substr(0, space);
    if (space != std::string_view::npos) {
        words.hasPayload = true;
        words.rest = line.substr(space + 1);
    }
    return words;
}

// One line as RecordLineReader::next hands it out, split and parsed. Under TextCheck::Utf8 the
// parse doubles as the check: a time that parses and a payload that is all Base64 are ASCII, so
// only the other lines are checked byte by byte.
struct RecordLine {
    std::string_view text;  // without its terminator; valid until the next call
    qint64 number = 0;      // 1 = the file's first line; lines left out count too
    bool terminated = true; // false only for an unterminated last line
    qint64 end = 0;         // the file offset just past the line and its terminator
    RecordWords words;
    std::optional<qint64> time;         // the first word as a decimal integer
    std::string_view payload;           // the second word; empty without one
    std::optional<qint64> payloadBytes; // what the payload decodes to as strict Base64
};

// Why a line whose time does not parse is no record, as one line for a message: the time's parse
// error, or that the line is too long.
QString recordLineProblem(const RecordLine& line);

// Whole lines of a data file as RecordLineReader::nextBlock hands them out, for the readers
// that want a line or two of each block and would waste their time splitting all of them.
class LineBlock {
  public:
    LineBlock() = default;
    LineBlock(std::string_view bytes, const RecordLineRules& rules) : m_bytes(bytes), m_rules(rules) {}

    // Calls `f(line)` for each line the rules keep, in order, until it returns false.
    template <class F> void forEachLine(F&& f) const;
    // The last line the rules keep for which `want(line, terminated)` holds, scanning backwards;
    // `terminated` tells whether the line has its terminator. False when no line does.
    template <class F> bool lastLine(F&& want, std::string_view& line) const;

  private:
    std::string_view m_bytes;
    RecordLineRules m_rules;
};

// Reads a data file without loading it whole: blocks of whole lines (shell/block_reader.h), cut
// into lines by the rules' line ends. A last line without terminator is delivered; a final
// terminator gives no empty line after it. A line longer than kMaxLineBytes comes as the one line
// that stands in for it (isOverlongLine), terminated as the line was, with the line number and
// file offsets of the line itself; under TextCheck::Utf8 it must be UTF-8 like any other. A reader is walked
// either line by line (next) or block by block (nextBlock), not both.
class RecordLineReader {
  public:
    RecordLineReader(const QString& path, const RecordLineRules& rules,
                     std::size_t blockSize = kDataBlockSize, std::size_t maxLine = kMaxLineBytes);

    // False when the file cannot be opened; error() tells why.
    bool open();
    // Once `stop` is set the reading ends, as at the end of the file (shell/block_reader.h).
    void setStop(const std::atomic<bool>* stop) { m_reader.setStop(stop); }
    // The next line the rules keep. False at the end of the file or on an error; error() is
    // empty at a clean end.
    bool next(RecordLine& line);
    // The next block of whole lines; under TextCheck::Utf8 only those before the first
    // malformed line. False at the end of the file or on an error, as next().
    bool nextBlock(LineBlock& block);
    // The lines read so far, those left out included: a failure stands on the line after them.
    qint64 linesRead() const { return m_linesRead; }
    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

  private:
    bool fill(bool forLines);
    bool malformed();

    BlockReader m_reader;
    RecordLineRules m_rules;
    std::string_view m_block;
    std::size_t m_pos = 0;
    bool m_hasCr = false;  // the block holds a CR that ends lines: the slower split applies
    bool m_broken = false; // a malformed line ends the text that can be read
    qint64 m_linesRead = 0;
    QString m_error;
};

// ---------------------------------------------------------------------------------------------

inline bool RecordLineRules::skips(std::string_view line) const {
    switch (skip) {
    case SkipLines::None:
        return false;
    case SkipLines::Empty:
        return line.empty() || (ends == LineEnds::LineFeedOnly && line == "\r");
    case SkipLines::WithoutPayload:
        return line.find(' ') == std::string_view::npos;
    case SkipLines::Blank:
        return isBlankLine(line);
    }
    return false;
}

template <class F> void LineBlock::forEachLine(F&& f) const {
    const char* s = m_bytes.data();
    const std::size_t n = m_bytes.size();
    const auto deliver = [&](std::size_t start, std::size_t end) {
        const std::string_view line(s + start, end - start);
        return m_rules.skips(line) || f(line);
    };
    if (m_rules.ends == LineEnds::LineFeedOnly || std::memchr(s, '\r', n) == nullptr) {
        std::size_t start = 0;
        while (start < n) {
            const void* hit = std::memchr(s + start, '\n', n - start);
            const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
            if (!deliver(start, end))
                return;
            start = end + 1;
        }
        return;
    }
    std::size_t start = 0;
    while (start < n) {
        auto end = static_cast<std::size_t>(
            findLineEnd(s, static_cast<qsizetype>(start), static_cast<qsizetype>(n)));
        if (!deliver(start, end))
            return;
        if (end + 1 < n && s[end] == '\r' && s[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

template <class F> bool LineBlock::lastLine(F&& want, std::string_view& line) const {
    const char* s = m_bytes.data();
    const bool crEnds = m_rules.ends == LineEnds::Any;
    std::size_t e = m_bytes.size(); // one past the end of the part still to search
    while (e > 0) {
        // The terminator of the line that ends at e: LF, CR LF (an LF after a CR always pairs
        // with it) or a lone CR; none for an unterminated last line.
        std::size_t lineEnd = e;
        if (s[e - 1] == '\n')
            lineEnd = (crEnds && e >= 2 && s[e - 2] == '\r') ? e - 2 : e - 1;
        else if (crEnds && s[e - 1] == '\r')
            lineEnd = e - 1;
        std::size_t lineBegin = lineEnd;
        while (lineBegin > 0 && s[lineBegin - 1] != '\n' && !(crEnds && s[lineBegin - 1] == '\r'))
            --lineBegin;
        const std::string_view candidate(s + lineBegin, lineEnd - lineBegin);
        if (!m_rules.skips(candidate) && want(candidate, lineEnd < m_bytes.size())) {
            line = candidate;
            return true;
        }
        e = lineBegin;
    }
    return false;
}

// Inlined into each reader's loop, and `line` handed to no call, so that its fields can live in
// registers: a record line is short, and a dozen stores and loads per line would cost as much as
// its parse.
[[gnu::always_inline]] inline bool RecordLineReader::next(RecordLine& line) {
    for (;;) {
        if (m_pos >= m_block.size() && !fill(true))
            return false;
        const char* s = m_block.data();
        const std::size_t n = m_block.size();
        std::size_t end;
        if (!m_hasCr) {
            const void* hit = std::memchr(s + m_pos, '\n', n - m_pos);
            end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
        } else {
            end = static_cast<std::size_t>(
                findLineEnd(s, static_cast<qsizetype>(m_pos), static_cast<qsizetype>(n)));
        }
        const std::string_view text(s + m_pos, end - m_pos);
        std::size_t after = end + 1; // past the terminator
        if (m_hasCr && after < n && s[end] == '\r' && s[after] == '\n')
            ++after;
        after = std::min(after, n);

        line.words = splitRecordLine(text);
        line.time = parseDecimal(line.words.time);
        std::string_view payload;
        // One assignment from plain values: an optional engaged inside a branch here trips the
        // compiler's maybe-uninitialized analysis in the callers this is inlined into.
        qint64 bytes = 0;
        bool decodes = false;
        if (line.words.hasPayload) {
            if (const auto size = base64FirstWordSize(line.words.rest, payload)) {
                bytes = *size;
                decodes = true;
            }
        }
        line.payloadBytes = decodes ? std::optional<qint64>(bytes) : std::nullopt;
        line.payload = payload;
        if (m_rules.text == TextCheck::Utf8) {
            const bool ascii =
                line.time && (!line.words.hasPayload ||
                              (line.payloadBytes && line.payload.size() == line.words.rest.size()));
            if (!ascii && !isValidUtf8(text))
                return malformed();
        }
        m_pos = after;
        ++m_linesRead;
        // The split above has already looked for the space.
        if (m_rules.skip == SkipLines::WithoutPayload ? !line.words.hasPayload : m_rules.skips(text))
            continue;
        line.text = text;
        line.number = m_linesRead;
        line.terminated = end < n;
        // The line that stands in for a long one fills its block alone and ends where the long
        // line ended in the file.
        line.end =
            m_reader.blockOffset() + (after == n ? m_reader.blockFileBytes() : static_cast<qint64>(after));
        return true;
    }
}
