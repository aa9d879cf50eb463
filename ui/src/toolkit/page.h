#pragma once

#include "toolkit/navigator.h"
#include "toolkit/screen_host.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppBar;
class IconButton;
class ModalSheet;
class QAbstractButton;
class QVBoxLayout;

// One screen on the navigation stack: an app bar, a body, an optional bottom
// bar and an optional floating action button. It is the ScreenHost of the
// screen state it shows.
class Page : public QWidget, public ScreenHost {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    // The page a widget stands on (the widget itself when it is one), or null.
    static Page* of(const QWidget* widget);

    AppBar* appBar() const { return m_appBar; }
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    IconButton* addAction(const QString& iconName, const QString& tooltip, const QString& objectName);

    QWidget* body() const { return m_body; }
    // Takes ownership; replaces (and deletes) the previous body.
    void setBody(QWidget* body);
    // Shown under the body on a surface band; null removes it.
    void setBottomBar(QWidget* content);
    QWidget* bottomBar() const { return m_bottomBar; }
    // Floats at the lower right above the bottom bar; null removes it.
    void setFloatingActionButton(QAbstractButton* button);

    Navigator* navigator() const { return m_navigator; }
    // The sheet open on this page, if any.
    ModalSheet* openSheet() const;

    // ScreenHost
    bool isShown() const override { return !m_closed; }
    void toast(ToastKind kind, const QString& message) override;
    void snack(const QString& message, int durationMs = 3000) override;
    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<double>> askQuantity(QuantityRequest request) override;
    QCoro::Task<std::optional<QString>> askText(TextRequest request) override;
    QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) override;
    QCoro::Task<std::optional<int>> choose(ChoiceRequest request) override;
    QCoro::Task<bool> askForm(FormRequest request) override;
    QCoro::Task<QVariant> openPage(PageFactory factory) override;
    void closeScreen(const QVariant& result = {}) override;

    // The back action (the app bar's back button, Esc, Alt+Left) once no sheet
    // is open on the page: closes it. A page holding work the user would lose
    // overrides it to ask first.
    virtual void requestBack();

    // Called by every sheet opened over this page.
    void trackSheet(ModalSheet* sheet);

Q_SIGNALS:
    // The page is on top again after the page above it closed.
    void revealed();
    // closeScreen() on a page that no navigator holds.
    void closeRequested(const QVariant& result);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Navigator;
    // The page leaves the screen for good: open sheets are released and finish as rejected.
    void markClosed();
    void placeFab();

    AppBar* m_appBar;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QWidget* m_bottomBar = nullptr;
    QPointer<QAbstractButton> m_fab;
    QPointer<Navigator> m_navigator;
    QPointer<PageResult> m_result;
    QList<QPointer<ModalSheet>> m_sheets;
    QPointer<QWidget> m_lastFocus;
    bool m_closed = false;
};
