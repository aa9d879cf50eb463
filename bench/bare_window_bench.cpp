// The yardstick of the cold-start benchmark: the least a Qt Widgets program
// showing the terminal's Chinese title can do. A window with one label in
// the family the terminal draws its Chinese with, reporting its first frame
// as the terminal does.
#include "startup/first_frame_report.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    // Run on its own (./dev.sh bench runs every bench_ program) it reports
    // its frame and ends, without needing a display.
    if (qEnvironmentVariableIsEmpty("TALLYPORT_REPORT_FIRST_FRAME"))
        qputenv("TALLYPORT_REPORT_FIRST_FRAME", "quit");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLabel label(u"仓立达 · 盘点机 登录"_s);
    QFont font;
    font.setFamilies({u"Noto Sans CJK SC"_s, u"sans-serif"_s});
    font.setPointSize(22);
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    // The size the terminal's window opens at.
    label.resize(480, 800);
    FirstFrameReport::installIfAsked(&label, FirstFrameReport::Watch::rootAndChildren);
    label.show();
    return QApplication::exec();
}
