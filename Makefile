# Thin wrapper around the CMake presets.
#   make test   install what is missing, build with warnings as errors and sanitizers, run ctest
#   make bench  release build, run the benchmarks
#   make demo   full update of a simulated appliance
#   make cross-test  build everything for the appliance's armhf, run ctest under qemu-arm
.PHONY: all deps build test bench demo fuzz clean cross-deps cross-test

# Debian packages the build, the tests and the demo need.
DEB_PACKAGES := cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev \
	libbenchmark-dev libcrypt-dev clang libclang-rt-14-dev e2fsprogs xz-utils \
	util-linux procps tar coreutils python3 busybox tzdata diffutils sed grep cron faketime binutils

JOBS ?= $(shell nproc)

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

test: build
	ctest --preset test -j $(JOBS)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run build/fuzz 5

# The appliance's architecture: Debian's armhf cross compiler, the armhf
# libraries through multiarch, qemu-user to run the programs and the tests.
CROSS_ARCH := armhf
CROSS_DEB_PACKAGES := g++-arm-linux-gnueabihf qemu-user libicu-dev:$(CROSS_ARCH) \
	libcrypt-dev:$(CROSS_ARCH) libgtest-dev:$(CROSS_ARCH) libgmock-dev:$(CROSS_ARCH)

cross-deps: deps
	@if ! dpkg --print-foreign-architectures | grep -qx $(CROSS_ARCH); then \
		echo "adding the $(CROSS_ARCH) architecture to dpkg"; \
		dpkg --add-architecture $(CROSS_ARCH) && apt-get update -qq; \
	fi
	@missing=$$(for p in $(CROSS_DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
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

# make demo [MODEL=standard|junior|bootdev] [SCENARIO=ok|verify-retry|rollback]
MODEL ?= standard
SCENARIO ?= ok
demo: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target updater vexacksum vexa-sandbox bench_seccomp_errno
	tools/demo build/release --model $(MODEL) --scenario $(SCENARIO)

clean:
	rm -rf build
