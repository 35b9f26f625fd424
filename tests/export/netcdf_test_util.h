#pragma once

// Reading a NetCDF file back with the NetCDF C library, and comparing it with a CSV export.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <netcdf.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace nctest {

// A NetCDF file as the C library reads it.
class NcFile {
  public:
    // A failed open is only remembered; ok() reports it, and the destructor then has nothing to
    // close.
    explicit NcFile(const QString& path) {
        m_status = nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &m_id);
    }
    ~NcFile() {
        if (m_status == NC_NOERR)
            nc_close(m_id);
    }
    bool ok() const { return m_status == NC_NOERR; }
    int format() const {
        int f = 0;
        nc_inq_format(m_id, &f);
        return f;
    }
    int var(const char* name) const {
        int id = -1;
        return nc_inq_varid(m_id, name, &id) == NC_NOERR ? id : -1;
    }
    size_t rows() const {
        int dim = -1;
        size_t n = 0;
        if (nc_inq_dimid(m_id, "time", &dim) == NC_NOERR)
            nc_inq_dimlen(m_id, dim, &n);
        return n;
    }
    // The two start values differ, so failed lookups don't match. A file with no unlimited
    // dimension reports -1, which is why dim must also be at least 0.
    bool unlimitedTime() const {
        int dim = -1, unlimited = -2;
        nc_inq_dimid(m_id, "time", &dim);
        nc_inq_unlimdim(m_id, &unlimited);
        return dim >= 0 && dim == unlimited;
    }
    nc_type type(const char* name) const {
        nc_type t = NC_NAT;
        nc_inq_vartype(m_id, var(name), &t);
        return t;
    }
    // The buffer has one element per time step, so the variable must have time as its only
    // dimension. The library converts integers to double, which holds every 32-bit value exactly.
    std::vector<double> doubles(const char* name) const {
        std::vector<double> v(rows());
        if (!v.empty())
            nc_get_var_double(m_id, var(name), v.data());
        return v;
    }
    // The length is asked for first because the library adds no terminating zero. Pass NC_GLOBAL
    // as var for an attribute of the file itself.
    std::string text(int var, const char* attribute) const {
        size_t n = 0;
        if (nc_inq_attlen(m_id, var, attribute, &n) != NC_NOERR)
            return "<none>";
        std::string s(n, '\0');
        nc_get_att_text(m_id, var, attribute, s.data());
        return s;
    }
    std::string text(const char* variable, const char* attribute) const {
        return text(var(variable), attribute);
    }
    nc_type attributeType(int var, const char* attribute) const {
        nc_type t = NC_NAT;
        nc_inq_atttype(m_id, var, attribute, &t);
        return t;
    }
    // NaN equals nothing, so a missing attribute fails an equality check.
    double number(int var, const char* attribute) const {
        double v = std::nan("");
        nc_get_att_double(m_id, var, attribute, &v);
        return v;
    }

  private:
    int m_id = -1;
    int m_status = NC_ENOTNC;
};

// times[r] belongs to cells[r], and cells[r][c] to columns[c].
struct CsvTable {
    std::vector<std::string> columns; // without "time"
    std::vector<double> times;        // ms since the epoch
    std::vector<std::vector<std::string>> cells;
};

// Splits at each comma, with no quoting, and skips the empty piece after the last newline.
inline CsvTable parseCsv(const QByteArray& bytes) {
    CsvTable t;
    const QList<QByteArray> lines = bytes.split('\n');
    for (const QByteArray& c : lines.value(0).split(',').mid(1))
        t.columns.push_back(c.toStdString());
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split(',');
        // An offset in the text is honoured: 2025-09-01T20:00:00.000+08:00 gives 1756728000000. An
        // unreadable time becomes NaN and so fails the comparison.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(cells[0]), Qt::ISODateWithMs);
        t.times.push_back(when.isValid() ? static_cast<double>(when.toMSecsSinceEpoch()) : std::nan(""));
        std::vector<std::string> row;
        for (const QByteArray& cell : cells.mid(1))
            row.push_back(cell.toStdString());
        t.cells.push_back(row);
    }
    return t;
}

// Every time and every value of the NetCDF file equals the CSV's: a cell's text parses to the
// very double (or integer) stored, an empty cell is the fill value.
inline void expectSameTable(const QString& ncPath, const QByteArray& csv) {
    const CsvTable table = parseCsv(csv);
    const NcFile nc(ncPath);
    ASSERT_TRUE(nc.ok());
    // Must stop here on a mismatch, as the loops below index the CSV rows by the file's row count.
    ASSERT_EQ(nc.rows(), table.times.size());
    EXPECT_EQ(nc.doubles("time"), table.times);
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const char* name = table.columns[c].c_str();
        SCOPED_TRACE(name);
        ASSERT_GE(nc.var(name), 0);
        const std::vector<double> values = nc.doubles(name);
        const bool integral = nc.type(name) == NC_INT;
        const double fill = integral ? NC_FILL_INT : NC_FILL_DOUBLE;
        EXPECT_EQ(nc.number(nc.var(name), "_FillValue"), fill);
        for (size_t r = 0; r < values.size(); ++r) {
            const std::string& cell = table.cells[r][c];
            // Exact equality is meant: strtod gives the double nearest to the text, so a cell
            // printed with too few digits fails.
            const double expected = cell.empty() ? fill : std::strtod(cell.c_str(), nullptr);
            ASSERT_EQ(values[r], expected) << "row " << r << " cell '" << cell << "'";
        }
    }
}

} // namespace nctest
