# Thin wrapper over CMake: the README's commands. Each target first installs
# the Debian packages it needs when they are missing (scripts/setup-deps).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
BIN = $(abspath $(BUILD))/quorvine
# The static libzip of the Linux builds (scripts/build-native-deps).
NATIVE_DEPS ?= build-deps/native
LIBZIP = -DQUORVINE_LIBZIP_PREFIX=$(abspath $(NATIVE_DEPS))/prefix

# On a 32-bit machine (a Raspberry Pi with the 32-bit system) the program is
# built with 64-bit file offsets and times (scripts/lib/abi-flags.sh); CMake
# takes CXXFLAGS in when it first configures a build.
ABI_FLAGS := $(shell . scripts/lib/abi-flags.sh && abi_cppflags "$$(dpkg --print-architecture 2>/dev/null)")
ifneq ($(ABI_FLAGS),)
export CXXFLAGS := $(strip $(CXXFLAGS) $(ABI_FLAGS))
endif

# format-check: every C++ source formatted with .clang-format (clang-format 14).
.PHONY: format-check
format-check:
	@scripts/setup-deps format
	scripts/format-check

.PHONY: all test test-release test-sanitize test-tsan fuzz fuzz-smoke bench demo install clean
.PHONY: windows test-windows
.PHONY: package package-arm64 package-armhf dist-windows

