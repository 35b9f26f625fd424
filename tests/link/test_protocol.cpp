#include "link/protocol.h"
#include "link_page_access.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// ---- numbers ----

TEST(Numbers, DecimalIsStrictApartFromSurroundingWhiteSpace) {
    EXPECT_EQ(decimalWord(u"42"), 42);
    EXPECT_EQ(decimalWord(u" -7\n"), -7);
    EXPECT_EQ(decimalWord(u"+5"), 5);
    EXPECT_EQ(decimalWord(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(decimalWord(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char16_t* bad :
         {u"", u" ", u"-", u"12a", u"1 2", u"0x10", u"9223372036854775808", u"1.0", u"١"})
        EXPECT_THROW(decimalWord(bad), ProtocolError) << QString::fromUtf16(bad).toStdString();
}

TEST(Numbers, HexTakesEitherCaseAndNoSign) {
    EXPECT_EQ(hexWord(u"ff"), 255u);
    EXPECT_EQ(hexWord(u"FF"), 255u);
    EXPECT_EQ(hexWord(u" 1a2B "), 0x1a2bu);
    EXPECT_EQ(hexWord(u"ffffffffffffffff"), std::numeric_limits<quint64>::max());
    for (const char16_t* bad : {u"", u"-1", u"+1", u"0x1", u"g", u"1 2", u"10000000000000000"})
        EXPECT_THROW(hexWord(bad), ProtocolError) << QString::fromUtf16(bad).toStdString();
}

// ---- live lines ----

struct LiveCase {
    const char* line;
    const char* rawText;
    const char* readout; // nullptr: the line fails and the old readout stays
};

void PrintTo(const LiveCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class LiveLines : public testing::TestWithParam<LiveCase> {};

TEST_P(LiveLines, DecodeByPayloadLength) {
    const LiveCase& c = GetParam();
    TempServices env(fixedUtcClock());
    MyHomePageState s(env.services);
    s.device.readout = QStringLiteral("old");
    const QString line = QString::fromUtf8(c.line);
    if (c.readout) {
        s.parseMessage(line);
        EXPECT_EQ(s.device.readout, QString::fromUtf8(c.readout));
    } else {
        EXPECT_THROW(s.parseMessage(line), std::exception);
        EXPECT_EQ(s.device.readout, QStringLiteral("old"));
    }
    // The raw payload is assigned first, failure or not.
    EXPECT_EQ(s.device.rawText, QString::fromUtf8(c.rawText));
    EXPECT_EQ(s.talk.lineCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, LiveLines,
    testing::Values(
        LiveCase{"~ 04 00", "04 00", "1024"}, LiveCase{"~ 0 4 0 0", "0 4 0 0", "1024"},
        LiveCase{"~xffFF", "ffFF", "65535"},
        LiveCase{"~ 00000064 000A", "00000064 000A", "深度 100.000     速度 10"},
        LiveCase{"~ 077FFFFF 0000", "077FFFFF 0000", "深度 1048575.875     速度 0"},
        LiveCase{"~ 00FFFFFF ffff", "00FFFFFF ffff", "深度 -1.000     速度 65535"},
        LiveCase{"~ 07FFFFFF 0001", "07FFFFFF 0001", "深度 -0.125     速度 1"},
        LiveCase{"~ FF000100 0002", "FF000100 0002", "深度 1.000     速度 2"},
        // 1/16 and -1/16 are exact ties at three decimals: away from zero.
        LiveCase{"~ 0f000001 000a", "0f000001 000a", "深度 0.063     速度 10"},
        LiveCase{"~ 0FFFFFFF 000A", "0FFFFFFF 000A", "深度 -0.063     速度 10"},
        LiveCase{"~ 63000D3F 0100", "63000D3F 0100", "深度 33.910     速度 256"},
        LiveCase{"~ 001234 100050 012000", "001234 100050 012000", "俯仰12.34 横滚-0.50 航向120.00"},
        LiveCase{"~ 000000 100005 x35999", "000000 100005 x35999", "俯仰0.00 横滚-0.05 航向-359.99"},
        LiveCase{"~ 001234100050012000tail", "001234100050012000tail", "俯仰12.34 横滚-0.50 航向120.00"},
        LiveCase{"~ 12345", "12345", nullptr}, LiveCase{"~ 04G0", "04G0", nullptr},
        LiveCase{"~ 0000006X 000A", "0000006X 000A", nullptr},
        LiveCase{"~ 00123410005001200", "00123410005001200", nullptr}, LiveCase{"~", "", nullptr}),
    PrintedName());

// ---- status lines ----

struct StatusCase {
    qint64 serial; // device.serialNumber before the line
    const char* line;
    qint64 time, writeIndex, recording, live; // afterwards
    bool fails;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    // Blanks are what some cases are about: name them.
    QString line = QString::fromUtf8(c.line);
    line.replace(QLatin1String("  "), QLatin1String(" DoubleSpace "))
        .replace(QLatin1Char('\t'), QLatin1String(" Tab"));
    *os << "serial " << c.serial << " \"" << line.toStdString() << '"';
}

class StatusLines : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLines, CountOnlyForTheSelectedSerial) {
    const StatusCase& c = GetParam();
    TempServices env(fixedUtcClock());
    MyHomePageState s(env.services);
    s.device.serialNumber = c.serial;
    s.device.deviceTime = 1;
    s.device.writeIndex = 2;
    s.device.recording = 3;
    s.device.liveOutput = 4;
    const QString line = QString::fromUtf8(c.line);
    if (c.fails)
        EXPECT_THROW(s.parseMessage(line), std::exception);
    else
        EXPECT_NO_THROW(s.parseMessage(line));
    EXPECT_EQ(s.device.deviceTime, c.time);
    EXPECT_EQ(s.device.writeIndex, c.writeIndex);
    EXPECT_EQ(s.device.recording, c.recording);
    EXPECT_EQ(s.device.liveOutput, c.live);
    EXPECT_EQ(s.talk.lineCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLines,
    testing::Values(StatusCase{123, "^STAT 123 1757000000000 42 1 0", 1757000000000, 42, 1, 0, false},
                    StatusCase{123, "^ 123 10 20 30 40 more words", 10, 20, 30, 40, false},
                    StatusCase{123, "^STAT 123 10 20 30 40\t", 10, 20, 30, 40, false},
                    // Another instrument's serial, and any serial before an info reply set one.
                    StatusCase{123, "^STAT 124 10 20 30 40", 1, 2, 3, 4, false},
                    StatusCase{0, "^STAT 123 10 20 30 40", 1, 2, 3, 4, false},
                    // Failures keep what was assigned before them.
                    StatusCase{123, "^STAT 123 10 x 30 40", 10, 2, 3, 4, true},
                    StatusCase{123, "^STAT 123 10 20", 10, 20, 3, 4, true},
                    StatusCase{123, "^STAT  123 10 20 30 40", 1, 2, 3, 4, true},
                    StatusCase{123, "^STAT", 1, 2, 3, 4, true}),
    PrintedName());

// ---- lines of the reply to "get" ----

struct RecordCase {
    const char* line;
    qint64 index, time; // when the line has them
    const char* payload;
    const char* error; // the failure's text, nullptr for none
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class RecordReplies : public testing::TestWithParam<RecordCase> {};

// Index and time come first; the payload is asked for apart, so a line that needs none (past
// the download's stop) does not fail for lacking it.
TEST_P(RecordReplies, IndexAndTimeThenThePayloadApart) {
    const RecordCase& c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    const QList<QStringView> words = LineProtocol::recordWords(line);
    try {
        const RecordReply reply = LineProtocol::recordReply(words);
        EXPECT_EQ(reply.index, c.index);
        EXPECT_EQ(reply.time, c.time);
        EXPECT_EQ(LineProtocol::recordPayload(words).toString(), QString::fromUtf8(c.payload));
        EXPECT_EQ(c.error, nullptr);
    } catch (const ProtocolError& e) {
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordReplies,
    testing::Values(RecordCase{"1f 199155c6200 0 AAA=", 31, 0x199155c6200, "AAA=", nullptr},
                    RecordCase{"A 199155C71A0 2 AAQ= 17 more", 10, 0x199155C71A0, "AAQ=", nullptr},
                    RecordCase{"2e 199155c6200 4", 0x2e, 0x199155c6200, "",
                               "record line of 3 words has no word 4"},
                    RecordCase{"2e", 0, 0, "", "record line of 1 words has no word 2"},
                    RecordCase{"2g 1991 4 AAAAAA==", 0, 0, "", "not a hexadecimal number \"2g\""},
                    RecordCase{"2e -5 4 AAAAAA==", 0, 0, "", "not a hexadecimal number \"-5\""},
                    RecordCase{"2e 8000000000000000 4 AAAAAA==", 0, 0, "",
                               "hexadecimal number out of range: \"8000000000000000\""},
                    RecordCase{" ", 0, 0, "", "not a hexadecimal number \"\""}),
    PrintedName());

// ---- response framing ----

class Framing : public testing::Test {
  protected:
    // As the worker hands them over: the lines of one read in one message, each handled as if
    // it had come alone (a line that fails does not stop the ones after it).
    void feed(const QStringList& lines) { LinkTestAccess::message(s, PortMessage::ofLines(lines)); }
    TempServices env{fixedUtcClock()};
    MyHomePageState s{env.services};
};

TEST_F(Framing, InfoReplyIgnoresStrayLinesInsideTheBlock) {
    s.talk.command = QStringLiteral("info");
    feed({"OK", "~ 04 00", "VESK 2.3.1 2025-08-30 77 4096 5", "^STAT 9 1 2 3 4", "# note", ""});
    EXPECT_EQ(s.device.firmwareVersion, QStringLiteral("2.3.1"));
    EXPECT_EQ(s.device.buildDate, QStringLiteral("2025-08-30"));
    EXPECT_EQ(s.device.serialNumber, 77);
    EXPECT_EQ(s.device.capacity, 4096);
    EXPECT_EQ(s.device.model, 5);
    EXPECT_EQ(s.device.readout, QStringLiteral("1024"));
    EXPECT_EQ(s.device.deviceTime, 0); // serial 9 was not this instrument's
    EXPECT_EQ(s.talk.lineCount, 0);
    EXPECT_EQ(s.talk.response, QString());
    EXPECT_FALSE(s.talk.ok);
    EXPECT_EQ(s.talk.command, QStringLiteral("info"));
    EXPECT_EQ(s.logLines, (QStringList{"", "# note", "^STAT 9 1 2 3 4", "VESK 2.3.1 2025-08-30 77 4096 5",
                                       "~ 04 00", "OK"}));
}

TEST_F(Framing, BodyKeepsLinesAndSplitsInfoAtSingleSpacesOnly) {
    s.talk.command = QStringLiteral("info");
    feed({"OK", "w0 fw", "bd 12  7 extra", "OK not first", ""});
    // Body "w0 fw\nbd 12  7 extra\nOK not first\n": line feeds are no separators, and the
    // two spaces give an empty word 3, which fails as a serial number.
    EXPECT_EQ(s.device.firmwareVersion, QStringLiteral("fw\nbd"));
    EXPECT_EQ(s.device.buildDate, QStringLiteral("12"));
    EXPECT_EQ(s.device.serialNumber, 0);
    EXPECT_EQ(s.talk.lineCount, 0);
}

TEST_F(Framing, EmptyFirstLineStartsADroppedBlock) {
    s.talk.command = QStringLiteral("info");
    feed({"", "VESK a b 1 2 3", ""});
    EXPECT_EQ(s.device, DeviceClass{});
    EXPECT_EQ(s.talk.lineCount, 0);
    // A second empty line after a block is the first line of the next one.
    feed({"OK", "VESK a b 1 2 3", "", ""});
    EXPECT_EQ(s.device.model, 3);
    EXPECT_EQ(s.talk.lineCount, 1);
    EXPECT_FALSE(s.talk.ok);
    feed({"VESK c d 4 5 6", ""});
    EXPECT_EQ(s.device.model, 3); // that block was not OK
}

TEST_F(Framing, BlockWithoutNewCommandIsDispatchedAgain) {
    s.talk.command = QStringLiteral("info");
    feed({"OK", "VESK a b 1 2 3", ""});
    EXPECT_EQ(s.device.serialNumber, 1);
    feed({"OK", "VESK c d 4 5 6", ""});
    EXPECT_EQ(s.device.serialNumber, 4);
    EXPECT_EQ(s.device.firmwareVersion, QStringLiteral("c"));
    EXPECT_EQ(s.talk.command, QStringLiteral("info"));
}

TEST_F(Framing, OnlyOkBlocksOfInfoFillTheRecord) {
    const std::vector<std::pair<QString, QString>> cases{
        // An "info" block whose first line does not begin with "OK", though it may hold it.
        {"info", "ERR busy"},
        {"info", "NOK"},
        {"info", "ERR not OK"},
        {"info", " OK"},
        {"info", "ok"},
        // An OK block of another command.
        {"stop", "OK"},
        {"start 1 2 3", "OK"},
        {"set 100 0 0", "OK"},
        {"cancel", "OK"},
        {"info ", "OK"},
        {"", "OK"}};
    for (const auto& [command, first] : cases) {
        MyHomePageState fresh(env.services);
        fresh.talk.command = command;
        for (const QString& l : {first, QStringLiteral("VESK a b 1 2 3"), QString()})
            LinkTestAccess::line(fresh, l);
        EXPECT_EQ(fresh.device, DeviceClass{}) << command.toStdString() << " / " << first.toStdString();
        EXPECT_EQ(fresh.talk.lineCount, 0);
    }
}

TEST_F(Framing, FailureEndsTheLineUnloggedAndStillResetsTheFraming) {
    s.talk.command = QStringLiteral("info");
    feed({"OK", "single", "", "# after"});
    EXPECT_EQ(s.device, DeviceClass{});
    EXPECT_EQ(s.talk.lineCount, 0);
    EXPECT_EQ(s.talk.response, QString());
    EXPECT_FALSE(s.talk.ok);
    // The failing empty line is not logged; the line after it in the same read is.
    EXPECT_EQ(s.logLines, (QStringList{"# after", "single", "OK"}));

    // Fields before the failing word keep their new values.
    feed({"OK", "VESK fw bd notanumber 10 5", ""});
    EXPECT_EQ(s.device.firmwareVersion, QStringLiteral("fw"));
    EXPECT_EQ(s.device.buildDate, QStringLiteral("bd"));
    EXPECT_EQ(s.device.serialNumber, 0);
    EXPECT_EQ(s.device.model, 0);
    EXPECT_EQ(s.talk.lineCount, 0);

    // A failing live line: its raw text is kept, the line is not logged, framing untouched.
    feed({"OK", "~ 123"});
    EXPECT_EQ(s.device.rawText, QStringLiteral("123"));
    EXPECT_EQ(s.talk.lineCount, 1);
    EXPECT_EQ(s.logLines.first(), QStringLiteral("OK"));
}

} // namespace
