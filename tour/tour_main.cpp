// The visual check before a change is called done: opens the real window,
// lets the application reach each screen and writes a screenshot of it, then
// shows the shared screen parts on their own.
//
//   tallyport-tour <out dir> <account> <password> <erp-devserver /api address>
//
// The window reads its service address from the preferences, so run it with a
// home of its own that points at erp-devserver (./dev.sh tour does).
#include "app_delegate.h"
#include "app_walk.h"
#include "component_gallery.h"
#include "count_walk.h"
#include "lookup_walk.h"
#include "module_walk.h"
#include "print_walk.h"
#include "receiving_walk.h"
#include "warehouse_walk.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    AppDelegate delegate(application);
    const QStringList args = application.arguments();
    const QDir out(args.value(1, u"build/tour"_s));
    QDir().mkpath(out.path());
    const tour::Credentials credentials{args.value(2, u"demo"_s), args.value(3, u"demo1234"_s)};
    const QString apiBaseUrl = args.value(4, u"http://127.0.0.1:8766/api"_s);

    // Receiving runs while the first shift's queue is still empty, so the home
    // card shows its kept completion alone.
    bool ok = tour::walkTheApplication(out, credentials, apiBaseUrl, [&](MainWindow& window) {
        return tour::walkAReceipt(window, out, credentials, apiBaseUrl) &&
               tour::walkPickingAndDamageOut(window, out, credentials, apiBaseUrl) &&
               tour::walkLookups(window, out, credentials, apiBaseUrl) &&
               tour::walkPrinterAndLocations(window, out) &&
               tour::walkListModules(window, out, credentials, apiBaseUrl);
    });
    ok = ok && tour::walkACount(out, credentials, apiBaseUrl);
    ok &= tour::showTheComponents(out);
    if (!ok)
        std::fprintf(stderr, "tour: some screens were not reached\n");
    return ok ? 0 : 1;
}
