// The NetCDF export read back with the NetCDF C library: every value and the time axis equal
// the CSV export of the same file, the CF attributes are there, and a failed export leaves
// nothing behind.
#include "subtitles/subtitle_test_util.h"

#include "export/export.h"
#include "export/netcdf_table.h"
#include "shell/version.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <netcdf.h>

#include <cmath>
#include <cstdlib>

using namespace subtest;

namespace {
QString fixturePath(const QString& name) {
    return QStringLiteral(VESK_TEST_DATA_DIR "/") + name;
}

// A NetCDF file as the C library reads it.
class NcFile {
  public:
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
    std::vector<double> doubles(const char* name) const {
        std::vector<double> v(rows());
        if (!v.empty())
            nc_get_var_double(m_id, var(name), v.data());
        return v;
    }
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
    double number(int var, const char* attribute) const {
        double v = std::nan("");
        nc_get_att_double(m_id, var, attribute, &v);
        return v;
    }

  private:
    int m_id = -1;
    int m_status = NC_ENOTNC;
};

struct CsvTable {
    std::vector<std::string> columns; // without "time"
    std::vector<double> times;        // ms since the epoch
    std::vector<std::vector<std::string>> cells;
};

CsvTable parseCsv(const QByteArray& bytes) {
    CsvTable t;
    const QList<QByteArray> lines = bytes.split('\n');
    for (const QByteArray& c : lines.value(0).split(',').mid(1))
        t.columns.push_back(c.toStdString());
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split(',');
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
void expectSameTable(const QString& ncPath, const QByteArray& csv) {
    const CsvTable table = parseCsv(csv);
    const NcFile nc(ncPath);
    ASSERT_TRUE(nc.ok());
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
            const double expected = cell.empty() ? fill : std::strtod(cell.c_str(), nullptr);
            ASSERT_EQ(values[r], expected) << "row " << r << " cell '" << cell << "'";
        }
    }
}

QByteArray csvExport(const QString& path, ExportOptions options) {
    options.format = ExportFormat::Csv;
    options.utc = true;
    QByteArray bytes;
    const ExportResult r = exportDataFile(path, options, [&](std::string_view chunk) {
        bytes.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
        return true;
    });
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return bytes;
}

ExportResult netCdfExport(const QString& path, ExportOptions options, const QString& output) {
    options.format = ExportFormat::NetCdf;
    return exportDataFileTo(path, options, output);
}

class NetCdfMatchesCsv : public testing::TestWithParam<const char*> {};

TEST_P(NetCdfMatchesCsv, EveryValueAndTheTimeAxis) {
    Documents docs;
    const QString path = fixturePath(QString::fromLatin1(GetParam()));
    const QString output = docs.data(QStringLiteral("out.nc"));
    const ExportResult r = netCdfExport(path, ExportOptions{}, output);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    expectSameTable(output, csvExport(path, ExportOptions{}));
}
INSTANTIATE_TEST_SUITE_P(Fixtures, NetCdfMatchesCsv,
                         testing::Values("5000-5.txt", "7000-7.txt", "3000-3.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return caseName(info.param);
                         });

// More rows than a chunk, a segment chosen: the chunks join without a gap or a repeat.
TEST(NetCdfExport, ManyChunksOfOneSegment) {
    Documents docs;
    QByteArray file;
    const qint64 t0 = 1741564800000LL;
    QByteArray payload; // 100 gamma samples: 10 s of model 3
    for (int k = 0; k < 100; ++k) {
        const int g = (k * 37) % 65536;
        payload += static_cast<char>(g & 0xFF);
        payload += static_cast<char>(g >> 8);
    }
    const QByteArray line = ' ' + payload.toBase64() + '\n';
    for (qint64 r = 0; r < 1500; ++r) // 150,000 samples in segment 1
        file += QByteArray::number(t0 + r * 10000) + line;
    file += QByteArray::number(t0 + 86400000) + line; // segment 2
    const QString path = docs.data(QStringLiteral("42-3.txt"));
    writeFile(path, file);
    ExportOptions options;
    options.selection.segment = 1;
    const QString output = docs.data(QStringLiteral("seg.nc"));
    const ExportResult r = netCdfExport(path, options, output);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.counts.samples, 150000);
    expectSameTable(output, csvExport(path, options));
    const NcFile nc(output);
    EXPECT_EQ(nc.attributeType(NC_GLOBAL, "segment"), NC_INT);
    EXPECT_EQ(nc.number(NC_GLOBAL, "segment"), 1);
}

TEST(NetCdfExport, FollowsTheConventions) {
    Documents docs;
    const QString output = docs.data(QStringLiteral("x.nc"));
    ASSERT_TRUE(netCdfExport(fixturePath(QStringLiteral("7000-7.txt")), ExportOptions{}, output).ok);
    const NcFile nc(output);
    ASSERT_TRUE(nc.ok());
    EXPECT_EQ(nc.format(), NC_FORMAT_NETCDF4);
    EXPECT_TRUE(nc.unlimitedTime());
    EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions"), "CF-1.8");
    EXPECT_EQ(nc.text(NC_GLOBAL, "featureType"), "timeSeries");
    EXPECT_EQ(nc.text(NC_GLOBAL, "instrument_serial"), "7000");
    EXPECT_EQ(nc.number(NC_GLOBAL, "instrument_model"), 7);
    EXPECT_EQ(nc.text(NC_GLOBAL, "source_file"), "7000-7.txt");
    EXPECT_EQ(nc.text(NC_GLOBAL, "segment"), "all");
    EXPECT_EQ(nc.text(NC_GLOBAL, "software_version"), kVersion);
    EXPECT_EQ(nc.text("time", "units"), "milliseconds since 1970-01-01 00:00:00 UTC");
    EXPECT_EQ(nc.text("time", "calendar"), "standard");
    EXPECT_EQ(nc.text("time", "standard_name"), "time");
    EXPECT_EQ(nc.text("instrument", "cf_role"), "timeseries_id");
    for (const char* v : {"heading", "pitch", "roll"}) {
        EXPECT_EQ(nc.text(v, "long_name"), v);
        // No unit is invented for what the instrument does not state.
        EXPECT_EQ(nc.text(v, "units"), "<none>");
        EXPECT_EQ(nc.type(v), NC_DOUBLE);
    }
}

// A failed export leaves no file, not even its temporary one; an output that is a link is
// replaced, never written through.
TEST(NetCdfExport, FailureLeavesNothingAndLinksAreReplaced) {
    Documents docs;
    QTemporaryDir out;
    const QString output = QDir(out.path()).filePath(QStringLiteral("x.nc"));
    ExportOptions options;
    options.selection.segment = 9;
    const ExportResult missing = netCdfExport(fixturePath(QStringLiteral("5000-5.txt")), options, output);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("5000-5.txt: there is no segment 9 (the file has 2)"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());

    const QString victim = QDir(out.path()).filePath(QStringLiteral("victim"));
    writeFile(victim, "keep me");
    ASSERT_TRUE(QFile::link(victim, output));
    ASSERT_TRUE(netCdfExport(fixturePath(QStringLiteral("5000-5.txt")), ExportOptions{}, output).ok);
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(output).isSymLink());
    EXPECT_TRUE(NcFile(output).ok());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("victim"), QStringLiteral("x.nc")}));
}
} // namespace
