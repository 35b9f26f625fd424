/*
 * Turns a SubtitleLayout into ASS output: a header with its placeholders filled in and up to two
 * dialogue lines per item. The font size comes first, chosen or derived from the frame, and
 * subtitleGeometry scales margins, line step and outline from it. The value tables fix the order,
 * unit and label of each reading, and the field bits pick among them. The parsers turn command
 * line text into the layout's fields, frame size and clock offset.
 */
#include "subtitles/subtitle_layout.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "subtitles/ass_text.h"
#include "subtitles/generate.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
struct FieldName {
    const char* name;
    SubtitleField field;
};
constexpr FieldName kFieldNames[] = {
    {"time", FieldTime},   {"depth", FieldDepth}, {"speed", FieldSpeed}, {"heading", FieldHeading},
    {"pitch", FieldPitch}, {"roll", FieldRoll},   {"gamma", FieldGamma},
};

// One reading as it is shown: the slot is divided by `divisor` and printed with `decimals` places,
// so a depth slot of 1234500 appears as 1234.5. The English labels carry their own trailing space;
// the Chinese ones have none.
struct ValueFormat {
    SubtitleField field;
    int slot;
    double divisor;
    int decimals;
    const char* zh;
    const char* en;
};
// Table order is display order, whatever order the fields were chosen in.
constexpr ValueFormat kFirstLine[] = {
    {FieldDepth, SlotDepth, 1000, 1, "深度", "Depth "},
    {FieldSpeed, SlotSpeed, 1, 0, "速度", "Speed "},
};
constexpr ValueFormat kSecondLine[] = {
    {FieldHeading, SlotHeading, 100, 2, "方位", "Heading "},
    {FieldPitch, SlotPitch, 100, 2, "俯仰", "Pitch "},
    {FieldRoll, SlotRoll, 100, 2, "横滚", "Roll "},
    {FieldGamma, SlotGamma, 1, 0, "伽玛", "Gamma "},
};

constexpr int kBaseFontSize = 44;

// The floor of 1 keeps thin values visible: at font size 8 the shadow would otherwise round from
// 0.18 to 0.
int scaled(double value, double scale) {
    return std::max(1, static_cast<int>(std::lround(value * scale)));
}

// Absence is tested first, since kAbsentValue would otherwise be printed as a number. Whole-number
// readings skip floating point; 24 characters hold any qint64 with its sign.
void appendValue(std::string& out, qint64 slot, const ValueFormat& format) {
    if (slot == kAbsentValue) {
        out += '#';
    } else if (format.divisor == 1) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, slot).ptr);
    } else {
        appendFixed(out, static_cast<double>(slot) / format.divisor, format.decimals);
    }
}

// Appends the line's parts, joined by one space; returns whether anything was appended.
template <std::size_t N>
bool appendParts(std::string& out, const SubtitleItem& item, const SubtitleLayout& layout,
                 const ValueFormat (&formats)[N], bool started) {
    // `started` says whether the line already holds text, such as the time, so that a space goes
    // between parts but not in front of the first. Depth 1234500 and speed 300 with Chinese labels
    // give "深度1234.5 速度300".
    for (const ValueFormat& format : formats) {
        if (!(layout.fields & format.field))
            continue;
        const qint64 slot = item.values[static_cast<std::size_t>(format.slot)];
        if (slot == kAbsentValue && layout.hideAbsent)
            continue;
        if (started)
            out += ' ';
        started = true;
        out += layout.labels == SubtitleLabels::Chinese ? format.zh : format.en;
        appendValue(out, slot, format);
    }
    return started;
}
} // namespace

int defaultSubtitleFontSize(int playWidth, int playHeight) {
    // The widest line the slots can give ("方位-359.99 俯仰-180.00 横滚-180.00 伽玛65535") is
    // about 18.3 font sizes wide in WenQuanYi Micro Hei: at 44 px per 1080 px of the shorter
    // side it takes three quarters of that side, so it fits across a portrait frame too.
    const int shorter = std::min(playWidth, playHeight);
    // Integer arithmetic rounds down: 1280x720 gives 44 * 720 / 1080 = 29. Very small frames stop
    // at 8.
    return std::max(8, kBaseFontSize * shorter / 1080);
}

int effectiveFontSize(const SubtitleLayout& layout) {
    return layout.fontSize > 0 ? layout.fontSize
                               : defaultSubtitleFontSize(layout.playWidth, layout.playHeight);
}

