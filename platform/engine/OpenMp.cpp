// FluidSynth, as Debian builds it, runs its reverb inside an OpenMP parallel region on every
// render call, and the OpenMP runtime allocates and frees a team for each region: on the mixing
// thread, every block. The synthesizer's effects run as one unit, so the engine carries such a
// region out itself, on the calling thread, as a team of one (what OMP_NUM_THREADS=1 does, less
// the allocation): the same sound, nothing allocated. Exported, so that the synthesizer library,
// loaded with the engine, binds to this one before the runtime's.
extern "C" __attribute__((visibility("default"))) void GOMP_parallel(void (*fn)(void*), void* data,
                                                                    unsigned threads, unsigned flags) {
  fn(data);
}
