#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Strict Base64 (RFC 4648, standard alphabet): the length is a multiple of four, "=" appears
// only as one or two padding characters at the very end, and nothing else (no white space, no
// URL-safe letters) is accepted. Malformed input is rejected, never skipped or repaired.
// Table-driven: several times faster than QByteArray::fromBase64 on long runs of records.

// Decodes `in` into `out` (replacing its content). Returns false on malformed input.
bool base64Decode(std::string_view in, std::string& out);

// The number of bytes `in` decodes to, after checking it completely; nullopt when malformed.
std::optional<std::int64_t> base64DecodedSize(std::string_view in);

// Whether every character of `in` is one of the 64 of the alphabet (no padding, nothing else).
bool base64AlphabetOnly(std::string_view in);
