# The two set-up commands of the README:
#   make demo   builds the plug-in for Linux and Windows, shows what a host sees of each and
#               renders the built-in demo with every factory program into demo/
#   make test   builds and runs the whole test suite: native tests under AddressSanitizer and
#               UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and the
#               Windows DLL with its tests under Wine
# Each installs the Debian packages it needs first (as root; otherwise it prints the command).

SHELL := /bin/bash
BUILD ?= build
NATIVE := $(BUILD)/native
WINDOWS := $(BUILD)/windows
RELEASE := $(BUILD)/release
TSAN := $(BUILD)/tsan
JOBS ?= $(shell nproc)

BUILD_PACKAGES := cmake ninja-build g++ clang-format googletest libgtest-dev libbenchmark-dev binutils \
	libsndfile1-dev libcli11-dev python3 python3-mido nodejs \
	libxcb1-dev libcairo2-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core \
	libx11-dev libxtst-dev libxdamage-dev libxres-dev
# The LV2 form: its headers, the lilv test host and tools, the Turtle validator's sordi.
BUILD_PACKAGES += lv2-dev liblilv-dev lilv-utils sordi
# The VST 3 interface headers (pluginterfaces/).
BUILD_PACKAGES += juce-modules-source-data
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 \
	wine wine64 xvfb xauth x11-apps imagemagick

# The test builds treat warnings in our own targets as errors; the release build does not.
CMAKE_SANITIZED := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENNOMAR_SANITIZE=ON -DFENNOMAR_WERROR=ON -DCMAKE_CXX_FLAGS="-O1 -g"
CMAKE_WINDOWS := -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	-DFENNOMAR_WERROR=ON
CMAKE_RELEASE := -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENNOMAR_BENCH=ON -DFENNOMAR_TESTS=OFF

.PHONY: demo test deps native windows tsan release bench tsan-test run-tsan-tests install package clean

deps:
	@tools/install-deps.sh $(BUILD_PACKAGES) $(WINDOWS_PACKAGES)

native: deps
	cmake -S . -B $(NATIVE) $(CMAKE_SANITIZED) >/dev/null
	cmake --build $(NATIVE) -j $(JOBS)

windows: deps
	cmake -S . -B $(WINDOWS) $(CMAKE_WINDOWS) >/dev/null
	cmake --build $(WINDOWS) -j $(JOBS)

# The ThreadSanitizer build: the plug-ins and the test programs that hold the concurrency tests.
tsan: deps
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENNOMAR_TSAN=ON -DFENNOMAR_CLI=OFF -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target host_tests unit_tests x11_tests
	cmake --build $(TSAN) -j $(JOBS) --target clap_tests
	cmake --build $(TSAN) -j $(JOBS) --target vst3_tests
	cmake --build $(TSAN) -j $(JOBS) --target lv2_tests

release: deps
	cmake -S . -B $(RELEASE) $(CMAKE_RELEASE) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

test: native windows tsan
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) --timeout 600 </dev/null
	$(MAKE) --no-print-directory run-tsan-tests
	tools/run-wine-tests.sh $(WINDOWS)

demo: release windows
	@echo "== what a host sees of the Linux plug-in ($(RELEASE)/Fennomar.so)"
	@$(RELEASE)/cli/fennomar-info $(RELEASE)/Fennomar.so
	@echo
	@echo "== what a host sees of the Windows plug-in under Wine ($(WINDOWS)/Fennomar.dll)"
	@eval "$$(tools/wine-session.sh start $(WINDOWS))"; \
	  /usr/lib/wine/wine64 $(WINDOWS)/cli/fennomar-info.exe $(WINDOWS)/Fennomar.dll </dev/null; \
	  status=$$?; tools/wine-session.sh stop $(WINDOWS); exit $$status
	@if [ -x tools/render-demo.sh ]; then tools/render-demo.sh $(RELEASE) demo; fi

# The benchmark set-up also brings the peer instrument of the side-by-side case (Debian's
# dpf-plugins-vst, and dpf-plugins-lv2 for the LV2 case); the whole run is pinned to one core,
# BENCH_CORE.
BENCH_PACKAGES := dpf-plugins-vst util-linux
BENCH_PACKAGES += dpf-plugins-lv2
BENCH_CORE ?= 1

bench: release
	@tools/install-deps.sh $(BENCH_PACKAGES)
	taskset -c $(BENCH_CORE) $(RELEASE)/bench/fennomar_bench
	tools/with-xvfb.sh taskset -c $(BENCH_CORE) $(RELEASE)/bench/fennomar-editor-bench

# The concurrency tests under ThreadSanitizer (part of make test); any race report fails them.
tsan-test: tsan
	$(MAKE) --no-print-directory run-tsan-tests

run-tsan-tests:
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN)/tests/host_tests --gtest_filter='Concurrency*' </dev/null
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN)/tests/unit_tests --gtest_filter='Writers*' </dev/null
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN)/tests/clap_tests --gtest_filter='Concurrency*' </dev/null
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" tools/with-xvfb.sh $(TSAN)/tests/x11_tests --gtest_filter='ConcurrencyEditor*' </dev/null
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN)/tests/lv2_tests --gtest_filter='Lv2Concurrency*' </dev/null
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN)/tests/vst3_tests --gtest_filter='Vst3Concurrency*' </dev/null

# For the current user: the plug-in into ~/.vst, the LV2 bundle into ~/.lv2, the VST 3 bundle
# into ~/.vst3, the command-line tools into ~/.local/bin.
install: release
	install -D -m 644 $(RELEASE)/Fennomar.so $(HOME)/.vst/Fennomar.so
	install -D -m 644 $(RELEASE)/Fennomar.clap $(HOME)/.clap/Fennomar.clap
	rm -rf $(HOME)/.lv2/Fennomar.lv2
	mkdir -p $(HOME)/.lv2 && cp -rL $(RELEASE)/Fennomar.lv2 $(HOME)/.lv2/Fennomar.lv2
	install -D -m 644 $(RELEASE)/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so \
	  $(HOME)/.vst3/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so
	cmake --install $(RELEASE) --component tools --prefix $(HOME)/.local

# The Debian package of the Linux plug-in and tools, and the zip of the Windows DLL.
# dpkg-shlibdeps (dpkg-dev) computes the Debian package's dependencies.
package: release windows
	@tools/install-deps.sh dpkg-dev
	cd $(RELEASE) && cpack -G DEB
	cd $(WINDOWS) && cpack -G ZIP

clean:
	rm -rf $(BUILD) demo
