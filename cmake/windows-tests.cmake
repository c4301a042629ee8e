# The tests the Windows build leaves out of its suites: each needs something
# that Windows, or wine running it here, does not have. Sets
# QUORVINE_TEST_FILTER for gtest_discover_tests.
#
#   leave_out(PATTERN "reason")   PATTERN as --gtest_filter takes it
set(quorvine_left_out)
macro(leave_out pattern reason)
  list(APPEND quorvine_left_out ${pattern})
endmacro()

list(JOIN quorvine_left_out ":" quorvine_left_out_filter)
if(quorvine_left_out_filter)
  set(QUORVINE_TEST_FILTER TEST_FILTER "-${quorvine_left_out_filter}")
else()
  set(QUORVINE_TEST_FILTER)
endif()
