# Thin wrapper over CMake. Build trees live under build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DSKARNEL_WERROR=ON
endif

# Everything: the game, the scores service, the tests and the benchmarks.
ALL_PARTS = -DSKARNEL_BUILD_TESTS=ON -DSKARNEL_BUILD_BENCH=ON -DSKARNEL_BUILD_SERVER=ON
# The game and its service alone, for a tree made by `make play`; a tree that
# is already configured keeps what it builds.
PLAY_PARTS = $(if $(wildcard build/release/CMakeCache.txt),,-DSKARNEL_BUILD_TESTS=OFF \
               -DSKARNEL_BUILD_BENCH=OFF -DSKARNEL_BUILD_SERVER=ON)

.PHONY: deps deps-play build build-play build-asan play serve test test-normal test-asan test-format \
        test-folders format bench sound-report clean \
        web play-web test-web bench-web

deps:
	@bash scripts/install-deps game service tests web

deps-play:
	@bash scripts/install-deps game service

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(ALL_PARTS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build/release -j $(JOBS)

build-play: deps-play
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(PLAY_PARTS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build/release -j $(JOBS) --target skarnel skarnel-scores

build-asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARNEL_SANITIZE=ON $(ALL_PARTS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build/asan -j $(JOBS)

# The game with the scores service beside it on 127.0.0.1:8787 (unless one
# already answers there), stopped when the game ends.
play: build-play
	bash scripts/scores-service around ./build/release/skarnel $(ARGS)

# The scores service alone, in the foreground (SERVE_ARGS for more options).
serve: build-play
	bash scripts/scores-service serve $(SERVE_ARGS)

# The browser build (Emscripten from Debian) into build/web/; the site to
# serve is build/web/site/. Its JavaScript optimiser finds acorn where Debian
# keeps node modules.
WEB_ENV = NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs
web: deps
	$(WEB_ENV) emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARNEL_WEB=ON >/dev/null
	$(WEB_ENV) cmake --build build/web -j $(JOBS)

# The game in a browser, served by the scores service beside its API.
play-web: web build
	@echo "Skarnel in a browser: http://127.0.0.1:8787/ (Ctrl-C stops the service)"
	@if command -v xdg-open >/dev/null && [ -n "$$DISPLAY" ]; then (sleep 1; xdg-open http://127.0.0.1:8787/) & fi
	./build/release/server/skarnel-scores --listen 127.0.0.1:8787 --db sqlite:build/web/scores.db \
	  --web-root build/web/site $(SERVE_ARGS)

# The browser build in Debian's Chromium, driven by Playwright (tests/web).
test-web: web build
	cd tests/web && node --test --test-concurrency=1

test-normal: build
	cd build/release && ctest --output-on-failure -j $(JOBS)

# Leaks are checked: tests/lsan.supp names what system libraries keep on
# purpose, so any other leak fails the run.
# Under Xvfb, SDL loads Mesa's software GL driver and unloads it when the
# window closes; what the driver still held in its globals then looks leaked,
# from a library without a name that no suppression can match. Loaded from
# the start, the driver stays to the end, as it does for a game that never
# closes its window, and holds on to what it keeps.
GL_DRIVER = $(wildcard /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0 \
              /usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0)
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
           LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LD_PRELOAD='$(GL_DRIVER)'
test-asan: build-asan
	cd build/asan && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

# Every C++ file as .clang-format lays it out; `make format` rewrites them so.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
                 'bench/*.h' 'tools/*.cpp' 'tools/*.h' 'server/*.cpp' 'server/*.h')
test-format:
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

# No two folders of src/ include each other, gameplay and displays aside.
test-folders:
	bash scripts/folder-graph src

test: test-format test-folders test-normal test-asan test-web

bench: build
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done
	$(MAKE) bench-web

# The browser build's start-up and frame times in headless Chromium.
bench-web: web build
	node bench/web/start.mjs

# Every clip and a simulated minute of play to WAV, with their levels against
# the mix's targets; spectrograms beside them where sox is installed.
sound-report: build
	./build/release/tools/sound_report build/sound-report
	@if command -v sox >/dev/null; then for f in shot MENU GAME play_WAVES_7; do \
	  sox build/sound-report/$$f.wav -n spectrogram -t $$f -o build/sound-report/$$f.png; done; \
	  echo "spectrograms: build/sound-report/*.png"; fi

clean:
	rm -rf build
