# The two commands of the README: `make run` and `make test`; `make check` is the quicker loop
# while editing: the same suite without building the clang fuzz tree.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test check fuzz-build package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DMARBETE_FUZZ_BUILD=$(abspath $(FUZZ_BUILD)) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The fuzz target needs clang's libFuzzer, so it has a build tree of its own.
fuzz-build: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DMARBETE_FUZZ=ON -DMARBETE_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_table_open fuzz_index_open fuzz_index_write

run: build
	@scripts/run-demo $(BUILD)

test: build fuzz-build
	@cd $(BUILD) && ctest --output-on-failure -j 2 --timeout 900

check: build
	@cd $(BUILD) && ctest --output-on-failure -j 2 --timeout 900

package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
