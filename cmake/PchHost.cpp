// A program that only builds the precompiled header a group of targets
// shares (target_precompile_headers REUSE_FROM); it is never run.
int main() { return 0; }
