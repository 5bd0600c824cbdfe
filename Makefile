# The two commands of the README: `make run` and `make test`; `make check` is the quicker loop
# while editing: the same suite without building the clang fuzz tree.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
WINDOWS_ENGINE_BUILD ?= build-windows-engine
WINDOWS_BUILD ?= build-windows
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test check fuzz-build windows-engine-build windows-engine-test windows windows-test package clean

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

# The parts that need no Qt (core, the table engine, the print spooler) cross-built for Windows with
# MinGW-w64; their tests run under Wine.
windows-engine-build: deps
	@cmake -S . -B $(WINDOWS_ENGINE_BUILD) -G Ninja -DMARBETE_QT=OFF -DMARBETE_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(WINDOWS_ENGINE_BUILD) -j $(JOBS)

windows-engine-test: windows-engine-build
	@cd $(WINDOWS_ENGINE_BUILD) && ctest --output-on-failure -j 2 --timeout 900

# The whole program for Windows with Qt for Windows (built from Debian's qtbase source the first
# time, into a cache folder outside the clone, and reused after): marbete.exe, the folder it runs
# from (marbete-windows/) and its installer.
windows: deps
	@qt=$$(scripts/build-qt-windows | tail -n 1) && \
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DMARBETE_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) -DCMAKE_PREFIX_PATH=$$qt \
	  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
	  -DMARBETE_LINUX_BUILD=$(abspath $(BUILD)) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The widget tests and the program's process tests under Wine, on a private X display; the Linux
# build prints the reference label that the Windows one is compared with.
windows-test: windows build
	@cd $(WINDOWS_BUILD) && ctest --output-on-failure -j 2 --timeout 900

run: build
	@scripts/run-demo $(BUILD)

# Both trees' tests run even when the first has failures; either failing fails the command.
test: build fuzz-build windows-engine-build
	@status=0; \
	(cd $(BUILD) && ctest --output-on-failure -j 2 --timeout 900) || status=1; \
	(cd $(WINDOWS_ENGINE_BUILD) && ctest --output-on-failure -j 2 --timeout 900) || status=1; \
	exit $$status

check: build
	@cd $(BUILD) && ctest --output-on-failure -j 2 --timeout 900

package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(WINDOWS_ENGINE_BUILD) $(WINDOWS_BUILD)
