# Thin wrapper over CMake: `make` builds both programs, `make test` builds and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all run test test-sanitize test-tsan bench perft-bench eval-bench clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/velloric-popcnt

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVELLORIC_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g'"

# The threaded tests (names with Thread, Concurrent or Race) under ThreadSanitizer.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIC_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ./velloric_tests --gtest_filter='*Thread*:*Concurrent*:*Race*'

bench: all
	./$(BUILD)/velloric-popcnt bench

perft-bench: all
	./$(BUILD)/perft_bench

eval-bench: all
	./$(BUILD)/eval_bench

clean:
	rm -rf build build-sanitize build-tsan
