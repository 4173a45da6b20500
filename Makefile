# Front door: every target installs what is missing first, so a fresh Debian 12 machine needs
# nothing but `make run` or `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# A fuzz run lasts FUZZ_SECONDS per target, or FUZZ_RUNS executions per target when that is set.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test run sanitize bench fuzz fuzz-build clean format

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD) $(ARGS)

# Parser and decoder tests under address and undefined-behaviour sanitizers.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSCISSEL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target sanitize_tests
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -L sanitize

# Speed and memory against the ffmpeg command line (never part of `make test`; takes a while).
bench: build
	./bench/bench.sh $(BUILD)

# Fuzz targets (clang, libFuzzer, address and undefined sanitizers) over a seed corpus that the
# normal build's fuzz_seeds writes; crashes land in $(FUZZ_BUILD)/crashes.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCISSEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: build fuzz-build
	cmake --build $(BUILD) -j $(JOBS) --target fuzz_seeds
	./scripts/run-fuzz.sh $(BUILD) $(FUZZ_BUILD) "$(FUZZ_SECONDS)" "$(FUZZ_RUNS)"

# Applies the tree's one code style (.clang-format) to every tracked source file.
format: deps
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
