#pragma once

#include <QtGlobal>

// The one statement of where a line ends: at LF, at CR LF, or at a lone CR. The terminator is
// not part of the line. The helpers here have one job: splitting text held in memory (the
// connection's stream, the instrument's reply blocks). The data store's record-line reader follows
// the same rule in data files, unless its caller asks for LF alone.

enum class LineEnds {
    Any,          // LF, CR LF or a lone CR
    LineFeedOnly, // LF alone; a CR is an ordinary character of the line
};

// The position of the first CR or LF in [from, n), or n when there is none.
template <class Ch> qsizetype findLineEnd(const Ch* s, qsizetype from, qsizetype n) {
    for (qsizetype i = from; i < n; ++i) {
        if (s[i] == Ch('\n') || s[i] == Ch('\r'))
            return i;
    }
    return n;
}

// Calls `f(begin, length)` for each line of a complete text; the terminator of the last line
// gives no empty line after it.
template <class Ch, class F> void forEachLine(const Ch* s, qsizetype n, F&& f) {
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = findLineEnd(s, start, n);
        f(start, end - start);
        if (end + 1 < n && s[end] == Ch('\r') && s[end + 1] == Ch('\n'))
            ++end;
        start = end + 1;
    }
}