all:
	@scripts/setup-deps build
	scripts/build-native-deps $(NATIVE_DEPS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target quorvine

# Every test: the unit and end-to-end suites on the release build, the same
# suites built with AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# the walks on several threads under ThreadSanitizer, and a short run of
# every fuzz target.
test: test-release test-sanitize test-tsan fuzz-smoke

test-release:
	@scripts/setup-deps test
	scripts/build-native-deps $(NATIVE_DEPS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVINE_TESTS=ON $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-sanitize:
	@scripts/setup-deps fuzz
	scripts/build-native-deps $(NATIVE_DEPS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVINE_TESTS=ON -DQUORVINE_SANITIZE=address,undefined $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)

# The ordered pool and the walks that use it (--preview, --archive with -j)
# built with ThreadSanitizer (clang): the pool's own tests, and the program
# on one thread and on eight, whose outputs must match (a race reported
# makes the program end with status 66).
TSAN_TESTS = OrderedPool.*:OrderedWalk.*:Threads.*
test-tsan:
	@scripts/setup-deps fuzz
	scripts/build-native-deps $(NATIVE_DEPS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVINE_TESTS=ON -DQUORVINE_SANITIZE=thread $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target quorvine store_tests e2e_tests
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1 ./store_tests --gtest_filter='$(TSAN_TESTS)'
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1 ./e2e_tests --gtest_filter='$(TSAN_TESTS)'

# libFuzzer targets (clang), built with the sanitizers.
FUZZ_SECONDS ?= 20
fuzz:
	@scripts/setup-deps fuzz
	scripts/build-native-deps $(NATIVE_DEPS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVINE_FUZZ=ON -DQUORVINE_SANITIZE=address,undefined $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS)

fuzz-smoke: fuzz
	scripts/fuzz-smoke $(BUILD)-fuzz $(FUZZ_SECONDS)

bench:
	@scripts/setup-deps bench
	scripts/build-native-deps $(NATIVE_DEPS)
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUORVINE_TESTS=OFF -DQUORVINE_BENCH=ON $(LIBZIP)
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/quorvine_bench
	$(BUILD)-bench/quorvine_unpack_bench
	$(MAKE) all
	bench/e2e_bench.sh $(BIN)
	bench/preview_bench.sh $(BIN)
	bench/archive_bench.sh $(BIN)
	bench/cost_bench.sh $(BIN)

# Runs quorvine on a copy of examples/ (a small BBS tree) on this terminal,
# then shows what it did.
DEMO = $(BUILD)/demo
demo: all
	rm -rf $(DEMO) && mkdir -p $(DEMO) && cp -R examples/. $(DEMO)/
	cd $(DEMO)/node && $(BIN); echo "(exit status $$?)"
	@echo; echo "== the new FILE_ID.DIZ, now in bbs/upload and bbs/files:"
	@cat $(DEMO)/bbs/upload/FILE_ID.DIZ; echo
	@ls -l $(DEMO)/bbs/upload $(DEMO)/bbs/files
	@echo; echo "== the log record, $(DEMO)/bbs/logs/quorvine.log:"
	@cat $(DEMO)/bbs/logs/quorvine.log

# Installs the program, its man page, documentation, examples and the contrib
# wrappers under PREFIX (DESTDIR in front, for a staging tree).
# INSTALL_FLAGS=--strip strips the binary.
INSTALL_FLAGS ?=
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" $(INSTALL_FLAGS)

# Packages: the Debian package of this machine's architecture, the arm64 one
# and the armhf one (32-bit Raspberry Pi OS), the ARM ones cross-built with
# their tests run under qemu, all in build/; the Windows zip in build-win/.
package:
	@scripts/setup-deps package
	JOBS=$(JOBS) scripts/make-deb

package-arm64:
	@scripts/setup-deps package-arm64
	JOBS=$(JOBS) scripts/make-deb arm64

package-armhf:
	@scripts/setup-deps package-armhf
	JOBS=$(JOBS) scripts/make-deb armhf

dist-windows: windows
	@scripts/setup-deps dist-windows
	scripts/dist-windows $(WIN_BUILD)

# Windows: quorvine.exe cross-built with mingw-w64 and linked statically;
# its tests run under wine, in a wine prefix of their own inside the build
# directory. The libraries built for mingw stay in $(WIN_BUILD)/deps.
WIN_BUILD ?= build-win
WIN_ENV = WINEPREFIX=$(abspath $(WIN_BUILD))/wine WINEDEBUG=-all
WIN_CMAKE = cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUORVINE_MINGW_DEPS=$(abspath $(WIN_BUILD))/deps/prefix \
  -DQUORVINE_WINEPREFIX=$(abspath $(WIN_BUILD))/wine $(CMAKE_FLAGS)

windows:
	@scripts/setup-deps windows
	scripts/build-mingw-deps $(WIN_BUILD)/deps
	$(WIN_CMAKE)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quorvine

# The prefix is made (or brought up to date) once, alone, before the tests:
# parallel first starts of a missing prefix fail. Its server, and the
# services wineboot starts, are kept running through the tests (a server that
# quits while a test starts drops that test's connection; services a test's
# wine started would hold its output pipe open) and stopped at the end,
# whatever the outcome. Under load wine now and then fails to start a test
# program at all (the test "fails" in a hundredth of a second): a failed test
# is started again, up to three times in all; one that fails each time fails
# the suite. Then the Linux build, the Windows build and the ARM packages'
# programs (under qemu-user) must clean the corpus alike.
ARM_ARCHES = arm64 armhf
test-windows:
	@scripts/setup-deps test-windows
	scripts/build-mingw-deps $(WIN_BUILD)/deps
	$(WIN_CMAKE) -DQUORVINE_TESTS=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)
	mkdir -p $(WIN_BUILD)/wine
	$(WIN_ENV) wineserver -p
	$(WIN_ENV) wineboot -i
	scripts/build-native-deps $(NATIVE_DEPS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(LIBZIP) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target quorvine
	@for arch in $(ARM_ARCHES); do scripts/setup-deps package-$$arch; done
	for arch in $(ARM_ARCHES); do JOBS=$(JOBS) scripts/make-deb $$arch --program || exit 1; done
	cd $(WIN_BUILD) && $(WIN_ENV) ctest --output-on-failure --no-tests=error -j $(JOBS) \
	  --repeat until-pass:3 && \
	  $(WIN_ENV) ../scripts/compare-windows-build $(BIN) quorvine.exe \
	    $(foreach arch,$(ARM_ARCHES),$(abspath build-deb-$(arch))/quorvine); \
	  status=$$?; $(WIN_ENV) wineserver -k; exit $$status

clean:
	rm -rf $(BUILD) $(BUILD)-* build-deps
