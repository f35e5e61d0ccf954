# Portvue — top-level entry points. `make test` and `make demo` are all a newcomer needs.
BUILD_DIR ?= build
FUZZ_DIR  ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build test test-asan test-tsan bench fuzz demo run install deb check-packages clean format format-check

all: build

deps:
	bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer (CI runs it), and under
# ThreadSanitizer (run by hand: Qt itself is not instrumented, see HACKING.md).
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
# Line tables only (-g1): a sanitizer's report still names file and line, and the build takes a
# fifth less time than with full debug information.
SAN_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTVUE_BENCH=OFF \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

test-asan: deps
	cmake -S . -B $(ASAN_DIR) $(SAN_CMAKE) -DPORTVUE_SANITIZE=address
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) $(SAN_CMAKE) -DPORTVUE_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: deps
	$(MAKE) build
	bash scripts/run-benchmarks.sh $(BUILD_DIR)

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DPORTVUE_FUZZ=ON -DPORTVUE_TESTS=OFF -DPORTVUE_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

demo: deps
	$(MAKE) build
	bash scripts/demo.sh $(BUILD_DIR)

run: build
	$(BUILD_DIR)/app/portvue

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian packages (portvue, portvue-relay, portvue-sim), built by dpkg-buildpackage in a copy of
# the tree under $(DEB_DIR), where the .deb files land. check-packages also checks, installs and
# purges them (scripts/check-packages.sh says what it does to this machine).
DEB_DIR ?= build-deb
deb:
	bash scripts/build-packages.sh $(DEB_DIR)

check-packages:
	bash scripts/check-packages.sh $(DEB_DIR)

# Formatting: `make format` rewrites, `make format-check` only reports (CI runs it).
FORMAT_FILES = git ls-files '*.cpp' '*.h'
format:
	$(FORMAT_FILES) | xargs clang-format -i

format-check:
	$(FORMAT_FILES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR) $(TSAN_DIR) $(DEB_DIR)
