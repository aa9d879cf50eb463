#pragma once

#include "toolkit/screen_host.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <functional>

namespace testsupport {

// The page around a screen's state, played by a test: questions are answered
// from queues (no answer left: "no"), and everything said is recorded.
class ScriptedScreenHost : public ScreenHost {
public:
    bool shown = true;
    QList<bool> confirmAnswers;
    QList<std::optional<int>> choiceAnswers;
    QList<std::optional<double>> quantityAnswers;
    QList<std::optional<QString>> textAnswers;
    QList<std::optional<QDate>> dateAnswers;
    QList<QVariant> pageResults;
    // Each entry is one tap on a form's save button with these values entered
    // (see FormField); nothing is a tap on "取消". A form's drop-downs load
    // their entries as it opens, before the first tap; they are recorded. A save that fails leaves the form
    // open for the next entry; with none left, the form is cancelled.
    QList<std::optional<QStringList>> formAnswers;
    // Runs while a question or page is "open", before it answers: lets a test
    // act in the middle of a flow (close the screen, scan again).
    std::function<void()> whileOpen;

    QList<QPair<ToastKind, QString>> toasts;
    QList<ConfirmRequest> confirms;
    QList<ChoiceRequest> choices;
    QList<QuantityRequest> quantities;
    QList<TextRequest> texts;
    QList<DateRequest> dates;
    QList<FormRequest> forms;
    QList<QStringList> formChoices;
    int pagesOpened = 0;
    std::optional<QVariant> closedWith;

    QString lastToast() const { return toasts.isEmpty() ? QString() : toasts.last().second; }

    bool isShown() const override { return shown; }
    void toast(ToastKind kind, const QString& message) override {
        if (shown)
            toasts.append({kind, message});
    }
    void snack(const QString& message, int) override { toast(ToastKind::success, message); }
    QCoro::Task<bool> confirm(ConfirmRequest request) override {
        confirms.append(request);
        runWhileOpen();
        co_return shown && !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    QCoro::Task<std::optional<double>> askQuantity(QuantityRequest request) override {
        quantities.append(request);
        co_return answer(quantityAnswers);
    }
    QCoro::Task<std::optional<QString>> askText(TextRequest request) override {
        texts.append(request);
        co_return answer(textAnswers);
    }
    QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) override {
        dates.append(request);
        co_return answer(dateAnswers);
    }
    QCoro::Task<std::optional<int>> choose(ChoiceRequest request) override {
        choices.append(request);
        runWhileOpen();
        if (!shown || choiceAnswers.isEmpty())
            co_return std::nullopt;
        co_return choiceAnswers.takeFirst();
    }
    QCoro::Task<bool> askForm(FormRequest request) override {
        forms.append(request);
        for (const FormField& field : request.fields) {
            if (field.loadChoices)
                formChoices.append(co_await field.loadChoices());
        }
        runWhileOpen();
        while (shown && !formAnswers.isEmpty()) {
            const std::optional<QStringList> typed = formAnswers.takeFirst();
            if (!typed || !request.save)
                co_return false;
            if (co_await request.save(*typed))
                co_return shown;
        }
        co_return false;
    }
    QCoro::Task<QVariant> openPage(PageFactory) override {
        ++pagesOpened;
        runWhileOpen();
        if (!shown || pageResults.isEmpty())
            co_return QVariant();
        co_return pageResults.takeFirst();
    }
    void closeScreen(const QVariant& result) override {
        closedWith = result;
        shown = false;
    }

private:
    template <typename T> std::optional<T> answer(QList<std::optional<T>>& answers) {
        runWhileOpen();
        if (!shown || answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
    void runWhileOpen() {
        if (whileOpen) {
            auto once = std::move(whileOpen);
            whileOpen = nullptr;
            once();
        }
    }
};

} // namespace testsupport
