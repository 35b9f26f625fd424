#include "shell/base64.h"

#include "shell/memory.h"

#include <array>
#include <cstring>

namespace {
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t)
        v = kInvalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}
constexpr std::array<std::uint8_t, 256> kTable = makeTable();

// Checks the shape and returns the number of padding characters (0..2), or -1.
int checkShape(std::string_view in) {
    if (in.size() % 4 != 0)
        return -1;
    if (in.empty())
        return 0;
    int pad = 0;
    if (in.back() == '=') {
        pad = 1;
        if (in[in.size() - 2] == '=')
            pad = 2;
    }
    return pad;
}
} // namespace

bool base64Decode(std::string_view in, std::string& out) {
    out.clear();
    const int pad = checkShape(in);
    if (pad < 0)
        return false;
    const size_t n = in.size();
    if (n == 0)
        return true;
    out.resize(n / 4 * 3);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    const size_t full = n - 4; // every quad but the last is free of padding
    size_t i = 0;
    for (; i < full; i += 4) {
        const std::uint32_t a = kTable[src[i]], b = kTable[src[i + 1]], c = kTable[src[i + 2]],
                            d = kTable[src[i + 3]];
        if ((a | b | c | d) & 0x80)
            return false;
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        *dst++ = static_cast<unsigned char>(v >> 16);
        *dst++ = static_cast<unsigned char>(v >> 8);
        *dst++ = static_cast<unsigned char>(v);
    }
    const std::uint32_t a = kTable[src[i]], b = kTable[src[i + 1]];
    const std::uint32_t c = pad >= 2 ? 0 : kTable[src[i + 2]];
    const std::uint32_t d = pad >= 1 ? 0 : kTable[src[i + 3]];
    if ((a | b | c | d) & 0x80)
        return false;
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    *dst++ = static_cast<unsigned char>(v >> 16);
    if (pad < 2)
        *dst++ = static_cast<unsigned char>(v >> 8);
    if (pad < 1)
        *dst++ = static_cast<unsigned char>(v);
    out.resize(static_cast<size_t>(dst - reinterpret_cast<unsigned char*>(out.data())));
    return true;
}

namespace {
// Range compares, no table look-up: over a fixed stride the compiler turns the loop that
// accumulates them into vector code.
inline unsigned char inAlphabet(unsigned char c) {
    const unsigned char upper = static_cast<unsigned char>(c - 'A') < 26;
    const unsigned char lower = static_cast<unsigned char>(c - 'a') < 26;
    const unsigned char digit = static_cast<unsigned char>(c - '0') < 10;
    return static_cast<unsigned char>(upper | lower | digit | (c == '+') | (c == '/'));
}

// The same compares on 32 bytes at once, written with the compiler's vector extension so the
// vector code does not depend on the optimiser's cost model.
using Bytes32 = unsigned char __attribute__((vector_size(32)));
using Masks32 = signed char __attribute__((vector_size(32)));

// Cloned for AVX2 where the processor has it (chosen once, at load time): one compare covers the
// 32 bytes instead of two halves.
VESK_WITH_AVX2_CLONE bool alphabetOnly(std::string_view in) {
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    Masks32 all = Masks32{} - 1; // every lane true
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // Written out here, not in a helper: a helper compiled for the default target would not
        // be inlined into the AVX2 clone.
        Bytes32 c;
        std::memcpy(&c, src + i, 32);
        const Bytes32 upper = c - static_cast<unsigned char>('A');
        const Bytes32 lower = c - static_cast<unsigned char>('a');
        const Bytes32 digit = c - static_cast<unsigned char>('0');
        all &= (upper < 26) | (lower < 26) | (digit < 10) | (c == '+') | (c == '/');
    }
    std::uint64_t lanes[4];
    std::memcpy(lanes, &all, 32);
    bool ok = (lanes[0] & lanes[1] & lanes[2] & lanes[3]) == ~std::uint64_t{0};
    for (; i < n; ++i)
        ok &= inAlphabet(src[i]) != 0;
    return ok;
}

} // namespace

bool base64AlphabetOnly(std::string_view in) {
    return alphabetOnly(in);
}

std::optional<std::int64_t> base64DecodedSize(std::string_view in) {
    const int pad = checkShape(in);
    if (pad < 0)
        return std::nullopt;
    const size_t check = in.size() - static_cast<size_t>(pad);
    if (!base64AlphabetOnly(in.substr(0, check)))
        return std::nullopt;
    return static_cast<std::int64_t>(in.size() / 4 * 3) - pad;
}

std::optional<std::int64_t> base64FirstWordSize(std::string_view rest, std::string_view& word) {
    if (const auto size = base64DecodedSize(rest)) {
        word = rest;
        return size;
    }
    word = rest.substr(0, rest.find(' '));
    if (word.size() == rest.size())
        return std::nullopt; // the same text failed already
    return base64DecodedSize(word);
}
