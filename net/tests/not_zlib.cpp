// A library that is not zlib: the zlib loader test puts it in zlib1.dll's place.
extern "C" __declspec(dllexport) int NotZlib() { return 1; }