// Names are matched after trimming and lowercasing. Empty pieces are skipped and repeats merge in
// the bit mask, so "depth,,speed,depth" gives 2 | 4 = 6, while "," alone ends in the no-field
// error.
std::optional<unsigned> parseSubtitleFields(const QString& text, QString* error) {
    unsigned fields = 0;
    const QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toLower();
        const auto it = std::find_if(std::begin(kFieldNames), std::end(kFieldNames),
                                     [&](const FieldName& f) { return name == QLatin1String(f.name); });
        if (it == std::end(kFieldNames)) {
            *error = QStringLiteral("unknown field '%1'; the fields are "
                                    "time, depth, speed, heading, pitch, roll, gamma")
                         .arg(raw.trimmed());
            return std::nullopt;
        }
        fields |= it->field;
    }
    if (fields == 0) {
        *error =
            QStringLiteral("no field chosen; the fields are time, depth, speed, heading, pitch, roll, gamma");
        return std::nullopt;
    }
    return fields;
}

// Lowercasing first lets "1920X1080" through; "1920x1080x2" splits into three parts and is
// refused.
std::optional<std::pair<int, int>> parseFrameSize(const QString& text) {
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w < 16 || h < 16 || w > 16384 || h > 16384)
        return std::nullopt;
    return std::make_pair(w, h);
}

SubtitleGeometry subtitleGeometry(const SubtitleLayout& layout) {
    SubtitleGeometry g;
    g.fontSize = effectiveFontSize(layout);
    // Scaled by font size, not by frame, so a larger chosen font also spreads the lines. At 22 the
    // factor is 0.5: edge 20, line step 32, marginH 24, outline 2, and at the bottom the first
    // margin is 52 and the second 20.
    const double scale = static_cast<double>(g.fontSize) / kBaseFontSize;
    // At 44 px on 1920x1080 these are the fixed header's values: margins 48 and 40, lines 64
    // apart, outline 3, shadow 1.
    const int edge = scaled(40, scale);
    const int lineStep = scaled(64, scale);
    g.bottom = layout.position == SubtitlePosition::Bottom;
    // Bottom: the first line sits above the second; top: below it.
    g.marginFirst = g.bottom ? edge + lineStep : edge;
    g.marginSecond = g.bottom ? edge : edge + lineStep;
    g.marginH = scaled(48, scale);
    g.outline = scaled(3, scale);
    g.shadow = scaled(1, scale);
    return g;
}

QByteArray layoutAssHeader(const SubtitleLayout& layout, const std::function<void(const QString&)>& console) {
    QByteArray header = loadAssHeader(QString::fromLatin1(kLayoutHeaderResource), console);
    const SubtitleGeometry g = subtitleGeometry(layout);
    // Alignment 1 is bottom left and 7 top left, which decides the edge the vertical margins are
    // measured from. The values are plain numbers without braces, so no replacement can create
    // another key.
    const std::pair<const char*, int> values[] = {
        {"{PlayResX}", layout.playWidth}, {"{PlayResY}", layout.playHeight},
        {"{FontSize}", g.fontSize},       {"{Outline}", g.outline},
        {"{Shadow}", g.shadow},           {"{Alignment}", g.bottom ? 1 : 7},
        {"{MarginH}", g.marginH},         {"{MarginV0}", g.marginFirst},
        {"{MarginV1}", g.marginSecond},
    };
    for (const auto& [key, value] : values)
        header.replace(key, QByteArray::number(value));
    return header;
}

std::pair<std::size_t, std::size_t> appendLayoutDialogue(std::string& out, const std::string& times,
                                                         const SubtitleItem& item,
                                                         const SubtitleLayout& layout, LocalTimeText& local) {
    // The prefix is written before it is known whether any text follows; this offset lets the line
    // be cut off again.
    const std::size_t lineStart = out.size();
    out += "Dialogue: 0";
    out += times;
    out += ",Style0,,,,,,";
    const std::size_t textBegin = out.size();
    bool any = false;
    if (layout.fields & FieldTime) {
        // The item's time is never treated as absent, so with this field chosen the first line is
        // kept even when hideAbsent drops every reading.
        local.append(out, item.time);
        any = true;
    }
    any = appendParts(out, item, layout, kFirstLine, any);
    // Taken before the LF is added, so the range covers the text alone. Offsets, unlike pointers,
    // stay valid while the second line makes `out` grow.
    std::pair<std::size_t, std::size_t> text{textBegin, out.size()};
    if (any) {
        out += '\n';
    } else {
        out.resize(lineStart);
        text = {lineStart, lineStart};
    }

    const std::size_t secondStart = out.size();
    out += "Dialogue: 0";
    out += times;
    out += ",Style1,,,,,,";
    // Starts with false because the time goes on the first line only. The second line is cut off
    // independently, so either line can appear without the other.
    if (appendParts(out, item, layout, kSecondLine, false))
        out += '\n';
    else
        out.resize(secondStart);
    return text;
}

std::optional<qint64> parseOffsetSeconds(const QString& text) {
    return parseShiftText(text);
}
