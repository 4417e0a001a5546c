# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build
WIN32_BUILD_DIR := build-win32

.PHONY: all bootstrap build windows run test clean

all: build

bootstrap:
	scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j$$(nproc)

# The Windows program, cross-built: $(WIN32_BUILD_DIR)/ZMInstallMGR.exe.
windows: bootstrap
	cmake -S . -B $(WIN32_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build $(WIN32_BUILD_DIR) -j$$(nproc)

run: build
	scripts/demo $(BUILD_DIR)/ZMInstallMGR

test: build windows
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)
	cd $(WIN32_BUILD_DIR) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD_DIR)
