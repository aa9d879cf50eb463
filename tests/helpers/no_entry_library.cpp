// A well-formed shared library that lacks the application entry.
extern "C" int tallyport_something_else() {
    return 7;
}
