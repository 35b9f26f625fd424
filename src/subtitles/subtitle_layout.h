#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

struct SubtitleItem;
class LocalTimeText;

// How the subtitle lines are laid out over a video: the frame they are drawn for, which values
// appear, in which language, how large and where. Only an explicit layout changes the output:
// without one the writer keeps the fixed header asset and the fixed lines.

// The values a line can show; the first line holds time, depth and speed, the second heading,
// pitch, roll and gamma, always in this order.
enum SubtitleField : unsigned {
    FieldTime = 1u << 0,
    FieldDepth = 1u << 1,
    FieldSpeed = 1u << 2,
    FieldHeading = 1u << 3,
    FieldPitch = 1u << 4,
    FieldRoll = 1u << 5,
    FieldGamma = 1u << 6,
};
inline constexpr unsigned kAllSubtitleFields = (1u << 7) - 1;

enum class SubtitleLabels { Chinese, English };
enum class SubtitlePosition { Bottom, Top };

struct SubtitleLayout {
    int playWidth = 1920;
    int playHeight = 1080;
    unsigned fields = kAllSubtitleFields;
    SubtitleLabels labels = SubtitleLabels::Chinese;
    int fontSize = 0; // 0: the default for the frame, defaultSubtitleFontSize
    SubtitlePosition position = SubtitlePosition::Bottom;
    // An absent reading leaves out its label and value instead of showing "#".
    bool hideAbsent = false;

    bool operator==(const SubtitleLayout&) const = default;
};

// The font size a frame gets when none is chosen: 44 on 1920x1080 and 1080x1920, scaled with
// the shorter side.
int defaultSubtitleFontSize(int playWidth, int playHeight);
int effectiveFontSize(const SubtitleLayout& layout);

// "depth,speed,time" -> the field bits; nullopt with a one-line `error` for an unknown name or
// an empty list. The names: time, depth, speed, heading, pitch, roll, gamma.
std::optional<unsigned> parseSubtitleFields(const QString& text, QString* error);
// A clock offset as every command line takes it (parseShiftText): "-2.5", "-8h", "1h30m",
// "-00:00:03.2" -> ms.
std::optional<qint64> parseOffsetSeconds(const QString& text);
// "1080x1920" -> {1080, 1920}; each side 16 to 16384.
std::optional<std::pair<int, int>> parseFrameSize(const QString& text);

// How the two lines are drawn on the layout's frame, in its pixels: the styles' values in the
// header, which a view that draws the lines itself follows too. Both lines start at marginH
// from the left; bottom: each line's foot stands its margin above the frame's foot (the first
// above the second), top: each line's head its margin below the frame's head.
struct SubtitleGeometry {
    int fontSize = 0;
    int outline = 0;
    int shadow = 0;
    int marginH = 0;
    int marginFirst = 0;
    int marginSecond = 0;
    bool bottom = true;
};
SubtitleGeometry subtitleGeometry(const SubtitleLayout& layout);

inline constexpr const char* kLayoutHeaderResource = ":/assets/header_layout.ass";
// The parameterised header asset with the layout's resolution, font size, margins and
// alignment filled in. On a load failure the fallback of loadAssHeader, the error to `console`.
QByteArray layoutAssHeader(const SubtitleLayout& layout, const std::function<void(const QString&)>& console);

// Appends the item's dialogue lines under `layout` (a line with nothing to show is left out),
// each ending with LF; `times` is ",START,END". Returns where the first line's text lies in
// `out` (an empty range when that line is left out).
std::pair<std::size_t, std::size_t> appendLayoutDialogue(std::string& out, const std::string& times,
                                                         const SubtitleItem& item,
                                                         const SubtitleLayout& layout, LocalTimeText& local);

// Whether the layout's text needs a CJK font to be drawn.
inline bool needsCjkFont(const SubtitleLayout& layout) {
    return layout.labels == SubtitleLabels::Chinese &&
           (layout.fields & (kAllSubtitleFields & ~unsigned{FieldTime})) != 0;
}
