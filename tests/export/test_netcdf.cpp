// The NetCDF export read back with the NetCDF C library: every value and the time axis equal
// the CSV export of the same file, the CF attributes are there, and a failed export leaves
// nothing behind.
#include "subtitles/subtitle_test_util.h"

#include "export/export.h"
#include "export/netcdf_library.h"
#include "export/netcdf_table.h"
#include "netcdf_test_util.h"
#include "shell/version.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <netcdf.h>

#include <cmath>
#include <cstdlib>

using namespace subtest;
using namespace nctest;

namespace {
QString fixturePath(const QString& name) {
    return QStringLiteral(VESK_TEST_DATA_DIR "/") + name;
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

// The library is loaded on the first export. Without a usable one the export fails, says which
// library and why, and leaves nothing behind: neither the output nor its temporary file.
TEST(NetCdfExport, UnusableLibraryFailsAndWritesNothing) {
    ASSERT_TRUE(NetCdfLibrary::installed().usable()) << NetCdfLibrary::installed().error.toStdString();
    struct Case {
        const char* library;
        const char* why;
    };
    const Case cases[] = {
        {"libvesk-absent-netcdf.so.0", "cannot load the NetCDF library (libvesk-absent-netcdf.so.0): "},
        // One that loads but is not NetCDF's.
        {"libz.so.1", "the NetCDF library lacks nc_strerror (libz.so.1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        QTemporaryDir out;
        const QString output = QDir(out.path()).filePath(QStringLiteral("x.nc"));
        const NetCdfLibrary library = NetCdfLibrary::load(c.library);
        EXPECT_FALSE(library.usable());
        NetCdfTableWriter writer(output, NetCdfTableOptions{}, &library);
        EXPECT_FALSE(writer.open());
        EXPECT_TRUE(writer.error().startsWith(output + QStringLiteral(": ") + QString::fromLatin1(c.why)))
            << writer.error().toStdString();
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}
} // namespace
