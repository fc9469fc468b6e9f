# Thin wrapper over CMake: `make` builds the programs, `make test` builds and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
TEST_BUILD ?= $(BUILD)-test
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
WERROR ?= 0
PGO ?= 1

# What every configure step passes to CMake: CMAKE_FLAGS, compilers named on the command line or
# in the environment (CXX=clang++, as OpenBench does; make's built-in defaults are not passed), and
# WERROR=1 (set by CI) for -Werror.
CMAKE_ARGS = $(CMAKE_FLAGS)
ifneq ($(filter-out default,$(origin CXX)),)
  CMAKE_ARGS += -DCMAKE_CXX_COMPILER=$(CXX)
endif
ifneq ($(filter-out default,$(origin CC)),)
  CMAKE_ARGS += -DCMAKE_C_COMPILER=$(CC) --no-warn-unused-cli
endif
ifeq ($(WERROR),1)
  CMAKE_ARGS += -DVELLORIC_WERROR=ON
else
  CMAKE_ARGS += -DVELLORIC_WERROR=OFF
endif

# The fastest program of $(BUILD) this processor runs: each program exits at once with status 1
# when it cannot run here (an instruction set the processor lacks). Prints its name.
FASTEST = for p in velloric-avx2 velloric-bmi2 velloric-popcnt velloric; do \
	  if [ -x $(BUILD)/$$p ] && echo quit | ./$(BUILD)/$$p >/dev/null 2>&1; then echo $$p; exit 0; fi; \
	done; echo "no program of $(BUILD) runs on this processor" >&2; exit 1

.PHONY: all run test test-sanitize test-tsan bench perft-bench eval-bench install clean \
	windows test-windows arm64 test-arm64 dist wasm test-wasm format format-check help

# Release programs are built with profile-guided optimisation (tools/release/pgo_build.sh:
# instrumented build in $(BUILD)-pgo, training run, final build); PGO=0 makes the plain build.
all:
ifeq ($(PGO),0)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLORIC_PGO=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
else
	bash tools/release/pgo_build.sh $(BUILD) $(JOBS) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
endif
ifneq ($(EXE),)
	@# `make EXE=NAME` (how OpenBench builds engines) also leaves the fastest program this
	@# processor runs at ./NAME.
	@p=$$($(FASTEST)) && cp $(BUILD)/$$p ./$(EXE) && echo "$(EXE): $$p"
endif

run: all
	@p=$$($(FASTEST)) && echo "starting $(BUILD)/$$p" >&2 && exec ./$(BUILD)/$$p

# The tests run against a build of their own: optimised, but without a profile or link-time
# optimisation, so that after an edit only the files touched are compiled again and linking takes
# seconds (no training, and no whole-program step at each link). The programs are the same code
# and give the same node counts as the profile-guided ones of `make`.
test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLORIC_PGO=OFF -DVELLORIC_LTO=OFF $(CMAKE_ARGS)
	cmake --build $(TEST_BUILD) --target velloric_tests -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, never profile-guided.
# Only the test program and what it runs are built: the bench drivers and tools are left to the
# Release build.
test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIC_PGO=OFF -DVELLORIC_SANITIZE=ON \
	  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g' $(CMAKE_ARGS)
	cmake --build build-sanitize --target velloric_tests -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The threaded tests (names with Thread or Concurrent) under ThreadSanitizer.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIC_TSAN=ON $(CMAKE_ARGS)
	cmake --build build-tsan --target velloric_tests -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ./velloric_tests --gtest_filter='*Thread*:*Concurrent*'

bench: all
	@p=$$($(FASTEST)) && echo "$(BUILD)/$$p bench" >&2 && ./$(BUILD)/$$p bench

perft-bench: all
	./$(BUILD)/perft_bench

eval-bench: all
	./$(BUILD)/eval_bench

