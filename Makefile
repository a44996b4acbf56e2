# Front door. `make test` and `make demo` work on a fresh Debian machine as root.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON

.PHONY: all deps configure build test demo gui bench package clean sanitize fuzz

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

demo: build
	@scripts/demo.sh $(BUILD)

# The host's window on the demo station (under xvfb-run without a display).
gui: build
	@scripts/gui.sh $(BUILD)

# A Debian package of the programs, UpDate.so and libvcl.so (with libvcl-fltk.so), in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# Every benchmark; one that fails is named, the others still run, and the
# target fails at the end.
bench: build
	@failed=; for b in bench/*.sh; do \
	  "$$b" $(BUILD) || { echo "bench: $$b failed (status $$?)" >&2; failed="$$failed $$b"; }; \
	done; [ -z "$$failed" ] || { echo "bench: failed:$$failed" >&2; exit 1; }

# Clang's thread-safety analysis, the whole suite under AddressSanitizer and
# UBSan, then the tests that run threads under ThreadSanitizer, each in its
# own build tree (scripts/sanitize.sh).
sanitize: deps
	@scripts/sanitize.sh

# Every fuzz target (clang, libFuzzer, ASan+UBSan) for FUZZ_SECONDS each.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSTATION_SANITIZE=ON -DSTATION_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every build tree the targets above make.
clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) build-tsa build-asan build-tsan
