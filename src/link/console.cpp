/*
 * Writes text as UTF-8 plus a newline to stderr, flushed at once.
 */
#include "link/console.h"

#include <cstdio>

void printConsole(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}