# Installs the programs into $(DESTDIR)$(PREFIX)/bin.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Cross builds: the Windows x86-64 programs (mingw-w64, run and tested under Wine) and the static
# ARM64 Linux program (run and tested under qemu-aarch64). GoogleTest is compiled from its sources
# with each cross compiler. Neither is profile-guided: the training would run under emulation.
GTEST_SOURCE ?= /usr/src/googletest
CROSS_ARGS = -DCMAKE_BUILD_TYPE=Release -DVELLORIC_GTEST_SOURCE=$(GTEST_SOURCE) $(CMAKE_FLAGS) \
	$(if $(filter 1,$(WERROR)),-DVELLORIC_WERROR=ON,-DVELLORIC_WERROR=OFF)
# Wine keeps its own Windows installation beside the build, apart from the user's ~/.wine.
QEMU = qemu-aarch64 -L /usr/aarch64-linux-gnu
WINE = env WINEPREFIX=$(CURDIR)/build-windows/wine WINEDEBUG=-all wine

windows:
	@bash tools/release/need_toolchain.sh windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86-64.cmake $(CROSS_ARGS)
	cmake --build build-windows --target programs -j $(JOBS)

test-windows: windows
	@bash tools/release/need_toolchain.sh test-windows
	cmake --build build-windows --target velloric_tests -j $(JOBS)
	@# One Wine server for all the runs below, kept a minute after the last: a program started
	@# while the server of the one before is shutting down can fail to start at all.
	mkdir -p build-windows/wine && env WINEPREFIX=$(CURDIR)/build-windows/wine wineserver -p60
	bash tools/release/cross_test.sh "$(WINE)" build-windows/velloric_tests.exe $(JOBS)
	bash tests/cross/uci_session.sh "$(WINE)" build-windows/velloric-popcnt.exe 'Z:$(subst /,\,$(abspath ../shared/syzygy))'
	@# Wine runs the program's own instructions: the avx2 one only where this processor has them.
	@if grep -qw avx2 /proc/cpuinfo; then \
	  bash tests/cross/uci_session.sh "$(WINE)" build-windows/velloric-avx2.exe 'Z:$(subst /,\,$(abspath ../shared/syzygy))'; \
	else echo "this processor has no avx2: the session of velloric-avx2.exe is skipped"; fi

arm64:
	@bash tools/release/need_toolchain.sh arm64
	cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake -DVELLORIC_STATIC_LINK=ON $(CROSS_ARGS)
	cmake --build build-arm64 --target programs -j $(JOBS)

test-arm64: arm64
	@bash tools/release/need_toolchain.sh test-arm64
	cmake --build build-arm64 --target velloric_tests -j $(JOBS)
	bash tools/release/cross_test.sh "$(QEMU)" build-arm64/velloric_tests $(JOBS)
	bash tests/cross/uci_session.sh "$(QEMU)" build-arm64/velloric-arm64 '$(abspath ../shared/syzygy)'

# The WebAssembly programs (Debian's Emscripten) in build-wasm/: velloric.js, the loader a page
# hands to new Worker() and the Node.js command, beside the threaded and the plain program. Debian's
# Emscripten finds its JavaScript parser (node-acorn) only through NODE_PATH.
WASM_BUILD ?= build-wasm
WASM_SIMD ?= 1
EMSCRIPTEN_ENV = env NODE_PATH=/usr/share/nodejs
wasm:
	@bash tools/release/need_toolchain.sh wasm
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DVELLORIC_WASM_SIMD=$(if $(filter 1,$(WASM_SIMD)),ON,OFF) $(CMAKE_ARGS)
	$(EMSCRIPTEN_ENV) cmake --build $(WASM_BUILD) --target programs -j $(JOBS)
	cp web/engine/loader.js $(WASM_BUILD)/velloric.js
	bash tools/release/wasm_package.sh $(WASM_BUILD)
	@# The page's packages (the board, the move rules): web/tools/web_server.js says so if they are missing.
	@[ -e web/node_modules/chessground/dist/chessground.js ] && [ -e web/node_modules/chess.js/dist/esm/chess.js ] || \
	  (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts) || \
	  echo "make wasm: npm ci in web/ failed, so the page lacks its board and move rules until it runs" >&2

