/*
 * Checks the accessibility audit against small widget trees whose offenders are known beforehand.
 * Each data row carries a function that fills a root widget and the list of "path: problem" lines
 * the audit should give, where an empty list means the tree passes. One shared test method builds
 * the tree, shows it, runs the audit and compares. A separate test asks Qt's accessibility
 * interfaces directly what role and name the self-drawn label and sheet announce.
 */
#include "test_registry.h"

#include "toolkit/accessibility_audit.h"
#include "toolkit/animations.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/modal_sheet.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// Adds the widgets of one case to `root`'s column.
using Build = std::function<void(QWidget& root, QVBoxLayout& column)>;

// The object name matters beyond lookup: it becomes the widget's part of the path in the expected
// lines, as in "root/bare".
template <typename T> T* add(QWidget& root, QVBoxLayout& column, const QString& name) {
    auto* widget = new T(&root);
    widget->setObjectName(name);
    column.addWidget(widget);
    return widget;
}

// The model is a child of the view, so it goes when the root widget takes its children down.
QListView* listOf(QWidget& root, QVBoxLayout& column, const QStringList& rows) {
    auto* view = add<QListView>(root, column, u"rows"_s);
    auto* model = new QStandardItemModel(view);
    for (const QString& row : rows)
        model->appendRow(new QStandardItem(row));
    view->setModel(model);
    return view;
}
} // namespace

// Lets the build function travel through a QVariant, which is how QtTest stores the columns that
// QFETCH reads back.
Q_DECLARE_METATYPE(Build)

// The walk the screens' test and the tour run: what it reports and what it lets pass.
class TestAccessibilityAudit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void reportsWhatCannotBeNamed_data();
    void reportsWhatCannotBeNamed();
    void selfDrawnKitWidgetsSayWhatTheyAre();
};

void TestAccessibilityAudit::initTestCase() {
    Animations::setEnabled(false);
}

void TestAccessibilityAudit::reportsWhatCannotBeNamed_data() {
    QTest::addColumn<Build>("build");
    // "path: problem" of each offender, in tree order.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("icon-only button without a tooltip")
        << Build([](QWidget& root, QVBoxLayout& column) { add<QToolButton>(root, column, u"bare"_s); })
        << QStringList{u"root/bare: control without a name"_s};
    QTest::newRow("icon button named by its tooltip") << Build([](QWidget& root, QVBoxLayout& column) {
        column.addWidget(new IconButton(u"search"_s, u"搜索"_s, &root));
    }) << QStringList{};
    QTest::newRow("icon-only kit button: named by its tooltip, later too")
        << Build([](QWidget& root, QVBoxLayout& column) {
               // Three buttons start out alike, with an icon and no text. "search" gets a tooltip
               // and "camera" ends with one, so only "bareIcon" is left to report.
               for (const QString& name : {u"search"_s, u"camera"_s, u"bareIcon"_s}) {
                   auto* button = new ErpButton(QString(), ErpButton::Variant::outlined, &root);
                   button->setObjectName(name);
                   button->setIconName(u"search"_s);
                   column.addWidget(button);
               }
               root.findChild<ErpButton*>(u"search"_s)->setToolTip(u"查询"_s);
               auto* camera = root.findChild<ErpButton*>(u"camera"_s);
               // The label is set before the tooltip and cleared after it, so the button must fall
               // back to the tooltip once its text is gone.
               camera->setLabel(u"拍照"_s);
               camera->setToolTip(u"相机扫码"_s);
               camera->setLabel({});
           })
        << QStringList{u"root/bareIcon: control without a name"_s};
    QTest::newRow("line edit without a name, one with") << Build([](QWidget& root, QVBoxLayout& column) {
        add<QLineEdit>(root, column, u"anonymous"_s);
        add<QLineEdit>(root, column, u"named"_s)->setAccessibleName(u"商品名称"_s);
    }) << QStringList{u"root/anonymous: control without a name"_s};
    QTest::newRow("check box without text")
        << Build([](QWidget& root, QVBoxLayout& column) { add<QCheckBox>(root, column, u"tick"_s); })
        << QStringList{u"root/tick: control without a name"_s};
    QTest::newRow("a hidden control is not on the screen") << Build([](QWidget& root, QVBoxLayout& column) {
        // Neither button has a tooltip; the first would be an offender if it were visible, the
        // second is named by its text.
        add<QToolButton>(root, column, u"bare"_s)->hide();
        add<QToolButton>(root, column, u"named"_s)->setText(u"删除"_s);
    }) << QStringList{};
    QTest::newRow("list rows: each needs its text") << Build([](QWidget& root, QVBoxLayout& column) {
        // Rows count from zero in the path, so the empty second entry is reported as "row 1".
        listOf(root, column, {u"可乐"_s, {}, u"雪碧"_s});
    }) << QStringList{u"root/rows/row 1: control without a name"_s};
    QTest::newRow("title label without text") << Build([](QWidget& root, QVBoxLayout& column) {
        add<QLabel>(root, column, u"pageTitle"_s);
        add<QLabel>(root, column, u"cardTitle"_s)->setText(u"盘点任务"_s);
    }) << QStringList{u"root/pageTitle: title without text"_s};
    QTest::newRow("painted title: named or not") << Build([](QWidget& root, QVBoxLayout& column) {
        // A plain widget has no text to read, so of the two only the one with an accessible name
        // passes. The elided label passes without one being set here.
        add<QWidget>(root, column, u"tileTitle"_s);
        add<QWidget>(root, column, u"contextHeadline"_s)->setAccessibleName(u"总仓"_s);
        auto* elided = new ElidedLabel(u"可口可乐 500ml"_s, 1, &root);
        elided->setObjectName(u"productNameLabel"_s);
        column.addWidget(elided);
    }) << QStringList{u"root/tileTitle: title without text"_s};
    QTest::newRow("a painted widget that takes the focus") << Build([](QWidget& root, QVBoxLayout& column) {
        // The focus policy is what makes the unnamed "knob" an offender; "plain" is just as
        // nameless but cannot take the focus.
        add<QWidget>(root, column, u"knob"_s)->setFocusPolicy(Qt::StrongFocus);
        add<QWidget>(root, column, u"plain"_s);
    }) << QStringList{u"root/knob: focusable widget without a name"_s};
}

