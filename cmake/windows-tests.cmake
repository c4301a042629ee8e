# What the Windows build leaves out of its suites: each needs something that
# Windows, or wine running it here, does not have.
#
#   leave_out_file(FILE "reason")    a test source that does not build there
#   leave_out(PATTERN "reason")      tests, as --gtest_filter names them
#
# Sets QUORVINE_TEST_FILTER for gtest_discover_tests and
# QUORVINE_LEFT_OUT_SOURCES for the test executables.
set(QUORVINE_LEFT_OUT_SOURCES)
set(quorvine_left_out)
macro(leave_out_file file reason)
  list(APPEND QUORVINE_LEFT_OUT_SOURCES ${PROJECT_SOURCE_DIR}/${file})
endmacro()
macro(leave_out pattern reason)
  list(APPEND quorvine_left_out ${pattern})
endmacro()

leave_out_file(src/host/console_posix_test.cc "the POSIX console; console_win32_test.cc instead")
leave_out_file(src/store/directory_test.cc "POSIX modes and fork; directory_win32_test.cc instead")
leave_out_file(src/host/error_map_test.cc "errno codes; error_map_win32_test.cc instead")
leave_out_file(src/store/name_scope_test.cc "names told apart by case, which a scope lists only on POSIX")
leave_out_file(src/host/signals_posix_test.cc "POSIX signals; Windows has none")
leave_out_file(src/files/file_channels_test.cc "hard links, file modes and forked children")
leave_out_file(src/run/command_steps_test.cc "alarm and forked children")
leave_out_file(src/report/terminal_screen_test.cc "a POSIX terminal driven through tmux")
leave_out_file(tests/hardening_e2e_test.cc "resource limits, symlinks and dropped privileges")
leave_out_file(tests/hostile_e2e_test.cc "resource limits, FIFOs and symlinks")
leave_out_file(tests/terminal_e2e_test.cc "tmux and POSIX signals")
leave_out_file(tests/progress_e2e_test.cc "script(1) and a POSIX pseudo-terminal")
leave_out_file(tests/preview_posix_e2e_test.cc "symlinks, FIFOs, an unprivileged user and tmux")
leave_out_file(src/unpack/oracle_test.cc "Info-ZIP unzip and Python, which a program under wine cannot wait for")
leave_out_file(src/archive/archive_rewrite_fault_test.cc "its ZIP archives are made by Python, which a program under wine cannot wait for")
leave_out_file(src/run/archive_mode/archive_mode_test.cc "its ZIP archive is made by Python, which a program under wine cannot wait for")
leave_out_file(src/archive/zip_archive_test.cc "its archives are made by Info-ZIP zip and Python, which a program under wine cannot wait for")
leave_out_file(tests/lha_e2e_test.cc "its archives are made and checked by Python and lhasa, which a program under wine cannot start")
leave_out_file(src/archive/arj_tool_test.cc "its archives are made and checked by arj, which a program under wine cannot start")
leave_out_file(tests/threads_e2e_test.cc "archives made by Python and the corpus compared across thread counts, and a bind mount")
leave_out_file(tests/bulk_cost_e2e_test.cc "archives made by Python, calls counted with strace")
leave_out_file(tests/arj_e2e_test.cc "its archives are made and checked by arj, unar and Python, which a program under wine cannot start")
leave_out_file(tests/packed_e2e_test.cc "its archives are made by p7zip and Info-ZIP zip, which a program under wine cannot start")
leave_out_file(tests/preview_archive_e2e_test.cc "archives made by Info-ZIP zip and Python")
leave_out_file(tests/archive_e2e_test.cc "archives made by Info-ZIP zip and Python, kill -9 and file size limits")
leave_out_file(tests/archive_batch_e2e_test.cc "archives made by Info-ZIP zip and Python, kill -9, file size limits and strace")
leave_out_file(tests/archive_soundness_e2e_test.cc "archives made by Info-ZIP zip and Python, flock and threads waiting on files")
leave_out_file(tests/contrib_e2e_test.cc "the POSIX shell wrappers; contrib_windows_e2e.py runs the batch files")
leave_out(FailRun.FailureWhileClosingIsReportedAfterTheFirst "a file size limit (setrlimit)")
leave_out(CleaningStepsTest.NewDescriptionReplacesALinkInsteadOfWritingThroughIt "a symlink, which wine follows")
leave_out(ProbePath.FollowsLinksAndKnowsFifosAndTheNullDevice "symlinks, a FIFO and /dev/null (NUL: path_facts_win32_test.cc)")
leave_out(ProbePath.AccessIsThatOfTheUser "file modes and a child dropped to another user")
leave_out(ReadRegularFile.NeverWaitsOnAFifo "a FIFO")
leave_out(OrderedWalk.FindsWhatTheWalkFindsInItsOrder "symlinks and a FIFO, which wine does not make")
leave_out(WalkTree.FollowsNoLinkAndOpensNoFifo "symlinks, which wine follows, and a FIFO")
leave_out(WalkTree.ARootThatIsAFifoIsRefusedWithoutWaiting "a FIFO")
leave_out(WalkTree.ADirectorySwappedForALinkMidWalkIsNotFollowed "a symlink, which wine follows")
leave_out(WalkTree.ADirectoryThatBecameALinkAfterTheListingIsPassedOver "a symlink, which wine follows")
leave_out(WalkTree.ACallThatThrowsLeavesNoDirectoryOpen "open descriptors counted in /proc")
leave_out(WalkTree.AnUnreadableDirectoryIsTroubleAndTheRestIsWalked "file modes and a child dropped to another user")
leave_out(RunCheck.AnUnreadableListIsSeenAsTheRunWouldSeeIt "file modes and a child dropped to another user")

list(JOIN quorvine_left_out ":" quorvine_left_out_filter)
if(quorvine_left_out_filter)
  set(QUORVINE_TEST_FILTER TEST_FILTER "-${quorvine_left_out_filter}")
else()
  set(QUORVINE_TEST_FILTER)
endif()

# quorvine.exe runs alone: every DLL it imports is one that Windows has.
add_test(NAME WindowsBuild.ImportsOnlySystemDlls
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:quorvine>
                 -P ${CMAKE_CURRENT_LIST_DIR}/check-imports.cmake)

# The boards' calls under wine, on archives made by Info-ZIP zip and read
# back with unzip: quorvine.exe started by CreateProcess with the command line
# a board forms (board_start.exe), and the batch-file wrapper through cmd /c.
# A script on the build machine, since a program under wine cannot wait for
# Linux programs.
add_executable(board_start ${PROJECT_SOURCE_DIR}/tests/support/board_start_win32.cc)
add_test(NAME ContribWindows.BoardsCallsCleanTheUploadUnderWine
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/contrib_windows_e2e.py
                 $<TARGET_FILE:quorvine> ${PROJECT_SOURCE_DIR} $<TARGET_FILE:board_start>)
set_tests_properties(ContribWindows.BoardsCallsCleanTheUploadUnderWine PROPERTIES
                     SKIP_RETURN_CODE 77
                     ENVIRONMENT "WINEPREFIX=${QUORVINE_WINEPREFIX};WINEDEBUG=-all")
