// File calls whose behaviour the callers build on.
#include "base/fs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"

namespace velnor {
namespace {

using support::readFile;
using support::TempDir;
using support::writeFile;

TEST(ExchangePaths, SwapsTwoNamesOrSaysItCannot) {
  TempDir dir;
  const std::string a = dir.join("a"), b = dir.join("b");
  writeFile(a, "first");
  writeFile(b, "second");
  // There are three outcomes: true for a swap, false where the file system cannot swap names, and
  // an error for a failed call.
  Result<bool> swapped = exchangePaths(a, b);
  ASSERT_TRUE(swapped.ok()) << swapped.error().text();
  // The skip ends the test here, so the missing-name checks below run only where swapping works.
  if (!*swapped) GTEST_SKIP() << "the file system of " << dir.path() << " cannot swap names";
  EXPECT_EQ(readFile(a), "second");
  EXPECT_EQ(readFile(b), "first");

  // A missing name changes nothing and says so.
  const std::string missing = dir.join("missing");
  // The missing name is tried on either side, as the second path and then as the first.
  for (const auto& [from, to] : {std::pair{a, missing}, std::pair{missing, b}}) {
    swapped = exchangePaths(from, to);
    ASSERT_FALSE(swapped.ok());
    EXPECT_TRUE(swapped.error().is(errNotExist)) << swapped.error().text();
  }
  EXPECT_EQ(readFile(a), "second");
  EXPECT_EQ(readFile(b), "first");
  // A plain rename of the existing file would have created this name.
  EXPECT_FALSE(readFile(missing).has_value());
}

}  // namespace
}  // namespace velnor
