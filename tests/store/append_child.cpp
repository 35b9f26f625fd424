// A child process for the crash tests: appends the lines given on stdin to the data file named
// on the command line and kills itself (SIGKILL, no clean-up of any kind) when the append reaches
// the step named by the second argument.
#include "store/upkeep.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: append_child PATH STEP CHUNK < lines\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int killAt = std::atoi(argv[2]);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = in.readAll();
    AppendHooks hooks;
    hooks.chunkBytes = std::atoll(argv[3]);
    hooks.at = [killAt](AppendStep step) {
        if (static_cast<int>(step) == killAt)
            std::raise(SIGKILL);
        return true;
    };
    const AppendResult result = appendBytesToDataFile(path, bytes, hooks);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
