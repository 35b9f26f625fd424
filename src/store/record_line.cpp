/*
 * Feeds a data file to its callers in blocks of whole lines, either split line by line through
 * fill or handed over as a LineBlock by nextBlock. With the UTF-8 check on, a bad byte does not
 * discard the good lines before it: those go out first, and the error follows on the next call. An
 * error, once set, ends the reading for good.
 */
#include "store/record_line.h"

#include "shell/base64.h"
#include "shell/numbers.h"
#include "shell/utf8.h"

#include <algorithm>

namespace {
const QString kInvalidUtf8 = QStringLiteral("invalid UTF-8 data");

// The length of the prefix of `block` made of lines that end before `offset`: the lines read
// before an invalid byte at `offset`.
std::size_t linesBefore(std::string_view block, std::size_t offset, LineEnds ends) {
    // The line holding the invalid byte starts after the last terminator before it.
    offset = std::min(offset, block.size());
    // For "1 QQ==\n2 " followed by a bad byte at offset 9, the walk back stops at 7, keeping only
    // the first line.
    for (std::size_t i = offset; i > 0; --i) {
        if (block[i - 1] == '\n' || (ends == LineEnds::Any && block[i - 1] == '\r'))
            return i;
    }
    return 0;
}
} // namespace

bool isBlankLine(std::string_view line) {
    bool nonAscii = false;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            nonAscii = true;
        else if (u != ' ' && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r')
            return false;
    }
    // Pure ASCII is settled without building a QString; only Unicode spaces need the slower trim.
    if (!nonAscii)
        return true;
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().isEmpty();
}

QString recordLineProblem(const RecordLine& line) {
    if (isOverlongLine(line.text))
        return QStringLiteral("line longer than 1 MiB");
    QString error;
    parseDecimal(line.words.time, &error);
    return error;
}

RecordLineReader::RecordLineReader(const QString& path, const RecordLineRules& rules, std::size_t blockSize,
                                   std::size_t maxLine)
    : m_reader(path, blockSize, rules.ends, rules.text == TextCheck::Utf8, maxLine), m_rules(rules) {}

bool RecordLineReader::open() {
    if (!m_reader.open()) {
        m_error = m_reader.error();
        return false;
    }
    return true;
}

bool RecordLineReader::fill(bool forLines) {
    if (failed())
        return false;
    // The lines before the bad byte went out on the previous call; the error is due now.
    if (m_broken)
        return malformed();
    if (!m_reader.next(m_block)) {
        m_error = m_reader.error();
        return false;
    }
    m_pos = 0;
    // Only the line walk splits the whole block; the block walk looks at a line or two.
    m_hasCr = forLines && m_rules.ends == LineEnds::Any &&
              std::memchr(m_block.data(), '\r', m_block.size()) != nullptr;
    return true;
}

bool RecordLineReader::malformed() {
    m_broken = true;
    // Marks the block as used up, so the next call goes through fill and meets the error.
    m_pos = m_block.size();
    m_error = kInvalidUtf8;
    return false;
}

bool RecordLineReader::nextBlock(LineBlock& block) {
    if (m_pos >= m_block.size() && !fill(false))
        return false;
    std::string_view bytes = m_block.substr(m_pos);
    m_pos = m_block.size();
    if (m_rules.text == TextCheck::Utf8) {
        const qsizetype bad = utf8ErrorOffset(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (bad >= 0) {
            bytes = bytes.substr(0, linesBefore(bytes, static_cast<std::size_t>(bad), m_rules.ends));
            // Set even when good lines remain, so that no later block is read.
            m_broken = true;
            if (bytes.empty())
                return malformed();
        }
    }
    block = LineBlock(bytes, m_rules);
    return true;
}
