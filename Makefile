# Front door over CMake: every target does its own set-up.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build run test clean

all: build

deps:
	@sh tools/install-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The sample is made of Debian's calendar files where they can be had.
run: build
	@sh tools/install-deps -o calendar
	cmake --build $(BUILD) --target sample_db
	$(BUILD)/velkorn -d $(BUILD)/velkorn.db

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)
