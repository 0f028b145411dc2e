# Thin wrapper over CMake. Build trees live under build/.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DSKARNEL_WERROR=ON
endif

.PHONY: deps build build-asan play serve test test-normal test-asan test-format format bench sound-report clean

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

test: test-format test-normal test-asan

bench: build
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

# Every clip and a simulated minute of play to WAV, with their levels against
# the mix's targets; spectrograms beside them where sox is installed.
sound-report: build
	./build/release/tools/sound_report build/sound-report
	@if command -v sox >/dev/null; then for f in shot MENU GAME play_WAVES_7; do \
	  sox build/sound-report/$$f.wav -n spectrogram -t $$f -o build/sound-report/$$f.png; done; \
	  echo "spectrograms: build/sound-report/*.png"; fi

clean:
	rm -rf build
