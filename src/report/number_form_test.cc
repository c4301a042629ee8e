#include "report/number_form.h"

#include <gtest/gtest.h>

namespace quorvine::report {
namespace {

TEST(NumberForm, Table) {
  struct Case {
    float value;
    const char* want;
  } cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.0f, " 1 "},
      {2.0f, " 2 "},
      {12.0f, " 12 "},
      {-3.0f, "-3 "},
      {100.0f, " 100 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {-10000000.0f, "-1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {12000000.0f, " 1.2E+07 "},
      {100000000.0f, " 1E+08 "},
      {1e30f, " 1E+30 "},
      {0.5f, " .5 "},
      {-0.25f, "-.25 "},
      {1.5f, " 1.5 "},
      {123.456f, " 123.456 "},
      {0.1f, " .1 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {1.9999996f, " 2 "},  // rounds to 7 digits, carrying into a new digit
      {0.001f, " .001 "},
      {0.00000005f, " 5E-08 "},
      {0.000000012345f, " 1.2345E-08 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_form(c.value), c.want) << "value " << c.value;
  }
}

}  // namespace
}  // namespace quorvine::report
