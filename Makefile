# Front door. `make test` and `make demo` work on a fresh Debian machine as root.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON

.PHONY: all deps configure build test demo bench clean sanitize fuzz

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

bench: build
	@for b in bench/*.sh; do [ -x "$$b" ] && "$$b" $(BUILD); done; true

# The whole suite under AddressSanitizer and UBSan, in its own build; then the
# tests that run threads under ThreadSanitizer (scripts/sanitize.sh).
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

clean:
	rm -rf $(BUILD)
