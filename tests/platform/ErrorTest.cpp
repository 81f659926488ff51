// The error value: a code to branch on and the text a user reads, or the value itself.
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tw::platform {
namespace {

Result<std::unique_ptr<int>> made(bool ok) {
  if (ok) return std::make_unique<int>(7);
  return makeError(ErrorCode::Busy, "held by another");
}

TEST(ErrorTest, AResultHoldsEitherItsValueOrTheErrorWithItsCode) {
  auto good = made(true);
  ASSERT_TRUE(good);
  EXPECT_EQ(**good, 7);
  EXPECT_FALSE(good.is(ErrorCode::Busy));
  // A move-only value can be taken out, as a lock is.
  const std::unique_ptr<int> taken = std::move(*good);
  EXPECT_EQ(*taken, 7);

  const auto bad = made(false);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.is(ErrorCode::Busy));
  EXPECT_FALSE(bad.is(ErrorCode::Denied));
  EXPECT_EQ(bad.code(), ErrorCode::Busy);
  EXPECT_EQ(bad.text(), "held by another");
  EXPECT_EQ(bad.error(), (Error{ErrorCode::Busy, "held by another"}));
}

TEST(ErrorTest, AStatusIsSuccessOrAnErrorAndAnErrorPassesOnUnchanged) {
  const Status done;
  EXPECT_TRUE(done);
  EXPECT_FALSE(done.is(ErrorCode::Other));

  auto failing = []() -> Status { return makeError(ErrorCode::NoSpace, "No space left"); };
  // A caller hands the error it got up as its own, code and text alike.
  auto caller = [&]() -> Result<std::string> {
    if (const Status s = failing(); !s) return s.error();
    return std::string("written");
  };
  const auto r = caller();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.is(ErrorCode::NoSpace));
  EXPECT_EQ(r.text(), "No space left");
}

}  // namespace
}  // namespace tw::platform
