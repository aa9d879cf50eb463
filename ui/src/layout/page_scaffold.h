#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;

// The frame of the ERP list modules: a header band with breadcrumbs, title,
// subtitle and actions, and the body under it. Narrow windows (under 600
// wide) stack the actions under the title in a scrolling row; wide ones put
// them at the right in a wrapping group.
class ErpPage : public QWidget {
    Q_OBJECT
public:
    explicit ErpPage(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setBreadcrumbs(const QStringList& crumbs);
    // Takes ownership of the action controls.
    void setActions(const QList<QWidget*>& actions);
    // Takes ownership; replaces the previous body.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

    bool isNarrow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int screenWidth() const;
    void rebuild();

    QStringList m_crumbs;
    QList<QPointer<QWidget>> m_actions;
    QWidget* m_header;
    QVBoxLayout* m_headerLayout;
    QWidget* m_crumbRow = nullptr;
    QWidget* m_actionBox = nullptr;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QWidget* m_bodyBox;
    QHBoxLayout* m_bodyLayout;
    QWidget* m_body = nullptr;
    // The form the header was built for: 0 narrow, 1 wide, -1 to be rebuilt.
    int m_builtFor = -1;
};
