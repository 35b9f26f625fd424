#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// The one home of what each instrument model records: how its record payloads are laid out in
// samples, how long a record lasts, and which readings it fills. The data files, the subtitle
// generator and the simulated instrument all take this table.

// A reading slot holding no value.
inline constexpr qint64 kAbsentValue = -9999999999LL;

// The readings, in the order the subtitle writer and the decoders use them.
enum ValueSlot { SlotDepth = 0, SlotSpeed, SlotGamma, SlotHeading, SlotPitch, SlotRoll, SlotCount };

using SlotValues = std::array<qint64, SlotCount>;

struct ModelLayout {
    int model;
    int sampleSize; // bytes from one sample to the next
    int bytesRead;  // bytes a sample must have (a model 7 sample's tenth byte is unused)
    qint64 intervalMs;
    std::vector<int> valueSlots; // value slots the model fills
};

// nullptr for a model whose payloads are not understood.
const ModelLayout* findModelLayout(qint64 model);

// Milliseconds covered by a record whose payload decodes to `bytes` bytes: bytes x interval ÷
// sample size with truncating division for a known model (7: n x 1000 ÷ 10, 5: n x 1000 ÷ 6,
// 3: n x 100 ÷ 2), the byte count itself for any other.
qint64 recordDuration(qint64 model, qint64 bytes);
