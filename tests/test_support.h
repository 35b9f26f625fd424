#pragma once

// What the GoogleTest executables share: the application object, waiting on a condition, a
// capture of the console, and a Services over a temporary documents folder with a fixed clock.

#include "shell/clock.h"
#include "shell/console.h"
#include "store/services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cctype>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

// One QCoreApplication for the whole test process, made on first use: timers, queued calls and
// sockets need one, and gtest's main does not create it.
inline QCoreApplication* ensureApp() {
    // A delete moves files to the desktop's trash: this test process's own (and its children's),
    // never the user's. Fixtures with a documents folder of their own point it there.
    // Set on every call: a fixture before may have pointed it at a folder that is gone.
    static QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    static int argc = 1;
    static char arg0[] = "vesk-test";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app;
}

// Failure messages show texts, not bytes. Every test file includes this header: a file that
// printed a QString without it would instantiate gtest's printer differently (an ODR clash
// that the linker resolves either way).
// `vesk-cli download`'s last line without its elapsed time (" in 0.12 s"), which varies from run
// to run; a line without one is marked so that comparing it fails.
inline QString withoutElapsed(const QString& out) {
    static const QRegularExpression elapsed(QStringLiteral(" in [0-9]+\\.[0-9]{2} s\n$"));
    QString text = out;
    const qsizetype before = text.size();
    text.replace(elapsed, QStringLiteral("\n"));
    return text.size() == before ? QStringLiteral("<no elapsed time> ") + out : text;
}

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A test case's name from a description: ASCII letters and digits are kept, every other run
// of characters becomes one '_' (gtest accepts nothing else in a name).
inline std::string caseName(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? std::string("empty") : out;
}

// Bytes as a C string literal would show them: printable ASCII as it is, the rest escaped, so
// a case's description never puts control characters or broken UTF-8 into a listing.
inline std::string escaped(std::string_view bytes) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (u >= 0x20 && u < 0x7f)
            out += c;
        else
            out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
    }
    return out;
}

// A name that keeps every character of `text` apart, for cases about exact characters: letters
// and digits as they are, the rest spelled out ("-7" gives "Minus7", " 12" "Space12").
inline std::string spelledName(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '-':
            out += "Minus";
            break;
        case '+':
            out += "Plus";
            break;
        case ' ':
            out += "Space";
            break;
        case '.':
            out += "Dot";
            break;
        case '=':
            out += "Eq";
            break;
        case '/':
            out += "Slash";
            break;
        case ',':
            out += "Comma";
            break;
        case ':':
            out += "Colon";
            break;
        case '\t':
            out += "Tab";
            break;
        case '\r':
            out += "Cr";
            break;
        case '\n':
            out += "Lf";
            break;
        default:
            if (u < 0x80 && std::isalnum(u)) {
                out += c;
            } else {
                out += "_x";
                out += hex[u >> 4];
                out += hex[u & 15];
                out += '_';
            }
        }
    }
    return out.empty() ? std::string("Empty") : out;
}

// The name generator of a parameterised suite whose cases print themselves (PrintTo): the
// name is the printed case, so it reads well in `ctest -N` and never changes between listings.
struct PrintedName {
    template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
        return caseName(testing::PrintToString(info.param));
    }
};

// The same with every character of the printed case kept apart (see spelledName).
struct SpelledName {
    template <class T> std::string operator()(const testing::TestParamInfo<T>& info) const {
        return spelledName(testing::PrintToString(info.param));
    }
};

// A clock standing still in UTC (2025-09-05 19:20:00 unless told).
inline Clock fixedUtcClock(qint64 ms = 1757100000000LL) {
    return Clock::fixed(ms, QTimeZone::utc());
}

// Runs the event loop until `done` holds; false after `ms`.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

// Collects the console's lines while alive.
class ConsoleCapture {
  public:
    ConsoleCapture() {
        setConsoleSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~ConsoleCapture() { setConsoleSink({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

  private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A Services of its own: a fresh documents folder in a temporary directory (with the data
// folder made, unless told otherwise) and a clock standing still. Its end waits for the file
// work still queued, before the folder goes.
struct TempServices {
    explicit TempServices(Clock clock, bool withDataFolder = true) : services(dir.path(), std::move(clock)) {
        ensureApp();
        EXPECT_TRUE(dir.isValid());
        // A delete moves the file to the desktop's trash: this test's own, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data-home"))));
        if (withDataFolder) {
            EXPECT_TRUE(QDir().mkpath(services.files.folder()));
        }
    }

    QString documents() const { return dir.path(); }
    QString folder() const { return services.files.folder(); }
    QString pathOf(const QString& name) const { return services.files.pathOf(name); }

    QTemporaryDir dir; // before `services`, which is built on its path and must end first
    Services services;
};
