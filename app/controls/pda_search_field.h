#pragma once

#include <QString>
#include <QWidget>

class IconButton;
class QLineEdit;

// The keyword box of the warehouse screens' searches: a magnifier before the
// text, a small clear button (×) after it while the box holds text, and the
// on-screen keyboard's action key saying "search". Typing searches nothing:
// the owner searches on searchRequested() and once the box was cleared.
class PdaSearchField : public QWidget {
    Q_OBJECT
public:
    explicit PdaSearchField(const QString& hint, QWidget* parent = nullptr);
    ~PdaSearchField() override;

    QLineEdit* edit() const { return m_edit; }
    IconButton* clearButton() const { return m_clear; }
    QString text() const;

Q_SIGNALS:
    void textChanged(const QString& text);
    // Enter, or the keyboard's search key.
    void searchRequested();
    // The × emptied the box.
    void cleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClearButton(bool shown);
    void placeClearButton();

    QLineEdit* m_edit;
    IconButton* m_clear;
};
