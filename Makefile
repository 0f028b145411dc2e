# Thin wrapper over CMake. Build trees live under build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DSKARNEL_WERROR=ON
endif

.PHONY: deps build build-asan play serve test test-normal test-asan test-format format bench sound-report clean \
        web play-web test-web bench-web

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build build/release -j $(JOBS)

build-asan: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARNEL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build/asan -j $(JOBS)

# The game with the scores service beside it on 127.0.0.1:8787 (unless one
# already answers there), stopped when the game ends.
play: build
	bash scripts/scores-service around ./build/release/skarnel $(ARGS)

# The scores service alone, in the foreground (SERVE_ARGS for more options).
serve: build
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

test-asan: build-asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Every C++ file as .clang-format lays it out; `make format` rewrites them so.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
                 'bench/*.h' 'tools/*.cpp' 'tools/*.h' 'server/*.cpp' 'server/*.h')
test-format:
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

test: test-format test-normal test-asan test-web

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
	@if command -v sox >/dev/null; then for f in shot MENU GAME play_mix; do \
	  sox build/sound-report/$$f.wav -n spectrogram -t $$f -o build/sound-report/$$f.png; done; \
	  echo "spectrograms: build/sound-report/*.png"; fi

clean:
	rm -rf build
