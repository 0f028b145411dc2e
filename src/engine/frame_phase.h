#pragma once
// The phases of one Engine::Step, in the order they run. A routine that waits
// for the end of the frame remembers the phase it suspended in: suspended
// before EndOfFrame it resumes in this frame's EndOfFrame, suspended in or
// after it (from an end-of-frame routine) it waits for the next frame's.
namespace engine {

enum class FramePhase {
    Idle,        // between frames: scene setup, tests, a pause message
    Input,       // layout and the UI's taps and keys
    Start,       // components enabled since the last frame start
    Update,      // every component's Update
    Routines,    // routines waiting for the next frame or an operation
    LateUpdate,  // every component's LateUpdate, layout again, audio's tick
    Draw,        // the draw list, OnGUI, the renderer
    EndOfFrame,  // routines waiting for the end of the frame
    Cleanup,     // destroyed objects go, a requested scene is built
};

}  // namespace engine
