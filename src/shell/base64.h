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

// The size the first word of `rest` (up to its first space) decodes to, nullopt when that word is
// malformed; `word` receives the word. A record line has no third word, so the whole of `rest`
// is checked first: its success proves there is no space to look for, saving a pass.
std::optional<std::int64_t> base64FirstWordSize(std::string_view rest, std::string_view& word);

// Whether every character of `in` is one of the 64 of the alphabet (no padding, nothing else).
bool base64AlphabetOnly(std::string_view in);
