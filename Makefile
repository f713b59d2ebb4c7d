# RovanKit: `make demo` runs the host program, `make test` builds and runs every test.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
# make fuzz: seconds of fuzzing per target.
FUZZ_SECONDS ?= 60
FUZZ_CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench fuzz fuzz-configure fuzz-build clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests $(BUILD)

# make demo: the chooser on your home folder when there is a display (the chosen paths are
# printed; cancelling is no error), else the folder listed in the terminal. The file manager
# stand-in's service file goes to the user's bus services first, so the bus starts it when the
# chooser asks for a file operation.
demo: build
	@services="$${XDG_DATA_HOME:-$(HOME)/.local/share}/dbus-1/services"; mkdir -p "$$services" && \
		cp $(BUILD)/dbus-services/com.meridane.rovan.service "$$services/"
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ "$${ROVAN_BACKEND:-gtk}" = gtk ]; then \
		$(BUILD)/rovan-panel --open "$(HOME)" || [ $$? -eq 1 ]; \
	else \
		$(BUILD)/rovan-panel --list "$(HOME)"; \
	fi

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DROVAN_BUILD_TESTS=OFF -DROVAN_BUILD_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash scripts/run-bench build-bench

# The fuzz targets of fuzz/, built with clang, libFuzzer and the address and undefined-behaviour
# sanitizers in build-fuzz/, then each run for FUZZ_SECONDS (scripts/run-fuzz).
# (fuzz-configure and fuzz-build are its first steps; FUZZ_CMAKE_FLAGS adds to the configuration.)
fuzz-configure:
	@bash scripts/install-deps fuzz
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVAN_BUILD_TESTS=OFF -DROVAN_BUILD_FUZZ=ON $(FUZZ_CMAKE_FLAGS) >/dev/null

fuzz-build: fuzz-configure
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-tsan build-bench build-fuzz
