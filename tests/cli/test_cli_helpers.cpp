// The download's progress text.
#include "download_run.h"

#include <gtest/gtest.h>

namespace {

TEST(CliProgress, CountWithTheRingSizeAsUpperBound) {
    EXPECT_EQ(downloadProgressText(120, 4096), QStringLiteral("downloading: 120 of at most 4096 records"));
    EXPECT_EQ(downloadProgressText(0, 300), QStringLiteral("downloading: 0 of at most 300 records"));
    // Before the "info" reply the ring size is unknown.
    EXPECT_EQ(downloadProgressText(7, 0), QStringLiteral("downloading: 7 records"));
}

} // namespace
