// Only the home of the precompiled header the test executables share (built with -DTAVIMO_PCH=ON).
int main() { return 0; }
