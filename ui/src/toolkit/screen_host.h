#pragma once

#include <QCoroTask>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class Page;

enum class ToastKind { success, warning, error };

// A yes/no question. Only the confirm button answers true.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel;
    bool danger = false;
    // Empty: a notice with the confirm button alone.
    QString cancelLabel = QStringLiteral("取消");
    // What a print will look like (one pixel per printer dot), shown under
    // the message; none when null.
    QImage preview = {};
};

// A number for one item; `max` is shown, never enforced.
struct QuantityRequest {
    QString itemName;
    QString title;
    QString unit;
    double initial = 0;
    std::optional<double> max;
};

// A line (or, with lines > 1, a paragraph) of text; the answer is trimmed.
struct TextRequest {
    QString title;
    QString initialText;
    QString hint;
    int lines = 1;
    QString confirmLabel = QStringLiteral("确定");
    bool danger = false;
};

struct DateRequest {
    QDate initial;
    QDate first;
    QDate last;
    QString helpText;
};

// One row of a choice sheet.
struct ChoiceItem {
    QString icon;
    QString title;
    QString subtitle;
    // A longer explanation under the subtitle.
    QString detail;
};

// A bottom sheet listing choices; the answer is the chosen row's index.
struct ChoiceRequest {
    QString title;
    QList<ChoiceItem> items;
    // Shown instead of the list when there are no items.
    QString emptyText;
    bool chevrons = false;
};

// One text box of a form.
struct FormField {
    QString label;
    QString initialText;
    QString hint;
};

// A dialog of text boxes whose save runs while it stays open. `save` gets the
// texts as typed, one per field, and answers true once saved, which closes the
// dialog; false keeps it open for a correction (the save has said why).
struct FormRequest {
    QString title;
    QList<FormField> fields;
    QString confirmLabel = QStringLiteral("保存");
    std::function<QCoro::Task<bool>(QStringList texts)> save;
};

using PageFactory = std::function<std::unique_ptr<Page>()>;

// Everything a screen's state needs from the page around it. The page
// implements it; tests drive a screen's state with a scripted one.
//
// All of it is safe to call once the screen has been closed: messages are
// dropped, questions answer no (false / nothing) and no page is opened.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;

    // The screen is still on the navigation stack.
    virtual bool isShown() const = 0;
    // A floating toast for 3 seconds; replaces any toast or message showing.
    virtual void toast(ToastKind kind, const QString& message) = 0;
    // A snack-bar message; replaces any toast or message showing.
    virtual void snack(const QString& message, int durationMs = 3000) = 0;
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    virtual QCoro::Task<std::optional<double>> askQuantity(QuantityRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> askText(TextRequest request) = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) = 0;
    virtual QCoro::Task<std::optional<int>> choose(ChoiceRequest request) = 0;
    // True once a save succeeded, false when the form was cancelled.
    virtual QCoro::Task<bool> askForm(FormRequest request) = 0;
    // Opens the page the factory makes on top of this one; gives its result once it closed.
    virtual QCoro::Task<QVariant> openPage(PageFactory factory) = 0;
    // Closes this screen; whoever opened it receives `result`.
    virtual void closeScreen(const QVariant& result = {}) = 0;
};
