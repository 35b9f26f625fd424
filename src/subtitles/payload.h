#pragma once

#include "shell/block_reader.h"
#include "store/record_line.h"
#include "subtitles/generate.h"

#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Record payloads: a run of fixed-size samples, one sample interval apart, laid out per model.

// Fills the model's slots from `bytes` (at least layout.bytesRead of them). False when a model
// 7 group has a digit above 9 among its magnitude digits; `error` then says which.
bool decodeSample(const ModelLayout& layout, const unsigned char* bytes, SlotValues& values,
                  QString* error = nullptr);

// A sample is decoded only if from <= time < until: the range with one second either side.
struct SampleWindow {
    qint64 from;
    qint64 until;
    bool contains(qint64 t) const { return t >= from && t < until; }
};
SampleWindow sampleWindowFor(qint64 fromTime, qint64 toTime);

// The model named by a data file name: every ".txt" removed, split at "-", the second piece.
struct ModelFromName {
    bool named = false; // false: fewer than two pieces, the file is skipped silently
    qint64 model = 0;
    QString error; // the second piece did not parse (model 0)
};
ModelFromName modelFromFileName(const QString& name);

enum class ReadOutcome { Complete, Failed, Stopped };

struct DataFileHooks {
    // Each in-window sample, in file order.
    std::function<void(qint64 time, const SlotValues& values)> sample;
    // Each record line after its time field parsed, with the bytes of the file read so far;
    // returning false stops the reading (ReadOutcome::Stopped).
    std::function<bool(std::string_view timeField, qint64 bytesRead)> line;
};

// Reads one data file completely: every record line's time is parsed and its payload checked
// as strict Base64, and each sample inside `window` is decoded. On the first failure the
// reading ends with ReadOutcome::Failed and `error` (prefixed with `displayName`); the caller
// then drops whatever the file delivered.
ReadOutcome readDataFile(const QString& path, const QString& displayName, const ModelLayout& layout,
                         SampleWindow window, const DataFileHooks& hooks, QString* error,
                         std::size_t blockSize = kDataBlockSize);

// The samples of one data file one at a time, as readDataFile decodes them (same lines, same
// window), for a reader that merges several files in time order without holding them. Reads
// up to `limitBytes` of the file (what an earlier readDataFile found complete; -1: all of it).
// A failure ends the stream; error() then says why.
class DataFileSampleStream {
  public:
    DataFileSampleStream(const QString& path, const QString& displayName, const ModelLayout& layout,
                         SampleWindow window, qint64 limitBytes = -1);
    bool open();
    // The next sample in file order; false at the end or on a failure.
    bool next(qint64& time, SlotValues& values);
    const QString& error() const { return m_error; }

  private:
    bool nextRecord();

    QString m_displayName;
    const ModelLayout& m_layout;
    SampleWindow m_window;
    qint64 m_limit;
    RecordLineReader m_reader;
    std::string m_payload;
    qint64 m_payloadSize = 0;
    qint64 m_recordTime = 0;
    qint64 m_lineNo = 0;
    qint64 m_k = 0, m_end = 0; // samples m_k .. m_end - 1 of the current record remain
    QString m_error;
};
