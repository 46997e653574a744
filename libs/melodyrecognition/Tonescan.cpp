// The exports: thin guards around the one module state. No exception leaves the library.
#include "Tonescan.h"

#include "TonescanCore.h"

namespace {

// Each C entry point passes its arguments on unchanged to the method of the same purpose on one
// function-local Recogniser, so the analyser, the stored melody and the undo list last from call
// to call. That object is built by the first call that needs it. Calls that answer a number run
// through Guard, which turns an exception into that call's own failure value. Arguments are not
// checked at this level.
tonescan::Recogniser& State() {
  static tonescan::Recogniser state;
  return state;
}

// The return type is that of f, so failure must convert to it. State() is called inside the
// lambda, which puts the building of the state under the same try.
template <typename F>
auto Guard(int failure, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

int MR_CreateAnalyser(int tempo, int meter, int fftSize, int framesPerBeat) {
  return Guard(-1, [&] { return State().CreateAnalyser(tempo, meter, fftSize, framesPerBeat); });
}

int MR_DestroyAnalyser(void) {
  return Guard(0, [&] { return State().DestroyAnalyser(); });
}

// Guard cannot wrap a void method, as it has to return failure, so this call and MR_ClearMelody
// catch for themselves and the caller gets no sign.
void MR_FrameAnalysis(int frameIndex, const float* spectrum) {
  try {
    State().FrameAnalysis(frameIndex, spectrum);
  } catch (...) {
  }
}

int MR_GetPitchRevise(float* corrections, int32_t* times) {
  return Guard(-1, [&] { return State().GetPitchRevise(corrections, times); });
}

int MR_SaveProject(const char* path) {
  return Guard(-1, [&] { return State().SaveProject(path); });
}

int MR_LoadProject(const char* path, int32_t offset, uint32_t version) {
  return Guard(-1, [&] { return State().LoadProject(path, offset, version); });
}

void MR_ClearMelody(void) {
  try {
    State().ClearMelody();
  } catch (...) {
  }
}

int MR_GetMelodyInfo(int* meter, int* tempo) {
  return Guard(0, [&] { return State().GetMelodyInfo(meter, tempo); });
}

int MR_MidiAnalysis(int count, const int32_t* pitches, const int32_t* lengths) {
  return Guard(-1, [&] { return State().MidiAnalysis(count, pitches, lengths); });
}

int MR_GetMelodyBars(int* leadingRestBars, int* barCount) {
  return Guard(0, [&] { return State().GetMelodyBars(leadingRestBars, barCount); });
}

int MR_GetMelodyNotes(int8_t* pitches, int16_t* lengths, int* key) {
  return Guard(0, [&] { return State().GetMelodyNotes(pitches, lengths, key); });
}

int MR_MergeMelody(double start, double end) {
  return Guard(0, [&] { return State().MergeMelody(start, end); });
}

int MR_MoveMelody(double start, double end, double destination, int mode) {
  return Guard(-1, [&] { return State().MoveMelody(start, end, destination, mode); });
}

int MR_AddUndo(void) {
  return Guard(0, [&] { return State().AddUndo(); });
}

int MR_ResetUndo(void) {
  return Guard(0, [&] { return State().ResetUndo(); });
}

// An exception answers 1, the same as having nothing to step to.
int MR_Undo(int back) {
  return Guard(1, [&] { return State().Undo(back); });
}

}  // extern "C"
