# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build
WIN32_BUILD_DIR := build-win32
ASAN_BUILD_DIR := build-asan
FUZZ_BUILD_DIR := build-fuzz
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# The GUI tests preload a spy ahead of the runtime; the X font library keeps
# allocations until exit.
SANITIZER_ENV := ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp
# Seconds of fuzzing per target: a short bounded run in `make test`.
FUZZ_SECONDS ?= 15
# The run model's property runs fewer cases in the sanitized build, which is
# slower; `make check-model` runs MODEL_CASES from a fresh seed.
SANITIZED_MODEL_PARAMS := seed=1616 max_success=200
MODEL_CASES ?= 5000

.PHONY: all bootstrap build windows dist screenshots sanitized fuzzers run test fuzz mutate check-model clean

all: build

bootstrap:
	scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_BUILD_TESTS=ON
	cmake --build $(BUILD_DIR) -j$$(nproc)

# The Windows program, cross-built: $(WIN32_BUILD_DIR)/ZMInstallMGR.exe. Its
# build lists the tests by running them under wine, so the wine prefix comes first.
windows: bootstrap
	cmake -S . -B $(WIN32_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	tests/win32/wine-run $(WIN32_BUILD_DIR)/wineprefix
	cmake --build $(WIN32_BUILD_DIR) -j$$(nproc)

# The archive for the users: $(WIN32_BUILD_DIR)/ZMInstallMGR-<version>-win32.zip.
dist: windows
	cmake --build $(WIN32_BUILD_DIR) --target dist

# The pictures in docs/, of the Windows program under wine and of the Linux program;
# the runs they show take the tests' slow device and download stand-in.
screenshots: build windows
	cmake --build $(BUILD_DIR) -j6 --target slowwrites
	cmake --build $(WIN32_BUILD_DIR) -j6 --target rapi InstallManager
	scripts/screenshots $(WIN32_BUILD_DIR)/ZMInstallMGR.exe
	scripts/screenshots $(BUILD_DIR)/ZMInstallMGR

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitized: bootstrap
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$(SANITIZE)" \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$(SANITIZE)" -DZM_MODEL_PARAMS="$(SANITIZED_MODEL_PARAMS)"
	cmake --build $(ASAN_BUILD_DIR) -j$$(nproc)

# The project with clang and the fuzz flags, its fuzz targets (tests/fuzz) in
# place of the tests.
fuzzers: bootstrap
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD_DIR) -DZM_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) -j$$(nproc)

# Only what the tool and its demonstration need: the program alone, in a build
# that leaves the tests out unless `make build` configured it before.
run:
	scripts/bootstrap run
	[ -f $(BUILD_DIR)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) --target ZMInstallMGR -j$$(nproc)
	scripts/demo $(BUILD_DIR)/ZMInstallMGR

# Under load, a test process under wine was seen to crash as it exited, after
# its test had run (or been skipped): a Windows test that fails is run once
# more, and a failure of ours fails both times.
test: build windows dist sanitized fuzzers
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)
	cd $(WIN32_BUILD_DIR) && ctest --output-on-failure -j$$(nproc) --repeat until-pass:2
	cd $(ASAN_BUILD_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j$$(nproc)
	cd $(FUZZ_BUILD_DIR) && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j$$(nproc)

# The fuzz targets for longer: ten minutes each unless FUZZ_SECONDS says otherwise.
fuzz: FUZZ_SECONDS = 600
fuzz: fuzzers
	cd $(FUZZ_BUILD_DIR) && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j$$(nproc)

# Each one-line change of tests/mutations.txt in a scratch copy (build-mutate/):
# the unit and GUI tests must fail on every one. Minutes; not part of `make test`.
mutate: bootstrap
	scripts/mutate

# Whole runs against the run model for longer, from a fresh seed unless
# RC_PARAMS names one; every RapidCheck parameter in RC_PARAMS passes through.
check-model: build
	cd $(BUILD_DIR) && RC_PARAMS="max_success=$(MODEL_CASES) $(RC_PARAMS)" \
	  tests/model_tests --gtest_filter='RunModel.*'

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR) $(WIN32_BUILD_DIR) build-mutate
