/*
 * Writes a table of samples as a NetCDF-4 file with CF attributes. open() defines the whole file
 * under a temporary name beside the output, sample() collects rows and writes them a chunk at a
 * time, and finish() writes the rest, closes the file and renames it over the output. A failed
 * write, or destroying the writer before finish(), discards the temporary file and leaves the
 * output as it was. The library's lock is held from open() until the file is finished or
 * abandoned, so only one writer at a time is past that point.
 */
#include "export/netcdf_table.h"

#include "export/netcdf_library.h"

#include "subtitles/payload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace {
// The NetCDF library keeps global state and is not safe to call from two threads at once; the
// application runs exports on a thread pool, so every use goes through this lock.
std::mutex& netCdfLock() {
    static std::mutex lock;
    return lock;
}

// Times are stored as doubles holding whole milliseconds. A double is exact up to 2^53, far beyond
// any present date in milliseconds, so nothing is rounded.
constexpr const char* kTimeUnits = "milliseconds since 1970-01-01 00:00:00 UTC";

// The stored integer counts units of the last decimal: 12345 with 2 decimals gives 123.45. The
// clamp keeps the index inside the table.
double scaledValue(qint64 value, int decimals) {
    // Division is correctly rounded, so the double is the one the export's text parses to.
    static constexpr double kUnits[] = {1, 10, 100, 1000, 10000};
    return static_cast<double>(value) / kUnits[std::clamp(decimals, 0, 4)];
}
} // namespace

struct NetCdfTableWriter::Nc {
    // Taken when the object is made and released when it is destroyed. A std::mutex must be
    // unlocked by the thread that locked it, so a writer has to be opened and finished, abandoned
    // or destroyed on one thread.
    std::unique_lock<std::mutex> lock{netCdfLock()};
    // Stays -1 while no file is open in the library; abandon() and sample() go by this.
    int id = -1;
    int timeVar = -1;
    std::vector<int> vars; // per column
};

NetCdfTableWriter::NetCdfTableWriter(const QString& outputPath, NetCdfTableOptions options,
                                     const NetCdfLibrary* library)
    : m_output(outputPath), m_options(std::move(options)), m_library(library) {
    // A chunk needs at least one row, and the same number decides when sample() writes its buffer.
    m_options.chunkRows = std::max<std::size_t>(m_options.chunkRows, 1);
    // Both buffer lists have an entry for each column so that one index serves both; a column uses
    // only the one that fits its decimals.
    m_doubles.resize(m_options.columns.size());
    m_integers.resize(m_options.columns.size());
}

NetCdfTableWriter::~NetCdfTableWriter() {
    // Does nothing after a successful finish(), which has cleared both the file state and the
    // temporary name.
    abandon();
}

// Keeps the first error only, since later failures tend to follow from it. The message comes from
// the library, so this is called while the lock is held.
bool NetCdfTableWriter::check(int status, const char* what) {
    if (status == NC_NOERR)
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2: %3")
                      .arg(m_output, QLatin1String(what), QString::fromUtf8(m_library->nc_strerror(status)));
    return false;
}

