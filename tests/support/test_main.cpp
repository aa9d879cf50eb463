// The entry of every test program: `program [Class] [QtTest options]`.

#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <vector>

namespace testsupport {
namespace {

struct RegisteredTest {
    const char* name;
    TestApplication application;
    TestFactory make;
};

// Built on first use, because registrations run while static objects of other source files are
// initialised, in no fixed order between files.
std::vector<RegisteredTest>& registeredTests() {
    static std::vector<RegisteredTest> tests;
    return tests;
}

// Qt keeps the reference to argc, so the caller's variable must outlive the application. A null
// result means that a GUI application was asked for but cannot be made.
std::unique_ptr<QCoreApplication> makeApplication(TestApplication kind, int& argc, char** argv) {
    if (kind == TestApplication::gui) {
#if defined(QT_WIDGETS_LIB)
        auto app = std::make_unique<QApplication>(argc, argv);
        app->setAttribute(Qt::AA_Use96Dpi, true);
        return app;
#elif defined(QT_GUI_LIB)
        auto app = std::make_unique<QGuiApplication>(argc, argv);
        app->setAttribute(Qt::AA_Use96Dpi, true);
        return app;
#else
        std::fprintf(stderr, "a GUI test class in a program that links no GUI library\n");
        return nullptr;
#endif
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

// Returns a value only so that the registration macro can initialise a static variable with the
// call.
bool registerTestClass(const char* name, TestApplication application, TestFactory factory) {
    registeredTests().push_back({name, application, std::move(factory)});
    return true;
}

} // namespace testsupport

int main(int argc, char** argv) {
    using namespace testsupport;
    std::vector<const RegisteredTest*> chosen;
    // QtTest expects the program name first. The class name is left out: "program Foo -v2" passes
    // on "program -v2".
    std::vector<char*> qtestArgs{argv[0]};
    if (argc > 1 && argv[1][0] != '-') {
        for (const auto& test : registeredTests())
            if (std::strcmp(test.name, argv[1]) == 0)
                chosen.push_back(&test);
        if (chosen.empty()) {
            std::fprintf(stderr, "no test class %s here; the classes are:\n", argv[1]);
            for (const auto& test : registeredTests())
                std::fprintf(stderr, "  %s\n", test.name);
            return 2;
        }
        qtestArgs.insert(qtestArgs.end(), argv + 2, argv + argc);
    } else {
        for (const auto& test : registeredTests())
            chosen.push_back(&test);
        qtestArgs.insert(qtestArgs.end(), argv + 1, argv + argc);
    }

    // One application serves the whole run, so a single GUI class among the chosen ones makes it a
    // GUI application.
    auto kind = TestApplication::core;
    for (const auto* test : chosen)
        if (test->application == TestApplication::gui)
            kind = TestApplication::gui;
    // Qt removes options it recognises and lowers the count, so it gets a copy; qtestArgs already
    // holds its own pointers.
    int appArgc = argc;
    const auto app = makeApplication(kind, appArgc, argv);
    if (!app)
        return 2;

    int failures = 0;
    for (const auto* test : chosen) {
        // Made only now that the application exists, and destroyed before the next class is made.
        const auto object = test->make();
        failures += QTest::qExec(object.get(), static_cast<int>(qtestArgs.size()), qtestArgs.data());
    }
    return failures;
}
