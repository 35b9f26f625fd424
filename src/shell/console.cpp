/*
 * Sends lines of text to a replaceable sink or the standard streams. One non-recursive mutex
 * guards both the sink and each call to it, so a sink must not call printConsole or setConsoleSink
 * itself; writeStdout and writeStderr bypass both.
 */
#include "shell/console.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
std::function<void(const QString&)> g_sink;

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void printConsole(const QString& line) {
    std::lock_guard lock(g_mutex);
    if (g_sink)
        g_sink(line);
    else
        writeLine(stderr, line);
}

void setConsoleSink(std::function<void(const QString&)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void writeStdout(const QString& line) {
    writeLine(stdout, line);
}

void writeStderr(const QString& line) {
    writeLine(stderr, line);
}
