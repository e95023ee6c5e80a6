// Texts of Win32 error numbers.
#include <gtest/gtest.h>

#include "platform/errtext.h"

namespace {

using plat::ErrorSubject;

TEST(ErrorText, EachAnsweredNumberHasItsOwnText) {
  // The same number can give a different text for a file, a key or a value, as number 2 does. A
  // number outside the table, such as 99999, gives "unknown error".
  const struct {
    uint32_t code;
    ErrorSubject subject;
    const char* text;
  } cases[] = {
      {2, ErrorSubject::kFile, "the file does not exist"},
      {2, ErrorSubject::kKey, "the key does not exist"},
      {2, ErrorSubject::kValue, "the value does not exist"},
      {3, ErrorSubject::kFile, "the path does not exist"},
      {5, ErrorSubject::kFile, "access is denied"},
      {8, ErrorSubject::kFile, "not enough memory (or the input is larger than the limit)"},
      {14, ErrorSubject::kValue, "out of memory"},
      {87, ErrorSubject::kFile, "the parameter is not valid"},
      {234, ErrorSubject::kValue, "more data is available than the buffer holds"},
      {259, ErrorSubject::kKey, "no more data is available"},
      {233, ErrorSubject::kFile, "no process is on the other end of the pipe"},
      {1009, ErrorSubject::kFile, "the registry text is damaged"},
      {99999, ErrorSubject::kFile, "unknown error"},
  };
  // STREQ compares the characters, since error_text answers a C string.
  for (const auto& c : cases) EXPECT_STREQ(plat::error_text(c.code, c.subject), c.text) << c.code;
  // error_message puts " (error N)" after the subject's text; the one-argument call still gives
  // the pipe text for 233.
  EXPECT_EQ(plat::error_message(2, ErrorSubject::kValue), "the value does not exist (error 2)");
  EXPECT_EQ(plat::error_message(233), "no process is on the other end of the pipe (error 233)");
}

}  // namespace
