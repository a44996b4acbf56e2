# Front door. `make test` and `make demo` work on a fresh Debian machine as root.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON

.PHONY: all deps configure build test demo gui bench package clean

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

# A Debian package of the programs, UpDate.so and libvcl.so, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@for b in bench/*.sh; do [ -x "$$b" ] && "$$b" $(BUILD); done; true

clean:
	rm -rf $(BUILD)
