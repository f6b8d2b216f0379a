// A module that the loader's tests load: one export that answers a known number.
extern "C" __attribute__((visibility("default"))) int VdqxTestModuleAnswer() {
  return 42;
}
