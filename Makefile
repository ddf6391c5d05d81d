# Front door: `make run` builds and runs the installer on a fresh default
# simulated machine; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all configure build run test asan fuzz bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A new default machine every time, in the build folder.
run: build
	rm -rf $(BUILD)/machine
	$(BUILD)/tools/hcinstall/hcinstall --machine $(BUILD)/machine --transcript $(BUILD)/machine/transcript.jsonl --screenshots $(BUILD)/machine/screens

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DHC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# libFuzzer targets (clang); each runs for FUZZ_SECONDS.
FUZZ_SECONDS ?= 20
fuzz:
	cmake -S . -B build-fuzz -G Ninja -DHC_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for f in build-fuzz/fuzz/*/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f | sed 's/^fuzz_//'); \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "== $$name"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$name fuzz/corpus/$$name; \
	done

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && $$b; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
