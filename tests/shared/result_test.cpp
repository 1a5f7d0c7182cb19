// The texts a failure gives, and how a result hands over its value.
#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/descriptor.h"
#include "platform/dirfd.h"

namespace qv::platform {
namespace {

// Each case checks two things: the reason alone, and the text, which puts the name and ": " before
// it only when there is a name. EACCES without a name gives just "Permission denied".
TEST(Failure, TextsNameWhatFailedAndWhy) {
  struct Case {
    Failure failure;
    std::string reason;
    std::string text;
  };
  // A failure with its own wording shows that instead of the system's message for the code, so the
  // ELOOP case never mentions levels of links.
  const Case cases[] = {
      {Fail(ENOENT, "/a/b.log"), "No such file or directory", "/a/b.log: No such file or directory"},
      {Fail(EACCES), "Permission denied", "Permission denied"},
      {Failure{ELOOP, "x.log", "is a symbolic link; nothing was written"}, "is a symbolic link; nothing was written",
       "x.log: is a symbolic link; nothing was written"},
      {Failure{ENOENT, {}, "no home folder for the user's settings"}, "no home folder for the user's settings",
       "no home folder for the user's settings"},
      {ForeignEntryFailure("/tmp/q.log"), "belongs to another user in a folder open to all; nothing was written",
       "/tmp/q.log: belongs to another user in a folder open to all; nothing was written"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.failure.Reason(), c.reason);
    EXPECT_EQ(c.failure.Text(), c.text);
  }
  // The code is checked apart because the custom wording hides it from the text.
  EXPECT_EQ(ForeignEntryFailure("/tmp/q.log").code, EACCES);
}

TEST(Result, HoldsAValueOrTheFailure) {
  Result<std::string> value(std::string("text"));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "text");
  EXPECT_EQ(value.code(), 0);

  Result<std::string> failed(Fail(EISDIR, "/x"));
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.code(), EISDIR);
  EXPECT_EQ(failed.failure().what, "/x");
  // ValueOr is called on the moved result, so this stays the last use of it.
  EXPECT_EQ(std::move(failed).ValueOr("fallback"), "fallback");

  // A default Status is success; a Failure converts into a refused one.
  Status done;
  EXPECT_TRUE(done);
  Status refused = Fail(ENOSPC);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.failure().Text(), "No space left on device");
}

// A descriptor held by a result is moved out whole and closed once.
TEST(Result, MovesAnOwnedDescriptorOut) {
  Result<Descriptor> opened = OpenFolder("/");
  // The message is evaluated only when the assertion fails, so failure() is not called on a
  // success.
  ASSERT_TRUE(opened) << opened.failure().Text();
  // Noted before the move, since afterwards the descriptor belongs to the new owner. An equal
  // number then shows it was handed over, not duplicated.
  const int fd = opened->Get();
  Descriptor taken = std::move(opened).ValueOr({});
  EXPECT_EQ(taken.Get(), fd);
  EXPECT_EQ(OpenFolder("").code(), ENOENT);
  EXPECT_EQ(OpenFolder("/no/such/folder").failure().Text(), "/no/such/folder: No such file or directory");
}

}  // namespace
}  // namespace qv::platform
