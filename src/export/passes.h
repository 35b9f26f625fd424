#pragma once

#include "store/clock_log.h"

#include <QString>

#include <optional>
#include <vector>

// The passes of a profile: a probe lowered into a borehole, a well or the water and raised
// again goes down, rests at the bottom, comes up and rests at the surface. From the depth of
// a model 5 file each recording segment is split into such passes by the rate at which the
// depth changes.
//
// The rate at each sample is the least-squares slope of the depth over a window around it,
// after a median of five has removed single spikes. A sample is moving down or up when that
// rate is at least `minRate` either way, else still. Stretches shorter than `minDuration` are
// noise or a hesitation: the shortest of them joins its neighbours first (both, when they
// agree; else the longer one), until none is left; a moving stretch that, so joined, no longer
// gets anywhere (half of `minRate` from its first to its last sample) is still. A still
// stretch then becomes the bottom
// between a way down and a way up, the surface between a way up and a way down and at the
// ends of the segment (before going down, after coming up), and a pause on the way (between
// two stretches of the same direction) becomes part of it.

enum class PassKind { Down, Bottom, Up, Surface };

// "down", "bottom", "up", "surface".
const char* passKindName(PassKind kind);
// "下行", "底部", "上行", "水面".
QString passKindLabel(PassKind kind);

struct PassOptions {
    // Depth units (as the instrument records them, metres on the usual instruments) per second.
    double minRate = 0.04;
    qint64 minDurationMs = 20000;
    // The window of the rate's fit, centred on each sample.
    qint64 rateWindowMs = 15000;
};

struct Pass {
    qint64 number = 0;  // 1 = the file's first pass, counted through all its segments
    qint64 segment = 0; // the recording segment, as the file summary numbers them
    PassKind kind = PassKind::Surface;
    qint64 start = 0; // its first sample's time
    qint64 end = 0;   // where the next pass starts, or one sample interval after its last sample
    qint64 samples = 0;
    double startDepth = 0, endDepth = 0;
    double minDepth = 0, maxDepth = 0;
    // Depth per second from its first to its last sample; positive going down.
    double meanRate = 0;
};

// The passes of one segment's depth series (times ascending, one per sample; `intervalMs`
// between samples). Empty for an empty series. Numbers are left 0.
std::vector<Pass> detectPasses(const std::vector<qint64>& times, const std::vector<double>& depths,
                               qint64 intervalMs, const PassOptions& options = {});

struct PassList {
    bool ok = false;
    QString error;        // English, one line: the file cannot be read, or it records no depth
    bool noDepth = false; // the file is not of model 5
    std::vector<Pass> passes;
    qint64 segments = 0;                      // the file's recording segments
    std::vector<qint64> segmentsWithoutDepth; // segments with no depth reading that decodes
};

// The passes of every segment of the model 5 data file `path`, numbered through the file, on
// the instrument's clock (segments and passes follow the recorded times).
PassList filePasses(const QString& path, const PassOptions& options = {});

// The pass numbered `number`, or nullopt.
std::optional<Pass> findPass(const PassList& list, qint64 number);
