#include "store/record_line.h"

#include "shell/base64.h"
#include "shell/numbers.h"
#include "shell/utf8.h"

#include <algorithm>

namespace {
const QString kInvalidUtf8 = QStringLiteral("invalid UTF-8 data");

// Blank as QString::trimmed sees it: white space only, Unicode spaces included.
bool isBlank(std::string_view line) {
    bool nonAscii = false;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            nonAscii = true;
        else if (u != ' ' && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r')
            return false;
    }
    if (!nonAscii)
        return true;
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().isEmpty();
}

// The length of the prefix of `block` made of lines that end before `offset`: the lines read
// before an invalid byte at `offset`.
std::size_t linesBefore(std::string_view block, std::size_t offset, LineEnds ends) {
    // The line holding the invalid byte starts after the last terminator before it.
    offset = std::min(offset, block.size());
    for (std::size_t i = offset; i > 0; --i) {
        if (block[i - 1] == '\n' || (ends == LineEnds::Any && block[i - 1] == '\r'))
            return i;
    }
    return 0;
}
} // namespace

bool RecordLineRules::skips(std::string_view line) const {
    switch (skip) {
    case SkipLines::None:
        return false;
    case SkipLines::Empty:
        return line.empty() || (ends == LineEnds::LineFeedOnly && line == "\r");
    case SkipLines::WithoutPayload:
        return line.find(' ') == std::string_view::npos;
    case SkipLines::Blank:
        return isBlank(line);
    }
    return false;
}

RecordWords splitRecordLine(std::string_view line) {
    RecordWords words;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        words.time = line;
        return words;
    }
    words.time = line.substr(0, space);
    words.hasPayload = true;
    words.rest = line.substr(space + 1);
    return words;
}

RecordLineReader::RecordLineReader(const QString& path, const RecordLineRules& rules, std::size_t blockSize)
    : m_reader(path, blockSize, rules.ends), m_rules(rules) {}

bool RecordLineReader::open() {
    if (!m_reader.open()) {
        m_error = m_reader.error();
        return false;
    }
    return true;
}

bool RecordLineReader::fill() {
    if (failed())
        return false;
    if (m_broken)
        return malformed();
    if (!m_reader.next(m_block)) {
        m_error = m_reader.error();
        return false;
    }
    m_pos = 0;
    m_hasCr = m_rules.ends == LineEnds::Any && std::memchr(m_block.data(), '\r', m_block.size()) != nullptr;
    return true;
}

bool RecordLineReader::malformed() {
    m_broken = true;
    m_pos = m_block.size();
    m_error = kInvalidUtf8;
    return false;
}

bool RecordLineReader::next(RecordLine& line) {
    for (;;) {
        if (m_pos >= m_block.size() && !fill())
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

        const RecordWords words = splitRecordLine(text);
        const std::optional<qint64> time = parseDecimal(words.time);
        std::string_view payload;
        std::optional<qint64> payloadBytes;
        if (words.hasPayload) {
            if (const auto bytes = base64FirstWordSize(words.rest, payload))
                payloadBytes = *bytes;
        }
        if (m_rules.text == TextCheck::Utf8) {
            // A time that parses and a payload that is all Base64 are ASCII: a record line needs
            // no check of its own, every other line does.
            const bool ascii =
                time && (!words.hasPayload || (payloadBytes && payload.size() == words.rest.size()));
            if (!ascii && !isValidUtf8(text))
                return malformed();
        }
        m_pos = after;
        ++m_linesRead;
        if (m_rules.skip != SkipLines::None && m_rules.skips(text))
            continue;
        line.text = text;
        line.number = m_linesRead;
        line.terminated = end < n;
        line.end = m_reader.blockOffset() + static_cast<qint64>(after);
        line.words = words;
        line.time = time;
        line.payload = payload;
        line.payloadBytes = payloadBytes;
        return true;
    }
}

bool RecordLineReader::nextBlock(LineBlock& block) {
    if (m_pos >= m_block.size() && !fill())
        return false;
    std::string_view bytes = m_block.substr(m_pos);
    m_pos = m_block.size();
    if (m_rules.text == TextCheck::Utf8) {
        const qsizetype bad = utf8ErrorOffset(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (bad >= 0) {
            bytes = bytes.substr(0, linesBefore(bytes, static_cast<std::size_t>(bad), m_rules.ends));
            m_broken = true;
            if (bytes.empty())
                return malformed();
        }
    }
    block = LineBlock(bytes, m_rules);
    return true;
}