void TestAccessibilityAudit::reportsWhatCannotBeNamed() {
    QFETCH(Build, build);
    QFETCH(QStringList, expected);

    QWidget root;
    root.setObjectName(u"root"_s);
    auto* column = new QVBoxLayout(&root);
    build(root, *column);
    root.resize(360, 640);
    root.show();
    // The audit skips hidden controls, so the tree has to be on screen before it is walked.
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    const AccessibilityAudit audit = auditAccessibility(root);
    // The smallest trees have the root and one widget. Without this check, an audit that walked
    // nothing would pass the rows that expect no offender.
    QVERIFY2(audit.walked >= 2, qPrintable(QString::number(audit.walked)));
    QStringList found;
    for (const AccessibilityOffender& offender : audit.offenders)
        found << offender.path + u": "_s + offender.problem;
    QCOMPARE(found, expected);
    // The report puts line breaks between offenders and none at the end: two offenders give one
    // break, one gives none, and qMax keeps an empty list at zero instead of -1.
    QCOMPARE(audit.report().count(u'\n'), qMax(0, int(expected.size()) - 1));
}

void TestAccessibilityAudit::selfDrawnKitWidgetsSayWhatTheyAre() {
    QWidget page;
    page.resize(360, 640);
    // Label and sheet are declared after their parent page, so they are destroyed first and the
    // page does not delete stack objects.
    ElidedLabel label(u"可口可乐 500ml*24"_s, 1, &page);
    ModalSheet sheet(&page, ModalSheet::Kind::bottomSheet);
    sheet.setTitle(u"选择仓库"_s);
    page.show();
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(&label);
    // Checked before use, since the query returns null for an object that has no interface.
    QVERIFY(text);
    QCOMPARE(text->role(), QAccessible::StaticText);
    QCOMPARE(text->text(QAccessible::Name), u"可口可乐 500ml*24"_s);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&sheet);
    QVERIFY(dialog);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), u"选择仓库"_s);

    // A sheet without a title is announced as nothing but "dialog".
    sheet.setTitle({});
    const AccessibilityAudit audit = auditAccessibility(page);
    // Exactly one offender also shows that the label on the same page passes; the count has to be
    // right before first() is read.
    QCOMPARE(audit.offenders.size(), 1);
    QCOMPARE(audit.offenders.first().role, u"Dialog"_s);
    sheet.reject();
}

TALLYPORT_TEST(TestAccessibilityAudit)
#include "test_accessibility_audit.moc"
