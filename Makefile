# The two everyday commands: `make run` and `make test`.
BUILD_DIR := build

.PHONY: all bootstrap build run test clean

all: build

bootstrap:
	scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j$$(nproc)

run: build
	scripts/demo $(BUILD_DIR)/ZMInstallMGR

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD_DIR)
