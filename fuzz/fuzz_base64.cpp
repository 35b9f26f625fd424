// Strict Base64: the size check and the decoder agree on every input, and what decodes comes
// back from Qt's encoder unchanged.
#include "fuzz_check.h"
#include "shell/base64.h"

#include <QByteArray>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string out;
    const bool decoded = base64Decode(in, out);
    const auto counted = base64DecodedSize(in);
    FUZZ_CHECK(decoded == counted.has_value());
    if (!decoded)
        return 0;
    FUZZ_CHECK(static_cast<std::int64_t>(out.size()) == *counted);
    // Decoding what Qt encodes gives the bytes back.
    const QByteArray again = QByteArray(out.data(), static_cast<qsizetype>(out.size())).toBase64();
    std::string twice;
    FUZZ_CHECK(base64Decode(std::string_view(again.constData(), static_cast<size_t>(again.size())), twice));
    FUZZ_CHECK(twice == out);
    return 0;
}
