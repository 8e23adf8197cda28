// Load and unload hooks of the shared library (the static archive used by the
// unit tests leaves them out, so tests drive start-up explicitly).
