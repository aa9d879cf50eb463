#pragma once

// A PDA-sized window with a bottom page, over an engine whose camera is a
// scripted service, for the camera pages' widget tests.

#include "await_task.h"
#include "test_engine.h"

#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <engine/messenger.h>

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace testsupport {

struct CameraPageFixture {
    CameraPageFixture() {
        navigator->resize(360, 640);
        auto bottom = std::make_unique<Page>();
        bottom->setTitle(QStringLiteral("盘点"));
        root = bottom.get();
        navigator->setRoot(std::move(bottom));
        navigator->show();
    }

    ~CameraPageFixture() {
        drainChannels(engine.messenger());
        navigator.reset();
        // The camera is released as its page goes; let that call end too.
        drainChannels(engine.messenger());
    }

    ScriptedService& camera() { return engine.cameraScanner(); }

    // Opens the page `make` builds over the bottom page; gives what it closes with.
    QCoro::Task<QVariant> open(std::function<std::unique_ptr<Page>(engine::Messenger&)> make) {
        engine::Messenger& messenger = engine.messenger();
        return root->openPage([&messenger, make = std::move(make)] { return make(messenger); });
    }

    QStringList cameraMethods() {
        QStringList methods;
        for (const RecordedCall& call : std::as_const(engine.cameraScanner().calls))
            methods.append(call.method);
        return methods;
    }

    // The camera answers start: the page's scanner runs from here on.
    void waitUntilStarted() {
        QTRY_VERIFY(cameraMethods().contains(QStringLiteral("start")));
        drainChannels(engine.messenger());
    }

    void detect(const QStringList& rawValues) {
        QVariantList barcodes;
        for (const QString& raw : rawValues)
            barcodes.append(QVariantMap{{QStringLiteral("rawValue"), raw},
                                        {QStringLiteral("format"), QStringLiteral("ean13")}});
        camera().sendEvent(QVariantMap{{QStringLiteral("event"), QStringLiteral("detection")},
                                       {QStringLiteral("barcodes"), barcodes}});
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return navigator->top()->findChild<T*>(name);
    }

    TestEngine engine;
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();
    Page* root = nullptr;
};

} // namespace testsupport
