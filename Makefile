# Thin wrapper around the CMake presets.
#   make test   install what is missing, build with warnings as errors and sanitizers, run ctest
#   make bench  release build, run the benchmarks
#   make demo   full update of a simulated appliance
.PHONY: all deps build test bench demo fuzz clean

# Debian packages the build, the tests and the demo need.
DEB_PACKAGES := cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev \
	libbenchmark-dev libcrypt-dev clang libclang-rt-14-dev e2fsprogs xz-utils \
	util-linux procps tar coreutils python3 busybox tzdata diffutils sed grep cron faketime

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
