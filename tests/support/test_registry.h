#pragma once

// A test program holds several QtTest classes; each registers itself here and
// the shared main runs the one named on the command line (CTest gives one
// class per test), or every class when none is named.

#include <QObject>

#include <functional>
#include <memory>

namespace testsupport {

enum class TestApplication { core, gui };

using TestFactory = std::function<std::unique_ptr<QObject>()>;

bool registerTestClass(const char* name, TestApplication application, TestFactory factory);

} // namespace testsupport

#define TALLYPORT_REGISTER_TEST(Class, application)                                                          \
    [[maybe_unused]] static const bool tallyportTestRegistered##Class = ::testsupport::registerTestClass(    \
        #Class, application, [] { return std::unique_ptr<QObject>(new Class); });

// A class that needs widgets or a GUI application, as QTEST_MAIN would give it.
#define TALLYPORT_TEST(Class) TALLYPORT_REGISTER_TEST(Class, ::testsupport::TestApplication::gui)
// A class that needs only an event loop, as QTEST_GUILESS_MAIN would give it.
#define TALLYPORT_GUILESS_TEST(Class) TALLYPORT_REGISTER_TEST(Class, ::testsupport::TestApplication::core)
