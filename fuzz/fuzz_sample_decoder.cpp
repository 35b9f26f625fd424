// The sample decoder of each model: any bytes decode into the model's slots or are refused for
// a digit above 9, and a refused sample is always a model 7 one.
#include "fuzz_check.h"
#include "subtitles/payload.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const int model : {3, 5, 7}) {
        const ModelLayout* layout = findModelLayout(model);
        FUZZ_CHECK(layout);
        for (size_t at = 0; at + static_cast<size_t>(layout->bytesRead) <= size;
             at += static_cast<size_t>(layout->sampleSize)) {
            SlotValues values;
            values.fill(kAbsentValue);
            QString why;
            const bool ok = decodeSample(*layout, data + at, values, &why);
            FUZZ_CHECK(ok || model == 7);
            for (int slot = 0; slot < SlotCount; ++slot) {
                const bool filled = values[static_cast<size_t>(slot)] != kAbsentValue;
                bool owned = false;
                for (const int s : layout->valueSlots)
                    owned = owned || s == slot;
                FUZZ_CHECK(!filled || owned);
            }
            if (model == 7 && ok) {
                for (const int s : layout->valueSlots)
                    FUZZ_CHECK(values[static_cast<size_t>(s)] >= -99999 &&
                               values[static_cast<size_t>(s)] <= 99999);
            }
        }
    }
    return 0;
}
