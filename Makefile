# Thin wrapper around the CMake presets.
#   make test   install what is missing, build with warnings as errors and sanitizers, run ctest
#   make bench  release build, run the benchmarks
#   make demo   full update of a simulated appliance
#   make demo-plan-check  vexaupdate-plan against the real run, every demo model and scenario
#   make fuzz-long  each fuzz target to ten million executions or FUZZ_SECONDS
#   make cross-test  build everything for the appliance's armhf, run ctest under qemu-arm
#   make build-release-tests  compile (not run) the Release build with the tests, warnings as errors
.PHONY: all deps build test bench demo demo-plan-check fuzz fuzz-long clean cross-deps cross-test build-release-tests

# Debian packages the build, the tests and the demo need.
DEB_PACKAGES := cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev \
	libbenchmark-dev libcrypt-dev clang libclang-rt-14-dev e2fsprogs xz-utils zstd \
	util-linux procps tar coreutils python3 busybox tzdata diffutils sed grep cron faketime binutils \
	libsodium-dev minisign man-db time

JOBS ?= $(shell nproc)

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

test: build
	ctest --preset test -j $(JOBS)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run build/fuzz 5

# The Release build with the tests: optimisation finds warnings a Debug build
# does not show, so CI compiles it with warnings as errors (the tests run in
# the Debug and armhf builds).
build-release-tests: deps
	cmake --preset release-tests >/dev/null
	cmake --build --preset release-tests -j $(JOBS)

# The appliance's architecture: Debian's armhf cross compiler, the armhf
# libraries through multiarch, qemu-user to run the programs and the tests.
CROSS_ARCH := armhf
CROSS_DEB_PACKAGES := g++-arm-linux-gnueabihf qemu-user qemu-user-binfmt libicu-dev:$(CROSS_ARCH) \
	libcrypt-dev:$(CROSS_ARCH) libgtest-dev:$(CROSS_ARCH) libgmock-dev:$(CROSS_ARCH) \
	libsodium-dev:$(CROSS_ARCH)

cross-deps: deps
	@if ! dpkg --print-foreign-architectures | grep -qx $(CROSS_ARCH); then \
		echo "adding the $(CROSS_ARCH) architecture to dpkg"; \
		dpkg --add-architecture $(CROSS_ARCH) && apt-get update -qq; \
	fi
	@missing=$$(for p in $(CROSS_DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Every program, library and test built for armhf; the suite runs under qemu-arm.
cross-test: cross-deps
	cmake --preset armhf >/dev/null
	cmake --build --preset armhf -j $(JOBS)
	ctest --preset armhf -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@if [ -x bench/run ]; then bench/run build/release; else echo "no benchmarks yet"; fi

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@if [ -x fuzz/run ]; then fuzz/run build/fuzz 300; fi

# Each fuzz target in turn until it reached FUZZ_RUNS executions or ran
# FUZZ_SECONDS, whichever comes first, at low priority; prints the executions
# each reached.
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 3600
fuzz-long: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	nice -n 10 fuzz/run build/fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

# make demo [MODEL=standard|junior|bootdev] [SCENARIO=ok|verify-retry|rollback|interrupted]
MODEL ?= standard
SCENARIO ?= ok
demo: deps
	cmake --preset release >/dev/null
	# The whole release build (a few seconds more than the demo's own programs),
	# so that `cmake --install build/release` works right after the demo.
	cmake --build --preset release -j $(JOBS)
	tools/demo build/release --model $(MODEL) --scenario $(SCENARIO)

# Every demo model and scenario, and refused packages on each model: the
# plan's new directory is the one the run leaves, its result the updater's.
demo-plan-check: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target updater vexaupdate-plan vexacksum vexa-sandbox bench_seccomp_errno
	tools/demo-plan-check build/release demo-out/plan-check

clean:
	rm -rf build