# The tests of the WebAssembly programs: the page and the worker in Chromium (headless, driven by
# Playwright from web/'s npm packages, with Debian's chromium as its browser), the session script
# under Node.js with both programs, and the packed npm package's command.
test-wasm: wasm
	@bash tools/release/need_toolchain.sh test-wasm
	cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
	VELLORIC_WASM_BUILD=$(WASM_BUILD) node --test tests/web/
	bash tests/cross/uci_session.sh node $(WASM_BUILD)/velloric.js '$(abspath ../shared/syzygy)'
	bash tests/cross/uci_session.sh "env VELLORIC_PROGRAM=plain node" $(WASM_BUILD)/velloric.js '$(abspath ../shared/syzygy)'
	bash tests/web/package_test.sh $(WASM_BUILD)

# One archive per target in dist/, each with its programs, the README and the licence.
VERSION ?= $(shell sed -n 's/.*"Velloric \([0-9.]*\).*/\1/p' src/uci/uci.cpp | head -n 1)
dist: all windows arm64
	rm -rf dist && mkdir -p dist
	bash tools/release/make_archive.sh dist/velloric-$(VERSION)-linux-x86-64.tar.gz $(BUILD)/velloric $(BUILD)/velloric-popcnt \
	  $(BUILD)/velloric-avx2
	bash tools/release/make_archive.sh dist/velloric-$(VERSION)-windows-x86-64.zip build-windows/velloric.exe \
	  build-windows/velloric-popcnt.exe build-windows/velloric-avx2.exe
	bash tools/release/make_archive.sh dist/velloric-$(VERSION)-linux-arm64.tar.gz build-arm64/velloric-arm64
	@ls -l dist

# The house style (.clang-format) on every C++ file of the repository, with the one formatter
# version whose output it is.
FORMAT_FILES = git ls-files '*.cpp' '*.h' ':!web/'
format:
	@bash tools/release/need_toolchain.sh format
	$(FORMAT_FILES) | xargs clang-format-14 -i

format-check:
	@bash tools/release/need_toolchain.sh format
	@$(FORMAT_FILES) | xargs clang-format-14 --dry-run --Werror || \
	  { echo "make format-check: the files above stray from .clang-format; make format mends them" >&2; exit 1; }

clean:
	rm -rf $(BUILD) $(BUILD)-pgo $(TEST_BUILD) build-sanitize build-tsan build-windows build-arm64 build-wasm dist

help:
	@echo "make [VARIABLE=VALUE ...] TARGET; variables: JOBS, BUILD, PGO, WERROR, CMAKE_FLAGS, PREFIX"
	@echo "  all            the programs in $(BUILD)/, profile-guided (PGO=0: plain optimised); the default"
	@echo "  run            all, then starts the fastest program of $(BUILD) this processor runs"
	@echo "  test           builds and runs the whole suite in $(TEST_BUILD) (no profile, no LTO)"
	@echo "  test-sanitize  the suite under AddressSanitizer and UBSan, in build-sanitize"
	@echo "  test-tsan      the threaded tests under ThreadSanitizer, in build-tsan"
	@echo "  bench          all, then the bench of that program"
	@echo "  perft-bench    all, then perft_bench"
	@echo "  eval-bench     all, then eval_bench"
	@echo "  install        all, then the programs into \$$(DESTDIR)$(PREFIX)/bin"
	@echo "  windows        the Windows x86-64 programs in build-windows (cross-compiled)"
	@echo "  test-windows   windows, then the suite and the session script under Wine"
	@echo "  arm64          the Linux ARM64 program in build-arm64 (cross-compiled, static)"
	@echo "  test-arm64     arm64, then the suite and the session script under qemu"
	@echo "  wasm           the WebAssembly programs and their npm package in $(WASM_BUILD)"
	@echo "  test-wasm      wasm, then the page, the session script and the package tests"
	@echo "  dist           all, windows and arm64, then one archive per target in dist/"
	@echo "  format         formats every C++ file with clang-format 14 (.clang-format)"
	@echo "  format-check   fails naming each C++ file that strays from .clang-format"
	@echo "  clean          removes every build folder and dist/"
	@echo "  help           this list"
