/*
 * Keeps the table of sample layouts and derives a payload's duration from it.
 */
#include "shell/models.h"

namespace {
const std::vector<ModelLayout>& layouts() {
    static const std::vector<ModelLayout> table{
        {3, 2, 2, 100, {SlotGamma}},
        {5, 6, 6, 1000, {SlotDepth, SlotSpeed}},
        {7, 10, 9, 1000, {SlotHeading, SlotPitch, SlotRoll}},
    };
    return table;
}
} // namespace

const ModelLayout* findModelLayout(qint64 model) {
    for (const ModelLayout& layout : layouts()) {
        if (layout.model == model)
            return &layout;
    }
    return nullptr;
}

qint64 recordDuration(qint64 model, qint64 bytes) {
    const ModelLayout* layout = findModelLayout(model);
    if (!layout)
        return bytes;
    // Multiplied before dividing, to keep the fraction: 25 bytes of model 7 give 25 * 1000 / 10 =
    // 2500 ms, where dividing first would give 2000.
    return bytes * layout->intervalMs / layout->sampleSize;
}
