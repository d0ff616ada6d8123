# Front door over CMake: every target does its own set-up.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps configure build run test clean

all: build

# calendar brings the files that the sample and a cross-check are made of.
deps:
	@sh tools/install-deps
	@sh tools/install-deps -o calendar

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cmake --build $(BUILD) --target sample_db
	$(BUILD)/velkorn -d $(BUILD)/velkorn.db

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)
