# SPDX-License-Identifier: BSD-2-Clause
# Front door over CMake: every target does its own set-up.
BUILD ?= build
JOBS ?= 2

FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

# CMake's makes call one another: their "Entering directory" lines say nothing.
MAKEFLAGS += --no-print-directory

# The suite of the build in folder $(1), then how many tests were skipped
# and why.
suite = cd "$(1)" && ctest --progress --output-on-failure --output-junit junit.xml -j$(JOBS); \
	status=$$?; sh "$(CURDIR)/tools/skipped-tests" junit.xml; exit $$status

.PHONY: all deps configure build release run test sanitize-test fuzz bench \
	install uninstall install-sample-db deb clean

all: build

# calendar brings the files that the sample, a cross-check and the
# package's chronology are made of; the package's build dependencies,
# lintian, autopkgtest and debootstrap (for a bare testbed) let the suite
# build and check the Debian package.
deps:
	@sh tools/install-deps
	@sh tools/install-deps -o calendar
	@sh tools/install-deps -o -b
	@sh tools/install-deps -o lintian autopkgtest debootstrap

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || \
	  { echo "configuring $(BUILD)/"; cmake -S . -B $(BUILD) --log-level=WARNING; }

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Builds only the two programs, not the suite.
run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target velkorn sample_db
	$(BUILD)/velkorn -d $(BUILD)/velkorn.db

test: build
	@$(call suite,$(BUILD))

# The whole suite on a build with AddressSanitizer, LeakSanitizer and UBSan.
sanitize-test: deps
	@test -f $(BUILD)-asan/CMakeCache.txt || \
	  cmake -S . -B $(BUILD)-asan --log-level=WARNING -DVELKORN_SANITIZE=ON
	@cmake --build $(BUILD)-asan -j$(JOBS)
	@$(call suite,$(BUILD)-asan)

# Each libFuzzer target for FUZZ_SECONDS, from the committed seeds (and,
# for the importer's readers, the sample and exported files); what it
# finds stays in $(BUILD)-fuzz.
fuzz: deps
	@sh tools/install-deps clang libclang-rt-14-dev
	@test -f $(BUILD)-fuzz/CMakeCache.txt || \
	  CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DVELKORN_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j$(JOBS)
	mkdir -p $(BUILD)-fuzz/corpus/database $(BUILD)-fuzz/corpus/arguments
	$(BUILD)-fuzz/fuzz/fuzz_database -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=3 \
	  -print_final_stats=1 $(BUILD)-fuzz/corpus/database fuzz/corpus/database
	VELKORN_FUZZ_DB="$(CURDIR)/fuzz/corpus/database/valid.db" \
	  $(BUILD)-fuzz/fuzz/fuzz_arguments -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=3 \
	  -print_final_stats=1 "$(abspath $(BUILD))-fuzz/corpus/arguments" "$(CURDIR)/fuzz/corpus/arguments"
	sh tools/fuzz-readers $(BUILD)-fuzz $(FUZZ_SECONDS)

# Timings against the goals, of the default build and of the Debian
# package's velkorn; never part of the tests.
bench: build deb
	@sh tools/install-deps hyperfine sqlite3 calendar time valgrind
	cmake --build $(BUILD) -j$(JOBS) --target sample_db bench_generate
	bash tools/bench $(BUILD) $(BUILD)-deb

# The release build of both programs, without the tests.
release: deps
	@test -f $(BUILD)-release/CMakeCache.txt || cmake -S . -B $(BUILD)-release \
	  --log-level=WARNING -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	@cmake --build $(BUILD)-release -j$(JOBS)

install: release
	cmake --install "$(BUILD)-release" --prefix "$(PREFIX)" --strip

# Removes what `make install` put in place with the same PREFIX.
uninstall: release
	@cmake -DBUILD_DIR="$(BUILD)-release" -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

# Puts the database that `make run` shows where a plain `velkorn` finds
# it; an existing /etc/velkorn.db is kept unless FORCE=1.
install-sample-db: release
	cmake --build $(BUILD)-release --target sample_db
	@if { [ -e /etc/velkorn.db ] || [ -L /etc/velkorn.db ]; } && [ "$(FORCE)" != 1 ]; then \
	  echo "/etc/velkorn.db exists; make install-sample-db FORCE=1 replaces it" >&2; exit 1; fi
	rm -f /etc/velkorn.db
	install -m 644 $(BUILD)-release/velkorn.db /etc/velkorn.db

# The Debian package, built by dpkg-buildpackage from a copy of the tree in
# $(BUILD)-deb, where the .deb and its companions land.
deb: deps
	@sh tools/install-deps -b
	@deb=$$(sh tools/build-deb $(BUILD)-deb $(JOBS)) && echo "make deb: the package is $$deb"

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz $(BUILD)-deb $(BUILD)-release
