# Thin wrapper over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all build demo test test-asan clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The main job: identify every file in samples/.
demo: build
	build/default/qxid samples/*

test: build
	ctest --preset default

test-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

clean:
	rm -rf build
