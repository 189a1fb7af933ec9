# Front door for the build. `make` builds build/channelbot and the
# simulator build/chatsim (a compiler and CMake are all they need); `make
# test` builds and runs every test once, in the build where it finds most:
# the unit tests in the sanitizer build, the end-to-end tests against the
# program as it ships (and a handful of them against the sanitizer build's
# too), then a short fuzz smoke run. `make demo` and `make test` first check
# their prerequisites (tools/prerequisites.sh, the one list of packages) and,
# run as root with apt-get, install what is missing.

PREFIX ?= /usr/local
JOBS ?= 2
# The end-to-end tests spend their time waiting (on the simulator, on the
# bot's pauses under faketime), not computing: more of them run side by side
# than there are processors.
E2E_JOBS ?= 6
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CTEST := ctest --output-on-failure --timeout 300

# The sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer): the
# unit tests, and the program and simulator that the e2e-sanitized handful
# runs against. It compiles no end-to-end tests; the release build's serve.
CONFIGURE_ASAN := cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	-DCHANNELBOT_SANITIZE=ON -DCHANNELBOT_UNIT_TESTS=ON -DCHANNELBOT_E2E_TESTS=OFF $(CMAKE_FLAGS)
# The release build (what `make` and `make install` use) with the end-to-end
# tests and no unit tests.
CONFIGURE_RELEASE := cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_INSTALL_PREFIX=$(PREFIX) -DCHANNELBOT_UNIT_TESTS=OFF -DCHANNELBOT_E2E_TESTS=ON \
	-DCHANNELBOT_E2E_SANITIZED_BINARIES=$(CURDIR)/build-asan $(CMAKE_FLAGS)

RUN_UNIT_TESTS = cd build-asan && $(SANITIZER_ENV) $(CTEST) -L unit -j$(JOBS)
RUN_E2E_TESTS = cd build && $(SANITIZER_ENV) $(CTEST) -L e2e -j$(E2E_JOBS)

.PHONY: all build test unit-test e2e-test asan-test unit-build e2e-build unit-run e2e-run fuzz-build fuzz-smoke demo bench fuzz soak install clean plain-build-check layer-check format format-check

all: build

# The prefix is given at configure time too: the program names the installed
# example configuration when config.txt is missing.
build:
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build build -j$(JOBS) --target channelbot chatsim

# The builds first, one after the other (both use build-asan); then the
# end-to-end tests, which mostly wait, run beside the unit tests and the fuzz
# build, which compute; then the fuzz smoke run.
test:
	tools/prerequisites.sh test
	$(MAKE) -j1 layer-check format-check unit-build e2e-build
	@echo "Unit tests, end-to-end tests and fuzz build side by side; each one's output follows when it is done"
	$(MAKE) -j3 --output-sync=target unit-run e2e-run fuzz-build
	$(MAKE) fuzz-smoke

# `make format` applies .clang-format; `make format-check` (part of make
# test) fails on a file that drifts from it.
format:
	tools/format.sh

format-check:
	tools/format.sh --check

# Fails on an include that points up a layer (tools/check_layers.sh names them).
layer-check:
	tools/check_layers.sh

# Shows that `make build` needs no test library: configures and builds the
# program with CMake told that GoogleTest does not exist.
plain-build-check:
	cmake -S . -B build-plain $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON $(CMAKE_FLAGS)
	cmake --build build-plain -j$(JOBS) --target channelbot
	./build-plain/channelbot --version

# The unit tests, in the sanitizer build.
unit-test: unit-build
	$(RUN_UNIT_TESTS)

# Every end-to-end test against the release build's program and simulator,
# and the handful in tests/e2e/sanitizer_handful.txt against the sanitizer
# build's as well (labelled e2e-sanitized), in one run.
e2e-test: e2e-build
	$(RUN_E2E_TESTS)

# Everything that runs under the sanitizers: the unit tests and the
# e2e-sanitized handful.
asan-test:
	$(MAKE) -j1 unit-build e2e-build
	$(RUN_UNIT_TESTS)
	cd build && $(SANITIZER_ENV) $(CTEST) -L e2e-sanitized -j$(E2E_JOBS)

# The parts of unit-test and e2e-test: the builds, and the runs of what was
# built.
unit-build:
	$(CONFIGURE_ASAN)
	cmake --build build-asan -j$(JOBS) --target channelbot_tests

e2e-build:
	$(CONFIGURE_ASAN)
	cmake --build build-asan -j$(JOBS) --target channelbot chatsim
	$(CONFIGURE_RELEASE)
	cmake --build build -j$(JOBS) --target channelbot chatsim channelbot_e2e_tests

unit-run:
	$(RUN_UNIT_TESTS)

e2e-run:
	$(RUN_E2E_TESTS)

build-fuzz/.configured:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCHANNELBOT_FUZZ=ON $(CMAKE_FLAGS)
	touch $@

fuzz-build: build-fuzz/.configured
	cmake --build build-fuzz -j$(JOBS) --target fuzzers

fuzz-smoke: fuzz-build
	tools/run_fuzzers.sh build-fuzz $(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	tools/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

demo:
	tools/prerequisites.sh demo
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j$(JOBS) --target channelbot chatsim
	tools/demo/run_demo.sh build/channelbot build/chatsim

bench:
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCHANNELBOT_BENCH=ON -DCHANNELBOT_TESTS=OFF
	cmake --build build-bench -j$(JOBS)
	./build-bench/channelbot_bench

# Kills the real bot 200 times while it rewrites a 100,000-record database.
soak:
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j$(JOBS) --target channelbot crash_soak
	./build/crash_soak build/channelbot 200 100000

# The program and the simulator (channelbot-chatsim), both stripped; the
# manual pages channelbot(1) and channelbot-chatsim(1); the example
# configuration and the systemd unit (its ExecStart following PREFIX) under
# share/channelbot/examples.
install: build
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX) --strip

clean:
	rm -rf build build-asan build-fuzz build-bench build-plain demo-run
