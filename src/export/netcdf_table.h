#pragma once

#include "export/export.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// A table of samples as a NetCDF-4 file that follows the CF-1.8 conventions, for the tools
// that analyse such data (netCDF4, xarray, ncview, Panoply, QGIS): a `time` coordinate in
// milliseconds since 1970-01-01 UTC along an unlimited dimension, and one variable per value
// column with its `long_name` and a `_FillValue` where a row has no reading.
//
// Rows are gathered into a buffer of a fixed number of rows and written a chunk at a time, so
// memory stays flat however long the table. The file is written under a temporary name beside
// the output and renamed over it only when it is complete; an abandoned writer removes it.

// Global attributes, written in the order given.
struct NetCdfAttribute {
    QString name;
    QString text; // a text attribute, unless `integer` is set
    std::optional<qint64> integer;
};

struct NetCdfTableOptions {
    std::vector<ValueColumn> columns;
    std::vector<NetCdfAttribute> attributes;
    // The identity of the one instrument of the table ("10001-5"), written as the scalar
    // `instrument` variable that CF's timeSeries features name; empty for a table of several.
    QString instrument;
    // Rows per write and per chunk of the file.
    std::size_t chunkRows = 1 << 16;
    // zlib level 0 (none) to 9, with the shuffle filter; the time axis and slowly changing
    // readings shrink several-fold at level 1 for little time.
    int deflateLevel = 1;
};

struct NetCdfLibrary;

class NetCdfTableWriter : public SampleSink {
  public:
    // Writes through `library`, or, when null, the installed NetCDF library, loaded by open().
    NetCdfTableWriter(const QString& outputPath, NetCdfTableOptions options,
                      const NetCdfLibrary* library = nullptr);
    // Closes and removes an unfinished file.
    ~NetCdfTableWriter() override;
    NetCdfTableWriter(const NetCdfTableWriter&) = delete;
    NetCdfTableWriter& operator=(const NetCdfTableWriter&) = delete;

    // Creates the file under its temporary name and defines its variables; false with error(),
    // also when the library cannot be loaded.
    bool open();
    // One row: the time and the columns' slots (kAbsentValue for none). False once writing failed.
    bool sample(qint64 time, const SlotValues& values) override;
    // Writes what is buffered, closes the file and renames it over the output; false with error().
    bool finish();
    // Closes and removes the temporary file (a failed export leaves nothing behind).
    void abandon();

    const QString& error() const { return m_error; }
    qint64 rows() const { return m_rows; }

  private:
    struct Nc;
    bool check(int status, const char* what);
    bool flush();

    QString m_output;
    QString m_temporary;
    NetCdfTableOptions m_options;
    const NetCdfLibrary* m_library;
    std::unique_ptr<Nc> m_nc;
    QString m_error;
    qint64 m_rows = 0; // rows written to the file
    std::vector<double> m_times;
    std::vector<std::vector<double>> m_doubles; // per column with decimals
    std::vector<std::vector<int>> m_integers;   // per column without
    std::size_t m_buffered = 0;
};

// "10001-5" and the serial, model and source attributes of a data file's name.
std::vector<NetCdfAttribute> netCdfFileAttributes(const QString& fileName);