bool NetCdfTableWriter::open() {
    // Without the library nothing is written, not even the temporary file.
    if (!m_library)
        m_library = &NetCdfLibrary::installed();
    if (!m_library->usable()) {
        m_error = QStringLiteral("%1: %2").arg(m_output, m_library->error);
        return false;
    }
    const NetCdfLibrary& lib = *m_library;
    // A fresh name beside the output, made with O_EXCL: the library then truncates a regular file
    // of our own and never follows a link that someone placed at a predictable name. Mode 0666
    // under the umask, as any file the user writes.
    const QFileInfo target(m_output);
    // For out.nc the candidates look like .out.nc.0012ab3f, with eight hex digits. A name already
    // taken leads to another try; any other error would meet each candidate alike and ends the
    // search.
    for (int attempt = 0; attempt < 100 && m_temporary.isEmpty(); ++attempt) {
        const QString candidate = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_temporary = candidate;
        } else if (errno != EEXIST) {
            m_error = QStringLiteral("%1: %2").arg(m_output, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (m_temporary.isEmpty()) {
        m_error = QStringLiteral("%1: no free temporary name beside it").arg(m_output);
        return false;
    }

    // Waits here while another writer has a file open, because making the object takes the lock.
    m_nc = std::make_unique<Nc>();
    Nc& nc = *m_nc;
    const QByteArray path = QFile::encodeName(m_temporary);
    if (!check(lib.nc_create(path.constData(), NC_CLOBBER | NC_NETCDF4, &nc.id), "cannot create")) {
        // The library has no file to abort, so the id is put back to -1. The destructor then only
        // removes the temporary file and frees the lock.
        nc.id = -1;
        return false;
    }
    auto text = [&](int var, const char* name, const QByteArray& value) {
        return check(
            lib.nc_put_att_text(nc.id, var, name, static_cast<size_t>(value.size()), value.constData()),
            "cannot write an attribute");
    };

    // From here on ok carries the state through the definitions: once a step fails, the later ones
    // are skipped and the first error stands.
    bool ok = text(NC_GLOBAL, "Conventions", "CF-1.8") && text(NC_GLOBAL, "featureType", "timeSeries");
    for (const NetCdfAttribute& a : m_options.attributes) {
        if (!ok)
            break;
        const QByteArray name = a.name.toUtf8();
        // CF-1.8 knows no 64-bit integers: a number beyond int goes as text.
        const bool fits = a.integer && *a.integer >= std::numeric_limits<int>::min() &&
                          *a.integer <= std::numeric_limits<int>::max();
        // For example 3000000000 exceeds int and is written as the text of its digits, while 5 is
        // written as an integer.
        if (fits) {
            const int v = static_cast<int>(*a.integer);
            ok = check(lib.nc_put_att_int(nc.id, NC_GLOBAL, name.constData(), NC_INT, 1, &v),
                       "cannot write an attribute");
        } else if (a.integer) {
            ok = text(NC_GLOBAL, name.constData(), QByteArray::number(*a.integer));
        } else {
            ok = text(NC_GLOBAL, name.constData(), a.text.toUtf8());
        }
    }
    int timeDim = -1;
    // The length is unlimited because the number of rows is not known until the last sample has
    // come.
    ok = ok &&
         check(lib.nc_def_dim(nc.id, "time", NC_UNLIMITED, &timeDim), "cannot define the time dimension");
    const size_t chunk = m_options.chunkRows;
    // Rows arrive in time order and each write fills whole chunks, so a variable needs room for
    // a couple of chunks in the cache, not the library's default of many megabytes each.
    auto compress = [&](int var) {
        // With 4096 rows a chunk the cache is 65536 bytes, two chunks of doubles or four of ints.
        // The two ones passed for compression switch on the byte shuffle and deflate; a level of
        // zero or less leaves the data uncompressed, and one above 9 counts as 9.
        return check(lib.nc_def_var_chunking(nc.id, var, NC_CHUNKED, &chunk), "cannot set chunking") &&
               check(lib.nc_set_var_chunk_cache(nc.id, var, 2 * chunk * sizeof(double), 7, 1.0f),
                     "cannot size the chunk cache") &&
               (m_options.deflateLevel <= 0 ||
                check(lib.nc_def_var_deflate(nc.id, var, 1, 1, std::min(m_options.deflateLevel, 9)),
                      "cannot set compression"));
    };
    ok = ok &&
         check(lib.nc_def_var(nc.id, "time", NC_DOUBLE, 1, &timeDim, &nc.timeVar), "cannot define time") &&
         text(nc.timeVar, "standard_name", "time") && text(nc.timeVar, "long_name", "time") &&
         text(nc.timeVar, "units", kTimeUnits) && text(nc.timeVar, "calendar", "standard") &&
         text(nc.timeVar, "axis", "T") && compress(nc.timeVar);

    // CF's timeSeries features name their series in a variable with cf_role timeseries_id.
    const QByteArray id = m_options.instrument.toUtf8();
    int idVar = -1;
    // Without an instrument name idVar stays -1, and the coordinates attribute and the write of
    // the name below are skipped.
    if (ok && !id.isEmpty()) {
        int lengthDim = -1;
        // The dimension is the name's length in UTF-8 bytes, which is how many bytes
        // nc_put_var_text later reads from it.
        ok = check(lib.nc_def_dim(nc.id, "name_strlen", static_cast<size_t>(id.size()), &lengthDim),
                   "cannot define the instrument") &&
             check(lib.nc_def_var(nc.id, "instrument", NC_CHAR, 1, &lengthDim, &idVar),
                   "cannot define the instrument") &&
             text(idVar, "cf_role", "timeseries_id") &&
             text(idVar, "long_name", "instrument serial and model, as the data file is named");
    }
    for (const ValueColumn& c : m_options.columns) {
        if (!ok)
            break;
        int var = -1;
        const bool integral = c.decimals == 0;
        ok = check(lib.nc_def_var(nc.id, c.name, integral ? NC_INT : NC_DOUBLE, 1, &timeDim, &var),
                   "cannot define a variable") &&
             text(var, "long_name", c.name) && compress(var);
        if (ok && integral) {
            // sample() stores the same constant for an absent value, so readers see a gap and not
            // a number. The two places have to stay in step, here and for the doubles below.
            const int fill = NC_FILL_INT;
            ok = check(lib.nc_def_var_fill(nc.id, var, 0, &fill), "cannot set a fill value");
        } else if (ok) {
            const double fill = NC_FILL_DOUBLE;
            ok = check(lib.nc_def_var_fill(nc.id, var, 0, &fill), "cannot set a fill value");
        }
        // The instruments do not state units; the decoding's resolution is all that is known.
        if (ok && !integral) {
            // One unit of the last decimal, written out: 2 decimals give 0.01.
            const QByteArray resolution = QByteArray::number(scaledValue(1, c.decimals), 'f', c.decimals);
            ok = text(var, "comment",
                      "as the instrument records it, to " + resolution + "; the instrument states no unit");
        }
        if (ok && idVar >= 0)
            ok = text(var, "coordinates", "instrument");
        // Added in the order of the columns, so flush() can use one index for the column, its
        // buffer and its variable.
        nc.vars.push_back(var);
    }
    // Definitions end here, and data may be written only afterwards; that is why the instrument's
    // name is put after this call.
    ok = ok && check(lib.nc_enddef(nc.id), "cannot define the file") &&
         (idVar < 0 ||
          check(lib.nc_put_var_text(nc.id, idVar, id.constData()), "cannot write the instrument"));
    if (!ok) {
        abandon();
        return false;
    }
    // flush() clears the buffers but keeps their capacity, so they are allocated once for the
    // whole export.
    m_times.reserve(chunk);
    for (size_t c = 0; c < m_options.columns.size(); ++c) {
        if (m_options.columns[c].decimals == 0)
            m_integers[c].reserve(chunk);
        else
            m_doubles[c].reserve(chunk);
    }
    return true;
}

bool NetCdfTableWriter::sample(qint64 time, const SlotValues& values) {
    // Refuses rows before open(), after finish() and after a failed write, which has abandoned the
    // file.
    if (!m_nc || m_nc->id < 0)
        return false;
    m_times.push_back(static_cast<double>(time));
    for (size_t c = 0; c < m_options.columns.size(); ++c) {
        const ValueColumn& column = m_options.columns[c];
        const qint64 v = values[column.slot];
        // Each column gets an entry for each row, absent or not; otherwise the buffers would drift
        // apart from the times.
        if (column.decimals == 0)
            m_integers[c].push_back(v == kAbsentValue ? NC_FILL_INT : static_cast<int>(v));
        else
            m_doubles[c].push_back(v == kAbsentValue ? NC_FILL_DOUBLE : scaledValue(v, column.decimals));
    }
    ++m_buffered;
    // With chunkRows 3 the third row triggers the write. A false result means that this write
    // failed, not that the single row was bad.
    return m_buffered < m_options.chunkRows || flush();
}

bool NetCdfTableWriter::flush() {
    if (m_buffered == 0)
        return true;
    Nc& nc = *m_nc;
    const NetCdfLibrary& lib = *m_library;
    // Starts after the rows already in the file. Full buffers begin at multiples of the chunk
    // size, so each fills exactly one chunk, and only the last write from finish() may be shorter.
    const size_t start = static_cast<size_t>(m_rows), count = m_buffered;
    bool ok =
        check(lib.nc_put_vara_double(nc.id, nc.timeVar, &start, &count, m_times.data()), "cannot write");
    for (size_t c = 0; ok && c < m_options.columns.size(); ++c) {
        ok = m_options.columns[c].decimals == 0
                 ? check(lib.nc_put_vara_int(nc.id, nc.vars[c], &start, &count, m_integers[c].data()),
                         "cannot write")
                 : check(lib.nc_put_vara_double(nc.id, nc.vars[c], &start, &count, m_doubles[c].data()),
                         "cannot write");
    }
    m_times.clear();
    for (auto& v : m_doubles)
        v.clear();
    for (auto& v : m_integers)
        v.clear();
    m_buffered = 0;
    if (!ok) {
        // Frees the state that nc refers to, so nc must not be used after this.
        abandon();
        return false;
    }
    // Advanced only once the time and all the columns are written, so the next write starts behind
    // complete rows.
    m_rows += static_cast<qint64>(count);
    return true;
}

bool NetCdfTableWriter::finish() {
    if (!m_nc || m_nc->id < 0)
        return false;
    if (!flush())
        return false;
    const int status = m_library->nc_close(m_nc->id);
    // The id is given up whether or not closing worked, so that abandon() does not abort a file
    // that was already handed to nc_close.
    m_nc->id = -1;
    if (!check(status, "cannot close")) {
        abandon();
        return false;
    }
    // Renaming does not use the library, so the lock is released first and a waiting writer can go
    // on.
    m_nc.reset();
    // rename(2) replaces the output in one step, and a link at the output is replaced, not
    // followed.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_output).constData()) !=
        0) {
        m_error = QStringLiteral("%1: cannot replace it: %2")
                      .arg(m_output, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(m_temporary);
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    return true;
}

// May be called repeatedly and at any stage, as each step first checks that there is something to
// undo. The abort comes before the reset because it needs the lock that the reset releases.
void NetCdfTableWriter::abandon() {
    if (m_nc && m_nc->id >= 0)
        m_library->nc_abort(m_nc->id);
    m_nc.reset();
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
}

// For 10001-5.txt the serial is 10001, the part before the first hyphen; a name without a hyphen
// gives its whole stem. The model is added only when the name yields one without an error.
std::vector<NetCdfAttribute> netCdfFileAttributes(const QString& fileName) {
    std::vector<NetCdfAttribute> attributes;
    QString stem = fileName;
    if (stem.endsWith(QLatin1String(".txt")))
        stem.chop(4);
    const QStringList pieces = stem.split(QLatin1Char('-'));
    attributes.push_back({QStringLiteral("instrument_serial"), pieces.value(0), std::nullopt});
    const ModelFromName model = modelFromFileName(fileName);
    // The text stays empty because open() writes the integer whenever one is set.
    if (model.named && model.error.isEmpty())
        attributes.push_back({QStringLiteral("instrument_model"), QString(), model.model});
    attributes.push_back({QStringLiteral("source_file"), fileName, std::nullopt});
    return attributes;
}
