#pragma once
// The game's entry point: reads the command line, wires the backends and runs
// the frame loop.
namespace app {
int Run(int argc, char** argv);
}
