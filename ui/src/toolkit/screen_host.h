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
    // Inside the box, before the text; none when empty.
    QString icon{};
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

// One input of a form. Every kind gives its value as text, so that a form's
// save reads one list: a text or number box its text, a drop-down the index of
// the chosen entry (empty: none), a switch "1" or "0".
struct FormField {
    enum class Kind { text, number, choice, toggle };

    QString label;
    // A switch starts on with "1".
    QString initialText;
    QString hint;
    Kind kind = Kind::text;
    // The label shows " *".
    bool required = false;
    // Before a number box's text: "¥".
    QString prefix{};
    // A text box of more than one line.
    int lines = 1;
    // Shares its row with the next field, half the width each.
    bool besideNext = false;
    // A switch's explanation under its label.
    QString subtitle{};
    // A button beside a text box (this tooltip) that asks for a scanned code
    // with this prompt; its answer replaces the box's text.
    QString scanTooltip{};
    TextRequest scanPrompt{};
    // A drop-down's entries, asked for once the form is open; until they
    // arrive, and when the answer is empty, it has none.
    std::function<QCoro::Task<QStringList>()> loadChoices{};
};

// What a save that did not go through leaves in the form for a correction.
struct FormFeedback {
    // One per field, shown under it; empty: nothing to say.
    QStringList fieldErrors;
    // Shown in a box under the fields; empty: no box.
    QString error;
};

// A dialog of inputs whose save runs while it stays open. `save` gets the
// values as entered, one per field, and answers true once saved, which closes
// the dialog; false keeps it open for a correction, with what `feedback`
// gives shown in it (without one, the save has said why itself).
struct FormRequest {
    QString title;
    // Beside the title, with a close button; none: the title alone.
    QString icon;
    QList<FormField> fields;
    QString confirmLabel = QStringLiteral("保存");
    QString confirmIcon;
    // What the save button reads while the save runs.
    QString savingLabel = QStringLiteral("保存中…");
    // 0: the dialog's usual width; the height the screen leaves.
    int maxWidth = 0;
    int maxHeight = 0;
    std::function<QCoro::Task<bool>(QStringList values)> save;
    std::function<FormFeedback()> feedback;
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
