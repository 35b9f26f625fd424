/*
 * Checks fillItems, which fills the absent slots of grid items from nearby samples, against a slow
 * scan simple enough to verify by reading. The rule cases run on two kinds of grid and compare the
 * result with a hand-written expectation as well as with the scan, so a mistake shared by both
 * functions still shows. The random test then compares the two functions alone on many generated
 * inputs. Both functions change the grid in place, so each test copies it before the first call.
 */
#include "subtitles/generate.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {
// The plain scan: for each grid item, every sample in list order, strictly nearer replaces
// the best, and the best fills absent slots when it is less than 1000 ms away. The oracle
// for the fast merge.
void scanFill(std::vector<SubtitleItem>& grid, const std::vector<SubtitleItem>& samples) {
    for (SubtitleItem& g : grid) {
        // The start value only has to exceed the 1000 ms limit: a sample at least this far off is
        // never picked, and the check below would reject it anyway.
        qint64 bestDistance = 99999999;
        const SubtitleItem* best = nullptr;
        for (const SubtitleItem& s : samples) {
            const qint64 d = std::llabs(s.time - g.time);
            // The strict comparison keeps the first of equals: with samples at +300 and then -300
            // both distances are 300, so the second does not replace the first.
            if (d < bestDistance) {
                bestDistance = d;
                best = &s;
            }
        }
        // best stays null for an empty list, so this test has to come before best is read.
        if (!best || bestDistance >= 1000)
            continue;
        // The one chosen sample serves all slots. A slot it lacks stays absent, with no second
        // look at the next nearest sample.
        for (int k = 0; k < SlotCount; ++k) {
            if (g.values[k] == kAbsentValue && best->values[k] != kAbsentValue)
                g.values[k] = best->values[k];
        }
    }
}

SubtitleItem sample(qint64 time, std::vector<std::pair<int, qint64>> set) {
    SubtitleItem s(time);
    for (auto [slot, value] : set)
        s.values[slot] = value;
    return s;
}

constexpr qint64 G = 1740000000000LL;

// The rules hold on both paths: a grid of whole seconds and any other grid.
struct GridKind {
    const char* name;
    std::vector<qint64> times;
    size_t probe; // index of the item at G
};
// The first grid rises in steps of 1000 ms; the second falls, with gaps of 7000 and 2500 ms, so it
// is neither ascending nor evenly spaced.
const GridKind kGrids[] = {{"seconds", {G - 1000, G, G + 1000}, 1},
                           {"irregular", {G + 7000, G, G - 2500}, 1}};

struct RuleCase {
    const char* what;
    std::vector<SubtitleItem> samples;
    std::vector<std::pair<int, qint64>> preset;
    // Neighbours of that item are checked only against the scan. With a sample at G + 1000 the
    // neighbour there in the seconds grid is filled at distance 0, while the item at G stays
    // empty.
    SlotValues expected; // of the item at G
};

SlotValues valuesWith(std::vector<std::pair<int, qint64>> set) {
    SlotValues v;
    v.fill(kAbsentValue);
    for (auto [slot, value] : set)
        v[slot] = value;
    return v;
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as its type.
void PrintTo(const GridKind& g, std::ostream* os) {
    *os << g.name;
}
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.what;
}

class FillRules : public testing::TestWithParam<std::tuple<GridKind, RuleCase>> {};

TEST_P(FillRules, NearestFirstStrictlyUnderASecond) {
    const auto& [kind, c] = GetParam();
    std::vector<SubtitleItem> grid;
    for (qint64 t : kind.times)
        grid.emplace_back(t);
    for (auto [slot, value] : c.preset)
        grid[kind.probe].values[slot] = value;
    std::vector<SubtitleItem> oracle = grid;
    fillItems(grid, c.samples);
    scanFill(oracle, c.samples);
    EXPECT_EQ(grid[kind.probe].values, c.expected) << kind.name << ": " << c.what;
    EXPECT_EQ(grid, oracle) << kind.name << ": " << c.what;
}

