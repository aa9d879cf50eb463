#include "engine/engine_view.h"

#include "engine/messenger.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace engine {

EngineView::EngineView(EngineSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_messenger(new Messenger(this)) {
    setObjectName(u"engineView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The entry runs from the event loop, after the host registered its services.
    QTimer::singleShot(0, this, &EngineView::start);
}

EngineView::~EngineView() {
    // The application's widgets go first: they borrow the plug-ins' services
    // and may still call them (cancel a subscription) on their way out. Then
    // the plug-ins, and the messenger last, as both may still reach it.
    QList<QPointer<QObject>> widgets;
    QList<QPointer<QObject>> others;
    for (QObject* child : findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
        if (child == m_messenger)
            continue;
        (child->isWidgetType() ? widgets : others).append(child);
    }
    for (const QPointer<QObject>& child : widgets)
        delete child.data();
    for (const QPointer<QObject>& child : others)
        delete child.data();
}

Messenger& EngineView::messenger() {
    return *m_messenger;
}

PluginRegistrar* EngineView::registrarForPlugin(const QString& pluginName) {
    auto& registrar = m_registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<BasicPluginRegistrar>(pluginName, *m_messenger, this);
    return registrar.get();
}

void EngineView::setTitle(const QString& title) {
    setWindowTitle(title);
    if (window() != this)
        window()->setWindowTitle(title);
    Q_EMIT titleChanged(title);
}

void EngineView::start() {
    const QString directory = m_settings.libraryDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                    : m_settings.libraryDirectory;
    m_library.setFileName(QDir(directory).filePath(QString::fromLatin1(kAppLibraryName)));
    if (!m_library.load()) {
        Q_EMIT startFailed(m_library.errorString());
        return;
    }
    const auto entry = reinterpret_cast<AppEntryFn>(m_library.resolve(kAppEntrySymbol));
    if (!entry) {
        Q_EMIT startFailed(m_library.errorString());
        return;
    }
    const int status = entry(this);
    if (status != 0) {
        Q_EMIT startFailed(u"application entry returned %1"_s.arg(status));
        return;
    }
    m_started = true;
    Q_EMIT started();
}

} // namespace engine
