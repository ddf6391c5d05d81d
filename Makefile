# Front door: `make run` builds and runs the installer on a fresh default
# simulated machine; `make test` builds and runs every test. Both first install
# the Debian packages they need that are missing (scripts/setup).
#
#   BUILD=dir      the build folder (default: build)
#   JOBS=n         parallel build and test jobs (default: every processor)
#   CMAKE_FLAGS=   extra CMake settings for a new build folder
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup setup-test configure build run test asan fuzz bench clean

all: build

setup:
	@scripts/setup run

# A build folder configured before GoogleTest was installed is configured
# again, so that `make test` finds the tests after `make run`.
configure: setup
	@if [ ! -f $(BUILD)/build.ninja ] || \
	    { [ "$(WITH_TESTS)" = 1 ] && ! grep -qs '^HC_HAVE_GTEST:INTERNAL=1' $(BUILD)/CMakeCache.txt; }; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the installer, its image and the tool that runs it; a new default
# machine every time, in the build folder.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target hcinstall installer_image
	rm -rf $(BUILD)/machine
	$(BUILD)/tools/hcinstall/hcinstall --machine $(BUILD)/machine --transcript $(BUILD)/machine/transcript.jsonl --screenshots $(BUILD)/machine/screens

test: WITH_TESTS = 1
test: setup-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

setup-test:
	@scripts/setup test

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DHC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# libFuzzer targets (clang); each runs for FUZZ_SECONDS.
FUZZ_SECONDS ?= 20
fuzz:
	@scripts/setup fuzz
	cmake -S . -B build-fuzz -G Ninja -DHC_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for f in build-fuzz/fuzz/*/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f | sed 's/^fuzz_//'); \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "== $$name"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$name fuzz/corpus/$$name; \
	done

bench: WITH_TESTS = 1
bench: setup-test build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && $$b; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