// Combine crosses the 2 grids with the 10 cases, which gives 20 tests.
INSTANTIATE_TEST_SUITE_P(
    Samples, FillRules,
    testing::Combine(
        testing::ValuesIn(kGrids),
        testing::Values(
            RuleCase{
                "999 ms after fills", {sample(G + 999, {{SlotDepth, 1}})}, {}, valuesWith({{SlotDepth, 1}})},
            RuleCase{
                "999 ms before fills", {sample(G - 999, {{SlotDepth, 1}})}, {}, valuesWith({{SlotDepth, 1}})},
            RuleCase{"1000 ms after does not", {sample(G + 1000, {{SlotDepth, 1}})}, {}, valuesWith({})},
            RuleCase{"1000 ms before does not", {sample(G - 1000, {{SlotDepth, 1}})}, {}, valuesWith({})},
            RuleCase{"tie: the earlier in the list wins (after first)",
                     {sample(G + 300, {{SlotDepth, 1}}), sample(G - 300, {{SlotDepth, 2}})},
                     {},
                     valuesWith({{SlotDepth, 1}})},
            RuleCase{"tie: the earlier in the list wins (before first)",
                     {sample(G - 300, {{SlotDepth, 2}}), sample(G + 300, {{SlotDepth, 1}})},
                     {},
                     valuesWith({{SlotDepth, 2}})},
            RuleCase{"same time: the earlier in the list wins",
                     {sample(G + 10, {{SlotDepth, 1}}), sample(G + 10, {{SlotDepth, 2}})},
                     {},
                     valuesWith({{SlotDepth, 1}})},
            RuleCase{"a nearer later sample wins",
                     {sample(G + 500, {{SlotDepth, 1}}), sample(G - 200, {{SlotDepth, 2}})},
                     {},
                     valuesWith({{SlotDepth, 2}})},
            RuleCase{"only the nearest sample counts, even for slots it lacks",
                     {sample(G + 100, {{SlotSpeed, 5}}), sample(G + 200, {{SlotDepth, 1}, {SlotSpeed, 6}})},
                     {},
                     valuesWith({{SlotSpeed, 5}})},
            RuleCase{"a slot holding a value is never overwritten",
                     {sample(G, {{SlotDepth, 1}, {SlotRoll, -3}})},
                     {{SlotDepth, 7}},
                     valuesWith({{SlotDepth, 7}, {SlotRoll, -3}})})),
    PrintedName());

TEST(FillItemsRandom, MatchesTheScanOnUnsortedSamplesWithTies) {
    // The fixed seed repeats the same inputs on every run with the same standard library, so a
    // failing round number can be reproduced.
    std::mt19937_64 rng(20250301);
    auto uniform = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
    for (int round = 0; round < 4000; ++round) {
        const bool secondGrid = round % 2 == 0;
        // Every seventh round uses times below zero, where rounding by division or remainder
        // behaves differently from positive times.
        const qint64 base = (round % 7 == 0 ? -G : G) + uniform(-5000, 5000);
        const qint64 n = uniform(1, 40);
        std::vector<SubtitleItem> grid;
        for (qint64 i = 0; i < n; ++i)
            grid.emplace_back(secondGrid ? base + 1000 * i
                                         : base + 250 * uniform(0, 4 * n)); // unsorted, repeats
        for (SubtitleItem& g : grid) {
            for (qint64& v : g.values) {
                if (uniform(0, 4) == 0)
                    v = uniform(-50, 50);
            }
        }
        // Times on a coarse lattice so that equal distances and equal times are common.
        const qint64 step = uniform(0, 1) ? 50 : 250;
        std::vector<SubtitleItem> samples;
        for (qint64 m = uniform(0, 80); m > 0; --m) {
            // Sample times run from 3 s before base to 3 s after base + 1000 * n, so some lie out
            // of reach of the grid. With n = 1 and step 250 the largest multiplier is 28, giving
            // base - 3000 to base + 4000.
            SubtitleItem s(base - 3000 + step * uniform(0, (n * 1000 + 6000) / step));
            for (qint64& v : s.values) {
                if (uniform(0, 2) != 0)
                    v = uniform(-1000, 1000);
            }
            samples.push_back(s);
        }
        std::vector<SubtitleItem> oracle = grid;
        fillItems(grid, samples);
        scanFill(oracle, samples);
        ASSERT_EQ(grid, oracle) << "round " << round << (secondGrid ? " (second grid)" : " (irregular grid)");
    }
}
} // namespace
